#pragma once

#include <QByteArray>

// A blocking client of the weight query protocol over loopback TCP, with capped waits.
class QueryClient
{
public:
    explicit QueryClient(quint16 port);
    ~QueryClient();
    QueryClient(const QueryClient &) = delete;
    QueryClient &operator=(const QueryClient &) = delete;

    bool Connected() const { return fSocket >= 0; }
    // Sends the command in one write and returns what arrives: at least one byte, or at least
    // `expectedSize` bytes when given; whatever came when the 5 s cap is reached.
    QByteArray Ask(const QByteArray &command, int expectedSize = 1);

private:
    int fSocket = -1;
};

// A blocking TCP connection to the port on the loopback address, with the given receive
// buffer size when it is above 0; -1 when the connect fails.
int ConnectLoopback(quint16 port, int receiveBuffer = 0);

// One question on a fresh connection.
QByteArray AskOnce(quint16 port, const QByteArray &command, int expectedSize = 1);
