// The interruptible TCP client with real loopback peers: what the Ethernet source does not
// show on its own (a link opened again after an interrupted wait, failures that close it).
#include "Errors.h"
#include "FreePort.h"
#include "InterruptibleSocket.h"
#include "ThreadState.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <atomic>
#include <sys/socket.h>
#include <thread>

class TestInterruptibleSocket : public QObject
{
    Q_OBJECT

private slots:
    void reopenedLinkWaitsItsFullLimit();
    void connectFailureRaisesClosed_data();
    void connectFailureRaisesClosed();
    void peerResetRaisesAndCloses();
    void interruptEndsOneWaitAndKeepsTheLink();
};

// A Close() that ends a waiting receive leaves nothing behind that would end the next link's
// waits early: the reader would otherwise see a silent scale where there is none.
void TestInterruptibleSocket::reopenedLinkWaitsItsFullLimit()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    TInterruptibleSocket socket;
    socket.Connect(QStringLiteral("127.0.0.1"), server.serverPort());
    std::atomic<pid_t> thread { 0 };
    std::thread reader([&] {
        thread = CurrentThreadId();
        char buffer[16];
        socket.Receive(buffer, sizeof buffer, -1);
    });
    const bool waiting = QTest::qWaitFor([&] { return thread && BlockedInPoll(thread); }, 5000);
    socket.Close();
    reader.join();
    QVERIFY(waiting);

    socket.Connect(QStringLiteral("127.0.0.1"), server.serverPort());
    QVERIFY(socket.IsConnected());
    QElapsedTimer waited;
    waited.start();
    char buffer[16];
    QCOMPARE(socket.Receive(buffer, sizeof buffer, 300), 0);
    QVERIFY2(waited.elapsed() >= 250, qPrintable(QString::number(waited.elapsed())));
    QVERIFY(socket.IsConnected());
}

// An interrupt ends the receive that waits (or, when none waits, the next one) as if nothing had
// come, once: the link stays open, and the waits after it last their full limit.
void TestInterruptibleSocket::interruptEndsOneWaitAndKeepsTheLink()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    TInterruptibleSocket socket;
    socket.Connect(QStringLiteral("127.0.0.1"), server.serverPort());
    std::atomic<pid_t> thread { 0 };
    std::atomic<int> received { -1 };
    std::thread reader([&] {
        thread = CurrentThreadId();
        char buffer[16];
        received = socket.Receive(buffer, sizeof buffer, -1);
    });
    const bool waiting = QTest::qWaitFor([&] { return thread && BlockedInPoll(thread); }, 5000);
    socket.Interrupt();
    reader.join();
    QVERIFY(waiting);
    QCOMPARE(received.load(), 0);
    QVERIFY(socket.IsConnected());

    // Asked while nobody waits: the next wait ends at once, the one after waits its limit.
    socket.Interrupt();
    char buffer[16];
    QElapsedTimer waited;
    waited.start();
    QCOMPARE(socket.Receive(buffer, sizeof buffer, 5000), 0);
    QVERIFY2(waited.elapsed() < 2500, qPrintable(QString::number(waited.elapsed())));
    waited.restart();
    QCOMPARE(socket.Receive(buffer, sizeof buffer, 300), 0);
    QVERIFY2(waited.elapsed() >= 250, qPrintable(QString::number(waited.elapsed())));

    QVERIFY(server.hasPendingConnections() || server.waitForNewConnection(5000));
    QTcpSocket *peer = server.nextPendingConnection();
    peer->write("abc");
    QVERIFY(peer->waitForBytesWritten(5000));
    QCOMPARE(socket.Receive(buffer, sizeof buffer, 5000), 3);
}

void TestInterruptibleSocket::connectFailureRaisesClosed_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::newRow("unknown host") << QStringLiteral("no-such-scale.invalid") << 4001;
    QTest::newRow("nobody listening") << QStringLiteral("127.0.0.1") << int(FreePort());
}

void TestInterruptibleSocket::connectFailureRaisesClosed()
{
    QFETCH(QString, host);
    QFETCH(int, port);
    TInterruptibleSocket socket;
    QVERIFY_THROWS_EXCEPTION(EInOutError, socket.Connect(host, port));
    QVERIFY(!socket.IsOpen());
    QVERIFY(!socket.IsConnected());
    char buffer[16];
    QCOMPARE(socket.Receive(buffer, sizeof buffer, 0), 0);
}

// A link the peer resets (not an orderly end) is an error, and the socket is closed after it.
void TestInterruptibleSocket::peerResetRaisesAndCloses()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    TInterruptibleSocket socket;
    socket.Connect(QStringLiteral("127.0.0.1"), server.serverPort());
    QVERIFY(server.hasPendingConnections() || server.waitForNewConnection(5000));
    QTcpSocket *peer = server.nextPendingConnection();
    const linger reset { 1, 0 };
    QCOMPARE(
        ::setsockopt(int(peer->socketDescriptor()), SOL_SOCKET, SO_LINGER, &reset, sizeof reset),
        0);
    peer->abort();
    char buffer[16];
    QVERIFY_THROWS_EXCEPTION(EInOutError, socket.Receive(buffer, sizeof buffer, 5000));
    QVERIFY(!socket.IsOpen());
    QVERIFY(!socket.IsConnected());
}

QTEST_GUILESS_MAIN(TestInterruptibleSocket)
#include "tst_interruptible_socket.moc"
