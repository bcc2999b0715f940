/*
 * Opens blocking loopback TCP connections and runs one question-and-answer exchange over them. The
 * constructor connects with Nagle's algorithm off so a short command leaves at once, keeping -1 on
 * failure. Ask then gathers the reply in 4 KiB reads under one 5 s deadline, and AskOnce does both
 * on a temporary that closes its socket when the call ends.
 */
#include "QueryClient.h"

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

int ConnectLoopback(quint16 port, int receiveBuffer)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (receiveBuffer > 0)
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

QueryClient::QueryClient(quint16 port)
{
    const int fd = ConnectLoopback(port);
    if (fd < 0)
        return;
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    fSocket = fd;
}

QueryClient::~QueryClient()
{
    if (fSocket >= 0)
        close(fSocket);
}

QByteArray QueryClient::Ask(const QByteArray &command, int expectedSize)
{
    QByteArray reply;
    if (fSocket < 0
        || send(fSocket, command.constData(), size_t(command.size()), MSG_NOSIGNAL)
            != command.size())
        return reply;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (reply.size() < expectedSize && std::chrono::steady_clock::now() < end) {
        pollfd ready { fSocket, POLLIN, 0 };
        // Each poll waits at most 100 ms, so the deadline is rechecked at least that often; a
        // timeout or poll error just loops.
        if (poll(&ready, 1, 100) <= 0)
            continue;
        char buffer[4096];
        const ssize_t count = recv(fSocket, buffer, sizeof buffer, 0);
        // Zero means the server closed its end, so the bytes gathered so far are returned even
        // when short of expectedSize.
        if (count <= 0)
            break;
        reply.append(buffer, count);
    }
    return reply;
}

QByteArray AskOnce(quint16 port, const QByteArray &command, int expectedSize)
{
    return QueryClient(port).Ask(command, expectedSize);
}
