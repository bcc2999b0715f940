// Query load generator: N concurrent clients, each sending "PSB1" and waiting for its reply
// before the next, for a fixed time. Prints one line: clients, requests per second and the
// latency percentiles in microseconds. With RATE, each client asks that many times a second
// instead of as fast as it is answered. With --http PATH, each client sends "GET PATH" over
// one keep-alive HTTP connection instead, and a reply counts once its whole body has come;
// --http-post PATH sends "POST PATH" with an empty body the same way.
//
// Usage: query_load [--http PATH | --http-post PATH] HOST PORT CLIENTS SECONDS [RATE]
#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;

struct Client {
    int fd = -1;
    Clock::time_point sentAt;
    bool waiting = false;
    std::string received;
};

// The request every client sends; empty path: the query protocol's "PSB1".
std::string request = "PSB1";
bool http = false;

// Whether the bytes received so far hold the whole reply; takes that reply out.
bool TakeReply(Client &client)
{
    if (!http) {
        client.received.clear();
        return true;
    }
    const size_t end = client.received.find("\r\n\r\n");
    if (end == std::string::npos)
        return false;
    const size_t field = client.received.find("Content-Length: ");
    const size_t length = field < end ? std::stoul(client.received.substr(field + 16)) : 0;
    if (client.received.size() < end + 4 + length)
        return false;
    client.received.erase(0, end + 4 + length);
    return true;
}

int connectTo(const char *host, int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    inet_pton(AF_INET, host, &address.sin_addr);
    if (connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        std::perror("query_load: connect");
        std::exit(1);
    }
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

void sendRequest(Client &client)
{
    client.sentAt = Clock::now();
    client.waiting = true;
    if (write(client.fd, request.data(), request.size()) != ssize_t(request.size())) {
        std::perror("query_load: write");
        std::exit(1);
    }
}

double percentile(std::vector<double> &sorted, double fraction)
{
    if (sorted.empty())
        return 0;
    const size_t index = std::min(sorted.size() - 1, size_t(fraction * double(sorted.size())));
    return sorted[index];
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 2 && (std::string(argv[1]) == "--http" || std::string(argv[1]) == "--http-post")) {
        http = true;
        request = std::string("GET ") + argv[2] + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        if (std::string(argv[1]) == "--http-post")
            request = std::string("POST ") + argv[2]
                + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\n\r\n";
        argc -= 2;
        argv += 2;
    }
    if (argc != 5 && argc != 6) {
        std::fprintf(stderr,
            "usage: query_load [--http PATH | --http-post PATH] HOST PORT CLIENTS SECONDS "
            "[RATE]\n");
        return 2;
    }
    const int port = std::atoi(argv[2]);
    const int count = std::atoi(argv[3]);
    const double seconds = std::atof(argv[4]);
    const double rate = argc == 6 ? std::atof(argv[5]) : 0;
    const auto period = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(rate > 0 ? 1 / rate : 0));

    const int epoll = epoll_create1(0);
    std::vector<Client> clients(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        clients[size_t(i)].fd = connectTo(argv[1], port);
        epoll_event event {};
        event.events = EPOLLIN;
        event.data.u32 = uint32_t(i);
        epoll_ctl(epoll, EPOLL_CTL_ADD, clients[size_t(i)].fd, &event);
    }
    // Let the server handle the connects before the clock starts.
    usleep(200000);

    std::vector<double> latencies;
    latencies.reserve(1 << 20);
    const Clock::time_point start = Clock::now();
    const auto end = start
        + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    for (Client &client : clients)
        sendRequest(client);
    epoll_event events[512];
    char buffer[4096];
    while (Clock::now() < end) {
        const int ready = epoll_wait(epoll, events, 512, rate > 0 ? 1 : 100);
        for (int i = 0; i < ready; ++i) {
            Client &client = clients[events[i].data.u32];
            const ssize_t count = read(client.fd, buffer, sizeof buffer);
            if (count <= 0) {
                std::fprintf(stderr, "query_load: connection closed by the server\n");
                return 1;
            }
            client.received.append(buffer, size_t(count));
            if (!TakeReply(client))
                continue;
            client.waiting = false;
            latencies.push_back(
                std::chrono::duration<double, std::micro>(Clock::now() - client.sentAt).count());
            if (rate <= 0)
                sendRequest(client);
        }
        if (rate > 0)
            for (Client &client : clients)
                if (!client.waiting && Clock::now() - client.sentAt >= period)
                    sendRequest(client);
    }
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    std::sort(latencies.begin(), latencies.end());
    std::printf("%d %.0f %.0f %.0f %.0f\n", count, double(latencies.size()) / elapsed,
        percentile(latencies, 0.50), percentile(latencies, 0.99),
        latencies.empty() ? 0.0 : latencies.back());
    for (Client &client : clients)
        close(client.fd);
    return 0;
}
