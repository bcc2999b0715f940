#include "ScaleTestSupport.h"

#include <sys/socket.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTcpSocket>
#include <QThread>

bool WaitFor(const std::function<bool()> &ACondition, int AMaxMs)
{
    QDeadlineTimer deadline(AMaxMs);
    while (!ACondition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

HangWatchdog::HangWatchdog(int AMaxMs, const char *AWhat)
    : FThread([this, AMaxMs, AWhat] {
        std::unique_lock<std::mutex> lock(FLock);
        if (!FDone.wait_for(lock, std::chrono::milliseconds(AMaxMs), [this] { return FStopped; }))
            qFatal("%s", AWhat);
    })
{
}

HangWatchdog::~HangWatchdog()
{
    {
        std::lock_guard<std::mutex> guard(FLock);
        FStopped = true;
    }
    FDone.notify_all();
    FThread.join();
}

int ThreadCount()
{
    return int(QDir(QStringLiteral("/proc/self/task"))
                   .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
                   .size());
}

void WriteSettings(const QString &AText)
{
    QFile file(QDir::current().filePath(QStringLiteral("ConfigSerial.ini")));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(AText.toUtf8());
}

ScalePty::ScalePty()
{
    QObject::connect(&FTimer, &QTimer::timeout, [this] { Write(FFrame); });
}

ScalePty::~ScalePty()
{
    FTimer.stop();
}

void ScalePty::Write(const QByteArray &ABytes)
{
    FTerminal.Write(ABytes);
}

QByteArray ScalePty::Received()
{
    FReceived += FTerminal.Read();
    return FReceived;
}

void ScalePty::Stream(const QByteArray &ABytes)
{
    FFrame = ABytes;
    FTimer.start(20);
}

ScaleTcp::ScaleTcp(const QByteArray &AFrame)
    : FFrame(AFrame)
{
    FServer.listen(QHostAddress::LocalHost, 0);
    FPort = FServer.serverPort();
    QObject::connect(&FTimer, &QTimer::timeout, [this] {
        while (QTcpSocket *client = FServer.nextPendingConnection())
            client->setParent(&FServer);
        for (QTcpSocket *client : FServer.findChildren<QTcpSocket *>()) {
            if (client->state() == QAbstractSocket::ConnectedState && !FFrame.isEmpty())
                client->write(FFrame);
        }
    });
    FTimer.start(20);
}

void ScaleTcp::Stop()
{
    FServer.close();
    for (QTcpSocket *client : FServer.findChildren<QTcpSocket *>()) {
        client->disconnectFromHost();
        client->deleteLater();
    }
}

void ScaleTcp::Reset()
{
    for (QTcpSocket *client : FServer.findChildren<QTcpSocket *>()) {
        // A zero linger time makes the close a reset.
        const linger now { 1, 0 };
        setsockopt(int(client->socketDescriptor()), SOL_SOCKET, SO_LINGER, &now, sizeof now);
        client->abort();
        client->deleteLater();
    }
}

bool ScaleTcp::Restart()
{
    return FServer.listen(QHostAddress::LocalHost, FPort);
}

int ScaleTcp::OpenConnections() const
{
    int open = 0;
    for (QTcpSocket *client : FServer.findChildren<QTcpSocket *>())
        open += client->state() == QAbstractSocket::ConnectedState;
    return open;
}
