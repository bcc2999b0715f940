// Abuse of the query port: garbage of every size on many connections, storms of connects, and a
// client that never reads its replies. The server must stay up, keep its memory bounded and go
// on answering well-behaved clients exactly.
#include "QueryClient.h"
#include "ServerProcess.h"
#include "SocketQueue.h"

#include <QRandomGenerator>
#include <QTest>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

const QByteArray DefaultReply
    = QByteArrayLiteral("S000000000\r000000000\r000000000\r000000000\r000000000");
// No scale has a source, so "PSB1" and "PSB2" get the 50-byte default reply.
const QString NoSources
    = QStringLiteral("NBalanca=1\nTipoLeituraOrigem_BL1=N\nTipoLeituraOrigem_BL2=N\n");
const qint64 ResidentBoundKiB = 200 * 1024;

quint16 LocalPort(int fd)
{
    sockaddr_in address {};
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
    return ntohs(address.sin_port);
}

// Closes with a reset instead of the orderly end of the connection.
void Reset(int fd)
{
    const linger now { 1, 0 };
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &now, sizeof now);
    close(fd);
}

// Writes random pieces of 0 to 64 KiB until the deadline, throwing away whatever comes back.
void SendGarbage(quint16 port, quint32 seed, std::chrono::steady_clock::time_point deadline,
    std::atomic<qint64> &sent)
{
    const int fd = ConnectLoopback(port);
    if (fd < 0)
        return;
    QRandomGenerator random(seed);
    QByteArray piece;
    char sink[65536];
    while (std::chrono::steady_clock::now() < deadline) {
        piece.resize(random.bounded(65537));
        random.fillRange(reinterpret_cast<quint32 *>(piece.data()), piece.size() / 4);
        if (send(fd, piece.constData(), size_t(piece.size()), MSG_NOSIGNAL) < 0)
            break;
        sent += piece.size();
        while (recv(fd, sink, sizeof sink, MSG_DONTWAIT) > 0) { }
    }
    if (seed % 2)
        Reset(fd);
    else
        close(fd);
}

} // namespace

class StressProtocol : public QObject
{
    Q_OBJECT

private slots:
    void garbageAndConnectStormsLeaveExactReplies();
    void unreadRepliesCloseOnlyThatConnection();
    void repliesPastAFullSendQueueArriveWhole();
};

void StressProtocol::garbageAndConnectStormsLeaveExactReplies()
{
    ServerProcess server;
    QVERIFY2(server.Start({}, NoSources), qPrintable(server.Output()));

    std::atomic<qint64> sent = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(4);
    std::vector<std::thread> senders;
    for (quint32 i = 0; i < 16; ++i)
        senders.emplace_back(SendGarbage, server.Port(), i + 1, deadline, std::ref(sent));
    // Half of the short-lived connections end with a reset, half with an orderly close. Each
    // connect waits until the server has taken in the earlier ones: its backlog is only 5, and
    // a connect that finds the backlog full is retried by the kernel only after a second.
    int connects = 0;
    for (int i = 0; i < 1000; ++i) {
        std::optional<quint32> waiting;
        while ((waiting = ListenQueue(server.Port())) && *waiting >= 3)
            std::this_thread::yield();
        const int fd = ConnectLoopback(server.Port());
        if (fd < 0)
            continue;
        ++connects;
        if (i % 2)
            Reset(fd);
        else
            close(fd);
    }
    for (std::thread &sender : senders)
        sender.join();
    QCOMPARE(connects, 1000);
    QVERIFY(sent > 0);

    QVERIFY(server.Running());
    QueryClient probe(server.Port());
    QCOMPARE(probe.Ask("CFGB"), QByteArray("1"));
    QCOMPARE(probe.Ask("PSB2", int(DefaultReply.size())), DefaultReply);
    QCOMPARE(probe.Ask("PSB1", int(DefaultReply.size())), DefaultReply);
    QVERIFY(server.ResidentKiB() < ResidentBoundKiB);
}

