#include "Errors.h"
#include "PseudoTerminal.h"
#include "TConfiguracaoOrigemSocket.h"
#include "TConfiguracaoSerial.h"
#include "ThreadState.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <atomic>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace
{

// A close from the main thread must end a connect or receive that waits, within this bound.
constexpr qint64 StopBoundMs = 100;

// The keep-alive timer of the loopback TCP connection whose local port is given, in seconds;
// -1 when the connection has another timer or none.
double KeepAliveTimerSeconds(quint16 localPort)
{
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (!table.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray local = QByteArray::number(localPort, 16).toUpper().rightJustified(4, '0');
    // Only the established link: an older socket that used the same port may linger in
    // TIME_WAIT with a timer of its own.
    const QByteArray established = QByteArrayLiteral("01");
    for (const QByteArray &line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 6 || !fields[1].endsWith(':' + local) || fields[3] != established)
            continue;
        const QList<QByteArray> timer = fields[5].split(':');
        if (timer.value(0).toInt() != 2)
            return -1;
        return double(timer.value(1).toLongLong(nullptr, 16)) / double(sysconf(_SC_CLK_TCK));
    }
    return -1;
}

// Opens ASocket to AServer, listening on loopback, and waits until the server has taken the
// connection; returns the server's end of it, or nothing when any step failed.
QTcpSocket *OpenToLoopback(QTcpServer &AServer, TConfiguracaoOrigemSocket &ASocket)
{
    if (!AServer.listen(QHostAddress::LocalHost))
        return nullptr;
    ASocket.SetAddress(QStringLiteral("127.0.0.1"));
    ASocket.SetPort(AServer.serverPort());
    ASocket.Open();
    return AServer.waitForNewConnection(5000) ? AServer.nextPendingConnection() : nullptr;
}

} // namespace

class TestSources : public QObject
{
    Q_OBJECT

private slots:
    void baudRate_data();
    void baudRate();
    void lineSettings_data();
    void lineSettings();
    void flowControl_data();
    void flowControl();

    void serialOpensPseudoTerminal();
    void serialMissingDeviceRaises();
    void serialHangUpClosesAndFails();

    void socketReceives();
    void socketRefusedRaises();
    void socketReceiveWaitsAtMostItsLimit();
    void socketKeepsTheLinkAlive();
    void socketCloseEndsWaitingReceive();
    void socketCloseEndsWaitingConnect();
};

void TestSources::baudRate_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("rate");
    const int rates[]
        = { 1200, 2400, 4800, 9600, 14400, 19200, 38400, 56000, 57600, 115200, 128000, 256000 };
    for (int i = 0; i < 12; ++i)
        QTest::addRow("position %d", i) << i << rates[i];
    QTest::newRow("no selection") << -1 << 9600;
    QTest::newRow("beyond the list") << 12 << 9600;
}

void TestSources::baudRate()
{
    QFETCH(int, position);
    QTEST(TConfiguracaoSerial::parseBaudRate(position), "rate");
}

void TestSources::lineSettings_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<QSerialPort::DataBits>("dataBits");
    QTest::addColumn<QSerialPort::StopBits>("stopBits");
    QTest::addColumn<QSerialPort::Parity>("parity");
    QTest::newRow("no selection") << -1 << QSerialPort::Data8 << QSerialPort::OneStop
                                  << QSerialPort::NoParity;
    QTest::newRow("0") << 0 << QSerialPort::Data5 << QSerialPort::OneStop << QSerialPort::NoParity;
    QTest::newRow("1") << 1 << QSerialPort::Data6 << QSerialPort::OneAndHalfStop
                       << QSerialPort::OddParity;
    QTest::newRow("2") << 2 << QSerialPort::Data7 << QSerialPort::TwoStop
                       << QSerialPort::EvenParity;
    QTest::newRow("3") << 3 << QSerialPort::Data8 << QSerialPort::OneStop
                       << QSerialPort::MarkParity;
    QTest::newRow("4") << 4 << QSerialPort::Data8 << QSerialPort::OneStop
                       << QSerialPort::SpaceParity;
    QTest::newRow("5") << 5 << QSerialPort::Data8 << QSerialPort::OneStop << QSerialPort::NoParity;
}

void TestSources::lineSettings()
{
    QFETCH(int, position);
    QTEST(TConfiguracaoSerial::parseDataBits(position), "dataBits");
    QTEST(TConfiguracaoSerial::parseStopBits(position), "stopBits");
    QTEST(TConfiguracaoSerial::parseParity(position), "parity");
}

