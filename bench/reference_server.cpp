// Minimal reference for the query load benchmark: one thread, epoll, and every request of four
// bytes answered with the same reply bytes. It stands for what this machine allows, so the
// weighing server's figures can be read against it.
//
// Usage: reference_server PORT REPLY
#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <unordered_map>

namespace
{

int listenOn(int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    const int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(uint16_t(port));
    if (bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
        || listen(fd, 128) != 0) {
        std::perror("reference_server: listen");
        std::exit(1);
    }
    return fd;
}

void acceptAll(int epoll, int listener, std::unordered_map<int, std::string> &pending)
{
    for (;;) {
        const int fd = accept4(listener, nullptr, nullptr, SOCK_NONBLOCK);
        if (fd < 0)
            return;
        const int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        epoll_event event {};
        event.events = EPOLLIN;
        event.data.fd = fd;
        epoll_ctl(epoll, EPOLL_CTL_ADD, fd, &event);
        pending[fd].clear();
    }
}

// Reads what arrived and answers each complete request of four bytes.
void serve(int fd, const std::string &reply, std::unordered_map<int, std::string> &pending)
{
    char buffer[4096];
    const ssize_t count = read(fd, buffer, sizeof buffer);
    if (count <= 0) {
        close(fd);
        pending.erase(fd);
        return;
    }
    std::string &bytes = pending[fd];
    bytes.append(buffer, size_t(count));
    while (bytes.size() >= 4) {
        bytes.erase(0, 4);
        if (write(fd, reply.data(), reply.size()) < 0)
            break;
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: reference_server PORT REPLY\n");
        return 2;
    }
    const std::string reply = argv[2];
    const int listener = listenOn(std::atoi(argv[1]));
    const int epoll = epoll_create1(0);
    epoll_event event {};
    event.events = EPOLLIN;
    event.data.fd = listener;
    epoll_ctl(epoll, EPOLL_CTL_ADD, listener, &event);
    std::unordered_map<int, std::string> pending;
    epoll_event events[256];
    for (;;) {
        const int ready = epoll_wait(epoll, events, 256, -1);
        for (int i = 0; i < ready; ++i) {
            if (events[i].data.fd == listener)
                acceptAll(epoll, listener, pending);
            else
                serve(events[i].data.fd, reply, pending);
        }
    }
}
