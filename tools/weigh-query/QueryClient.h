#pragma once

#include <QByteArray>
#include <QString>
#include <QTcpSocket>

struct QueryResult {
    bool expectsReply = false;
    QByteArray reply;
    QString error; // empty on success
};

// A blocking client of the query protocol: one connection, each command sent as its own
// write, the reply awaited only for the commands that have one.
class QueryClient
{
public:
    QueryClient(const QString &host, quint16 port, int timeoutMs);
    QueryResult Send(const QString &command);

private:
    bool ensureConnected(QString &error);
    QByteArray readReply();

    QString fHost;
    quint16 fPort;
    int fTimeoutMs;
    QTcpSocket fSocket;
};

// Whether the server answers a command at all: only the weight and count queries do.
bool CommandHasReply(const QString &command);

// The reply with carriage returns as \r and other control bytes as \xNN.
QString VisibleText(const QByteArray &bytes);
