// Half-close replies: TRIES clients one after another, each sending one command, shutting down
// its sending side at once (as `printf CFGB | nc -q1 HOST PORT` does) and reading until the
// server closes. Prints one line: the number of tries that received the expected reply, and
// the number of tries.
//
// Usage: half_close HOST PORT TRIES COMMAND REPLY
#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace
{

// The whole of what the server sends until it closes, or what came within five seconds.
std::string askHalfClosed(const char *host, int port, const std::string &command)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    const timeval limit { 5, 0 };
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    inet_pton(AF_INET, host, &address.sin_addr);
    std::string received;
    if (connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        std::perror("half_close: connect");
        std::exit(1);
    }
    if (write(fd, command.data(), command.size()) == ssize_t(command.size())
        && shutdown(fd, SHUT_WR) == 0) {
        char buffer[256];
        ssize_t got;
        while ((got = read(fd, buffer, sizeof buffer)) > 0)
            received.append(buffer, size_t(got));
    }
    close(fd);
    return received;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 6) {
        std::fprintf(stderr, "usage: half_close HOST PORT TRIES COMMAND REPLY\n");
        return 2;
    }
    const int port = std::atoi(argv[2]);
    const int tries = std::atoi(argv[3]);
    int answered = 0;
    for (int i = 0; i < tries; ++i)
        answered += askHalfClosed(argv[1], port, argv[4]) == argv[5];
    std::printf("%d %d\n", answered, tries);
    return 0;
}
