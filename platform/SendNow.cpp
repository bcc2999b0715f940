#include "SendNow.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <climits>

#ifdef Q_OS_WIN
#include <winsock2.h>
#else
#include <cerrno>
#include <sys/socket.h>
#endif

qint64 SendNow(qintptr ADescriptor, const char *AData, qint64 ASize)
{
#ifdef Q_OS_WIN
    // Sockets of Qt's network module are non-blocking on Windows too.
    const int enviados = ::send(SOCKET(ADescriptor), AData, int(qMin<qint64>(ASize, INT_MAX)), 0);
    if (enviados == SOCKET_ERROR)
        return WSAGetLastError() == WSAEWOULDBLOCK ? 0 : -1;
    return enviados;
#else
    for (;;) {
        const ssize_t enviados
            = ::send(int(ADescriptor), AData, size_t(ASize), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (enviados >= 0)
            return enviados;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return 0;
        if (errno != EINTR)
            return -1;
    }
#endif
}

qint64 SendNowOrQueue(QAbstractSocket &ASocket, const QByteArray &ABytes)
{
    qint64 enviados = 0;
    if (ASocket.bytesToWrite() == 0)
        enviados = qMax<qint64>(
            0, SendNow(ASocket.socketDescriptor(), ABytes.constData(), ABytes.size()));
    if (enviados < ABytes.size()) {
        ASocket.write(ABytes.constData() + enviados, ABytes.size() - enviados);
        ASocket.flush();
    }
    return ASocket.bytesToWrite();
}