void TestSources::flowControl_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<bool>("cts");
    QTest::addColumn<int>("rts");
    QTest::addColumn<bool>("xonXoff");
    QTest::newRow("Hardware") << 0 << true << int(TFlowControlSettings::rtsHandshake) << false;
    QTest::newRow("Software") << 1 << false << int(TFlowControlSettings::rtsDisable) << true;
    QTest::newRow("None") << 2 << false << int(TFlowControlSettings::rtsDisable) << false;
    QTest::newRow("Custom") << 3 << false << int(TFlowControlSettings::rtsDisable) << false;
    QTest::newRow("no selection") << -1 << false << int(TFlowControlSettings::rtsDisable) << false;
}

void TestSources::flowControl()
{
    QFETCH(int, position);
    const TFlowControlSettings settings = TConfiguracaoSerial::parseFlowControl(position);
    QTEST(settings.OutCTSFlow, "cts");
    QTEST(int(settings.ControlRTS), "rts");
    QTEST(settings.XonXoffIn, "xonXoff");
    QTEST(settings.XonXoffOut, "xonXoff");
    QCOMPARE(settings.OutDSRFlow, false);
    QCOMPARE(settings.ControlDTR, TFlowControlSettings::dtrDisable);
    QCOMPARE(settings.DSRSensitivity, false);
    QCOMPARE(settings.TxContinueOnXoff, false);
    QCOMPARE(int(settings.XonChar), 17);
    QCOMPARE(int(settings.XoffChar), 19);
}

// A pseudo-terminal rejects the DTR request; the port opens all the same.
void TestSources::serialOpensPseudoTerminal()
{
    PseudoTerminal pty;
    TConfiguracaoSerial port;
    port.SetPort(pty.DevicePath());
    port.SetFlowControlSettings(TConfiguracaoSerial::parseFlowControl(0));
    port.Open();
    QVERIFY(port.Connected());
    port.Open();
    QVERIFY(port.Connected());
    QSignalSpy ready(&port, &QIODevice::readyRead);
    pty.Write("\x02"
              "001234\r");
    QTRY_VERIFY_WITH_TIMEOUT(port.bytesAvailable() >= 8, 5000);
    QCOMPARE(port.readAll(),
        QByteArray("\x02"
                   "001234\r"));
    port.Close();
    QVERIFY(!port.Connected());
    QVERIFY(!port.Falhou());
}

void TestSources::serialMissingDeviceRaises()
{
    TConfiguracaoSerial port;
    port.SetPort(QStringLiteral("/dev/kv-no-such-port"));
    QVERIFY_THROWS_EXCEPTION(EInOutError, port.Open());
    QVERIFY(!port.Connected());
}

void TestSources::serialHangUpClosesAndFails()
{
    auto pty = std::make_unique<PseudoTerminal>();
    TConfiguracaoSerial port;
    port.SetPort(pty->DevicePath());
    port.Open();
    QSignalSpy failed(&port, &TConfiguracaoSerial::FalhaDaPorta);
    pty.reset();
    QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 5000);
    QVERIFY(!port.Connected());
    QVERIFY(port.Falhou());
    // Closed, the port reports nothing more.
    QTest::qWait(100);
    QCOMPARE(failed.size(), 1);
}

void TestSources::socketReceives()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    TConfiguracaoOrigemSocket socket;
    socket.SetHost(QStringLiteral("127.0.0.1"));
    socket.SetAddress(QStringLiteral("127.0.0.1"));
    socket.SetPort(server.serverPort());
    socket.Open();
    QVERIFY(socket.Active());
    QVERIFY(socket.Connected());
    QVERIFY(server.waitForNewConnection(5000));
    QTcpSocket *peer = server.nextPendingConnection();
    peer->write("001234kg\r\n");
    QVERIFY(peer->waitForBytesWritten(5000));
    char buffer[500];
    QTRY_COMPARE_WITH_TIMEOUT(socket.ReceiveLength(), 10, 5000);
    QCOMPARE(socket.ReceiveBuf(buffer, 4), 4);
    QCOMPARE(QByteArray(buffer, 4), QByteArray("0012"));
    QCOMPARE(socket.ReceiveBuf(buffer, sizeof buffer), 6);
    peer->close();
    QCOMPARE(socket.ReceiveBuf(buffer, sizeof buffer), 0);
    QVERIFY(!socket.Connected());
    QVERIFY(socket.Active());
    socket.Close();
    QVERIFY(!socket.Active());
}