// Each "PSB1" is sent once the server has taken the previous one out of its receive queue, so
// every command arrives alone and gets its 50-byte reply, which this client never reads.
void StressProtocol::unreadRepliesCloseOnlyThatConnection()
{
    ServerProcess server;
    QVERIFY2(server.Start({}, NoSources), qPrintable(server.Output()));

    const int greedy = ConnectLoopback(server.Port(), 4096);
    QVERIFY(greedy >= 0);
    const int one = 1;
    setsockopt(greedy, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    const quint16 greedyPort = LocalPort(greedy);

    bool closedByServer = false;
    qint64 peakKiB = 0;
    int commands = 0;
    for (; commands < 200000 && !closedByServer; ++commands) {
        if (send(greedy, "PSB1", 4, MSG_NOSIGNAL) != 4) {
            closedByServer = true;
            break;
        }
        std::optional<quint32> queued;
        while ((queued = ServerReceiveQueue(server.Port(), greedyPort)) && *queued > 0)
            std::this_thread::yield();
        closedByServer = !queued.has_value();
        if (commands % 5000 == 0)
            peakKiB = qMax(peakKiB, server.ResidentKiB());
    }
    QVERIFY2(closedByServer, qPrintable(QString::number(commands)));
    // Closed for the pile of unsent replies, not before it passed 1 MiB.
    QVERIFY2(qint64(commands) * DefaultReply.size() > 1024 * 1024,
        qPrintable(QString::number(commands)));
    // The server has let its end go: the next write is answered with a reset, and the one
    // after it fails instead of queueing.
    send(greedy, "PSB1", 4, MSG_NOSIGNAL);
    QVERIFY(send(greedy, "PSB1", 4, MSG_NOSIGNAL) < 0);
    close(greedy);

    QVERIFY(server.Running());
    QVERIFY2(peakKiB < ResidentBoundKiB, qPrintable(QString::number(peakKiB)));
    QCOMPARE(AskOnce(server.Port(), "PSB1", int(DefaultReply.size())), DefaultReply);
    QCOMPARE(AskOnce(server.Port(), "CFGB"), QByteArray("1"));
}

// A client that reads only after many commands, then reads a little before each further
// command: once the system's send queue of the connection is full the server keeps replies
// itself, and they still arrive whole. The commands alternate between a 50-byte and a 1-byte
// reply, so a reply cut anywhere shows as bytes that are neither. (Pacing by the server's
// receive queue cannot see a command that waits behind the server's own send on that socket, so
// now and then commands arrive together and, not being one command, get no reply: the count
// allows a few.)
void StressProtocol::repliesPastAFullSendQueueArriveWhole()
{
    ServerProcess server;
    QVERIFY2(server.Start({}, NoSources), qPrintable(server.Output()));
    const int client = ConnectLoopback(server.Port(), 4096);
    QVERIFY(client >= 0);
    const int one = 1;
    setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    const quint16 clientPort = LocalPort(client);

    QByteArray received;
    char buffer[65536];
    const auto readSome = [&](size_t AMost) {
        const ssize_t count = recv(client, buffer, AMost, MSG_DONTWAIT);
        if (count > 0)
            received.append(buffer, count);
    };
    int commands = 0;
    const auto ask = [&] {
        QCOMPARE(send(client, commands % 2 == 0 ? "PSB2" : "CFGB", 4, MSG_NOSIGNAL), 4);
        ++commands;
        std::optional<quint32> unread;
        while ((unread = ServerReceiveQueue(server.Port(), clientPort)) && *unread > 0)
            std::this_thread::yield();
        QVERIFY(unread.has_value());
    };

    quint32 lastQueued = 0;
    int keptByServer = 0;
    while (keptByServer < 200 && commands < 200000) {
        ask();
        // A full queue no longer grows: that reply stayed with the server.
        const quint32 queued = ServerSendQueue(server.Port(), clientPort).value_or(0);
        keptByServer += queued > 0 && queued == lastQueued;
        lastQueued = queued;
    }
    QCOMPARE(keptByServer, 200);
    for (int i = 0; i < 3000; ++i) {
        readSome(512);
        ask();
    }
    pollfd readable { client, POLLIN, 0 };
    while (poll(&readable, 1, 500) > 0) {
        const qsizetype before = received.size();
        readSome(sizeof buffer);
        if (received.size() == before)
            break;
    }
    close(client);

    int replies = 0;
    for (qsizetype at = 0; at < received.size(); ++replies) {
        const QByteArray next = received.at(at) == '1' ? QByteArray("1") : DefaultReply;
        QVERIFY2(received.mid(at, next.size()) == next,
            qPrintable(QStringLiteral("reply %1 at byte %2").arg(replies).arg(at)));
        at += next.size();
    }
    QVERIFY2(replies >= commands * 95 / 100,
        qPrintable(QStringLiteral("%1 of %2").arg(replies).arg(commands)));
}

QTEST_GUILESS_MAIN(StressProtocol)
#include "tst_stress_protocol.moc"
