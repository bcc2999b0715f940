#include "QueryClient.h"

namespace
{
// Replies carry no terminator; once bytes arrive, a short quiet spell ends the reply.
constexpr int quietAfterReplyMs = 50;
// The server takes whatever has arrived as one command, so a command without a reply is
// given time to be read on its own before the next one is written.
constexpr int pauseAfterNoReplyMs = 150;
} // namespace

QueryClient::QueryClient(const QString &host, quint16 port, int timeoutMs)
    : fHost(host)
    , fPort(port)
    , fTimeoutMs(timeoutMs)
{
}

bool CommandHasReply(const QString &command)
{
    return command == QLatin1String("PSB1") || command == QLatin1String("PSB2")
        || command == QLatin1String("CFGB");
}

QString VisibleText(const QByteArray &bytes)
{
    QString text;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '\r')
            text += QStringLiteral("\\r");
        else if (byte == '\n')
            text += QStringLiteral("\\n");
        else if (byte < 0x20 || byte >= 0x7f)
            text += QStringLiteral("\\x%1").arg(byte, 2, 16, QLatin1Char('0'));
        else
            text += QLatin1Char(c);
    }
    return text;
}

bool QueryClient::ensureConnected(QString &error)
{
    if (fSocket.state() == QAbstractSocket::ConnectedState)
        return true;
    fSocket.abort();
    fSocket.connectToHost(fHost, fPort);
    if (fSocket.waitForConnected(fTimeoutMs))
        return true;
    error
        = QStringLiteral("cannot reach %1:%2: %3").arg(fHost).arg(fPort).arg(fSocket.errorString());
    return false;
}

QByteArray QueryClient::readReply()
{
    QByteArray reply;
    if (!fSocket.waitForReadyRead(fTimeoutMs))
        return reply;
    do {
        reply += fSocket.readAll();
    } while (fSocket.waitForReadyRead(quietAfterReplyMs));
    return reply;
}

QueryResult QueryClient::Send(const QString &command)
{
    QueryResult result;
    result.expectsReply = CommandHasReply(command);
    if (!ensureConnected(result.error))
        return result;
    fSocket.write(command.toLatin1());
    if (!fSocket.waitForBytesWritten(fTimeoutMs)) {
        result.error = QStringLiteral("cannot send to %1:%2: %3")
                           .arg(fHost)
                           .arg(fPort)
                           .arg(fSocket.errorString());
        return result;
    }
    if (!result.expectsReply) {
        fSocket.waitForReadyRead(pauseAfterNoReplyMs);
        fSocket.readAll();
        return result;
    }
    result.reply = readReply();
    if (result.reply.isEmpty())
        result.error = QStringLiteral("no reply to %1 within %2 ms").arg(command).arg(fTimeoutMs);
    return result;
}