void TestSources::socketRefusedRaises()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    const quint16 port = server.serverPort();
    server.close();
    TConfiguracaoOrigemSocket socket;
    socket.SetHost(QStringLiteral("127.0.0.1"));
    socket.SetPort(port);
    QVERIFY_THROWS_EXCEPTION(EInOutError, socket.Open());
    QVERIFY(!socket.Active());
}

// A silent scale does not hold a receive for ever: it returns empty at its limit, connected.
void TestSources::socketReceiveWaitsAtMostItsLimit()
{
    QTcpServer server;
    TConfiguracaoOrigemSocket socket;
    QTcpSocket *peer = OpenToLoopback(server, socket);
    QVERIFY(peer);
    QElapsedTimer waited;
    waited.start();
    char buffer[16];
    QCOMPARE(socket.ReceiveBuf(buffer, sizeof buffer, 300), 0);
    QVERIFY(waited.elapsed() >= 250);
    QVERIFY(socket.Connected());
    peer->write("001234");
    QVERIFY(peer->waitForBytesWritten(5000));
    QCOMPARE(socket.ReceiveBuf(buffer, sizeof buffer, 5000), 6);
}

// Keep-alive probes start after a few seconds of silence, so a peer that is gone without a
// word (switched off, cable pulled) ends the link within about half a minute.
void TestSources::socketKeepsTheLinkAlive()
{
    QTcpServer server;
    TConfiguracaoOrigemSocket socket;
    QTcpSocket *peer = OpenToLoopback(server, socket);
    QVERIFY(peer);
    const quint16 localPort = peer->peerPort();
    const double timer = KeepAliveTimerSeconds(localPort);
    QVERIFY2(timer >= 0 && timer <= 10, qPrintable(QString::number(timer)));
}

void TestSources::socketCloseEndsWaitingReceive()
{
    QTcpServer server;
    TConfiguracaoOrigemSocket socket;
    QVERIFY(OpenToLoopback(server, socket));
    std::atomic<pid_t> thread { 0 };
    std::atomic<int> received { -1 };
    std::thread reader([&] {
        thread = CurrentThreadId();
        char buffer[16];
        received = socket.ReceiveBuf(buffer, sizeof buffer);
    });
    const bool waiting = QTest::qWaitFor([&] { return thread && BlockedInPoll(thread); }, 5000);
    QElapsedTimer closing;
    closing.start();
    socket.Close();
    reader.join();
    QVERIFY(waiting);
    QVERIFY2(closing.elapsed() < StopBoundMs, qPrintable(QString::number(closing.elapsed())));
    QCOMPARE(received.load(), 0);
    QVERIFY(!socket.Connected());
}

// A listener whose backlog is full drops new connection requests, so a connect waits.
void TestSources::socketCloseEndsWaitingConnect()
{
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    QCOMPARE(::bind(listener, reinterpret_cast<sockaddr *>(&address), length), 0);
    QCOMPARE(::listen(listener, 0), 0);
    getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length);
    const quint16 port = ntohs(address.sin_port);
    std::vector<std::unique_ptr<QTcpSocket>> fillers;
    for (int i = 0; i < 3; ++i) {
        fillers.push_back(std::make_unique<QTcpSocket>());
        fillers.back()->connectToHost(QHostAddress::LocalHost, port);
    }
    QTest::qWait(200);

    TConfiguracaoOrigemSocket socket;
    socket.SetAddress(QStringLiteral("127.0.0.1"));
    socket.SetPort(port);
    std::atomic<pid_t> thread { 0 };
    std::atomic<bool> done { false };
    std::atomic<bool> raised { false };
    std::thread connecting([&] {
        thread = CurrentThreadId();
        try {
            socket.Open();
        } catch (const EInOutError &) {
            raised = true;
        }
        done = true;
    });
    const bool settled
        = QTest::qWaitFor([&] { return done || (thread && BlockedInPoll(thread)); }, 5000);
    const bool waited = !done;
    QElapsedTimer closing;
    closing.start();
    socket.Close();
    connecting.join();
    const qint64 closed = closing.elapsed();
    ::close(listener);
    QVERIFY(settled);
    if (!waited)
        QSKIP("this system accepted the connection at once; nothing to interrupt");
    QVERIFY(raised);
    QVERIFY(!socket.Active());
    QVERIFY2(closed < StopBoundMs, qPrintable(QString::number(closed)));
}

QTEST_GUILESS_MAIN(TestSources)
#include "tst_sources.moc"
