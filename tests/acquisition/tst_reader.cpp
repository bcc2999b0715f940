#include "LogCapture.h"
#include "PseudoTerminal.h"
#include "TConfiguracaoOrigemSocket.h"
#include "TLeSerial.h"
#include "ThreadState.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

namespace
{

const QString Advice
    = QStringLiteral("\r\nPor favor, revise la configuración de los puertos serial");
constexpr int Cap = 15000;
// The frame of a scale whose link cuts frames at any byte.
const QByteArray CutFrame = QByteArrayLiteral("\x02"
                                              "123456\r");

class StatusLines : public TStatusSink
{
public:
    void AdicionaLinha(const QString &line) override { lines.append(line); }
    QStringList lines;
};

} // namespace

// One scale slot as the controller holds it, with a reader over a serial or Ethernet source.
class Slot
{
public:
    explicit Slot(const QString &pattern = QStringLiteral("\\d\\d\\d\\d\\d+"))
        : peso(std::make_shared<TPesoEstavel>(QStringLiteral("Bascula1"), true, pattern))
    {
        peso->SetOnNovoPeso([this](TPesoEstavel *sender) {
            ++notifications;
            weights.insert(sender->PesoEstavel());
            if (!sinceSend.isValid() || firstWeightAfter >= 0)
                return;
            firstWeightAfter = sinceSend.elapsed();
        });
        peso->SetPassouZero(false);
    }
    ~Slot()
    {
        // A plain loop: the QTRY macros stop waiting once a test has failed, and the reader
        // must be gone before the slot it points at.
        if (reader)
            reader->EndNow();
        QElapsedTimer waited;
        waited.start();
        while (reader && waited.elapsed() < Cap)
            QTest::qWait(10);
        if (reader)
            qFatal("reader did not end");
    }
    std::shared_ptr<TConfiguracaoSerial> Serial(
        const QString &device, const QByteArray &start, const QByteArray &stop)
    {
        auto port = std::make_shared<TConfiguracaoSerial>();
        port->SetPort(device);
        port->SetstartString(QString::fromLatin1(start));
        port->SetstopString(QString::fromLatin1(stop));
        return port;
    }
    void Start(std::shared_ptr<TConfiguracaoSerial> port,
        std::shared_ptr<TConfiguracaoOrigemSocket> socket, int interval)
    {
        reader = new TLeSerial(std::move(port), std::move(socket), &peso, interval, &status);
        reader->start();
    }

    std::shared_ptr<TPesoEstavel> peso;
    StatusLines status;
    QPointer<TLeSerial> reader;
    int notifications = 0;
    QSet<QString> weights;
    QElapsedTimer sinceSend;
    qint64 firstWeightAfter = -1;
};

class TestReader : public QObject
{
    Q_OBJECT

private slots:
    void init() { fLog.entries.clear(); }

    void serialPacketsNewestFirst();
    void simulatorScaleThenHangUp();
    void missingPortFailureLine();
    void failureClosesPortAndResetsSlot();
    void stopDuringSleep();
    void stopDuringWait();
    void endNowDuringWait();
    void serialBurstsMakeWholeReadings_data();
    void serialBurstsMakeWholeReadings();

    void ethernetFirstReadingDelayed();
    void ethernetPiledUpBytesKeepNewest();
    void ethernetCutFramesGiveWholeNumbers_data();
    void ethernetCutFramesGiveWholeNumbers();
    void ethernetSilentLinkGivesDefaultReading_data();
    void ethernetSilentLinkGivesDefaultReading();
    void ethernetClosedLinkAtIntervalZeroWaits();
    void ethernetRefusedFailureLine();
    void ethernetStopDuringReceive();
    void ethernetStopBeforeConnect();

private:
    std::shared_ptr<TConfiguracaoOrigemSocket> Link(quint16 port)
    {
        auto socket = std::make_shared<TConfiguracaoOrigemSocket>();
        socket->SetHost(QStringLiteral("127.0.0.1"));
        socket->SetAddress(QStringLiteral("127.0.0.1"));
        socket->SetPort(port);
        return socket;
    }
    QStringList Readings() const { return fLog.Parameters(QStringLiteral("Peso lido direto")); }
    QTcpSocket *Accept(QTcpServer &server)
    {
        if (!server.hasPendingConnections() && !server.waitForNewConnection(Cap))
            return nullptr;
        return server.nextPendingConnection();
    }

    LogCapture fLog { QStringLiteral("PESOCRU") };
};

// The cycle waits until the collected text reaches the substring length, so all three
// packets make one reading.
void TestReader::serialPacketsNewestFirst()
{
    PseudoTerminal pty;
    Slot slot(QStringLiteral("\\d+"));
    slot.peso->SetTamanhoString(18);
    slot.Start(slot.Serial(pty.DevicePath(), "\x02", "\r"), nullptr, 50);
    QTRY_VERIFY_WITH_TIMEOUT(slot.reader->isRunning(), Cap);
    pty.Write("noise\x02"
              "111111\r\x02"
              "222222\r"
              "junk\x02"
              "333333\r");
    QTRY_VERIFY_WITH_TIMEOUT(Readings().contains(QStringLiteral("333333222222111111")), Cap);
    QVERIFY(slot.status.lines.isEmpty());
}

// The simulator plays a scale on a pseudo-terminal; once it exits, the device hangs up and
// the reader reports the failure, leaving the slot as a silent scale would.
void TestReader::simulatorScaleThenHangUp()
{
    QProcess simulator;
    simulator.start(QStringLiteral(KV_SCALE_SIMULATOR),
        { "--weight", "1234", "--start", "\\x02", "--stop", "\\r\\n", "--noise", "3", "--fps", "50",
            "--count", "150" });
    QVERIFY(simulator.waitForReadyRead(Cap));
    const QString device = QString::fromLocal8Bit(simulator.readLine()).trimmed();
    QVERIFY(device.startsWith(QStringLiteral("/dev/")));

    Slot slot;
    slot.Start(slot.Serial(device, "\x02", "\n"), nullptr, 150);
    QTRY_COMPARE_WITH_TIMEOUT(slot.peso->PesoEstavel(), QStringLiteral("1234"), Cap);
    QVERIFY(simulator.waitForFinished(Cap));

    QTRY_COMPARE_WITH_TIMEOUT(slot.status.lines.size(), 2, Cap);
    QCOMPARE(slot.status.lines[0], QStringLiteral("Error al abrir la puerta ") + device + Advice);
    QVERIFY(slot.status.lines[1].startsWith(QStringLiteral("Motivo: ")));
    QTRY_VERIFY_WITH_TIMEOUT(slot.reader.isNull(), Cap);
    QCOMPARE(slot.peso->PesoEstavel(), QStringLiteral("0"));
    // No zero was seen: the flag stays as it was.
    QCOMPARE(slot.peso->PassouZero(), false);
}

void TestReader::missingPortFailureLine()
{
    Slot slot;
    slot.Start(slot.Serial(QStringLiteral("/dev/kv-no-such-port"), "\x02", "\r"), nullptr, 50);
    QTRY_VERIFY_WITH_TIMEOUT(slot.reader.isNull(), Cap);
    QCOMPARE(slot.status.lines,
        QStringList({ QStringLiteral("Error al abrir la puerta /dev/kv-no-such-port") + Advice,
            QStringLiteral("Motivo: No such file or directory") }));
    QVERIFY(Readings().isEmpty());
}

// An error of the stabiliser ends the reader; its port is closed and can be opened again.
void TestReader::failureClosesPortAndResetsSlot()
{
    PseudoTerminal pty;
    Slot slot(QStringLiteral("(\\d"));
    auto port = slot.Serial(pty.DevicePath(), "\x02", "\r");
    slot.Start(port, nullptr, 50);
    QTRY_VERIFY_WITH_TIMEOUT(slot.reader.isNull(), Cap);
    QCOMPARE(slot.status.lines.size(), 2);
    QCOMPARE(slot.status.lines[0],
        QStringLiteral("Error al abrir la puerta ") + pty.DevicePath() + Advice);
    QVERIFY(slot.status.lines[1].startsWith(QStringLiteral("Motivo: Invalid weight pattern")));
    QVERIFY(!port->isOpen());
    QCOMPARE(slot.peso->PassouZero(), false);
    port->Open();
    QVERIFY(port->isOpen());
    port->Close();
}

void TestReader::stopDuringSleep()
{
    PseudoTerminal pty;
    Slot slot;
    auto port = slot.Serial(pty.DevicePath(), "\x02", "\r");
    slot.Start(port, nullptr, 1000);
    QTRY_COMPARE_WITH_TIMEOUT(slot.notifications, 1, Cap);
    slot.reader->DoTerminate();
    QVERIFY(!port->isOpen());
    QTRY_VERIFY_WITH_TIMEOUT(slot.reader.isNull(), Cap);
    QCOMPARE(slot.notifications, 1);
    QCOMPARE(Readings().size(), 1);
    QVERIFY(slot.status.lines.isEmpty());
}

// The cycle goes on waiting for its data (up to its cap), then skips the closed port.
void TestReader::stopDuringWait()
{
    PseudoTerminal pty;
    Slot slot;
    slot.peso->SetTamanhoString(6);
    slot.Start(slot.Serial(pty.DevicePath(), "\x02", "\r"), nullptr, 50);
    QTRY_VERIFY_WITH_TIMEOUT(slot.reader->isRunning(), Cap);
    slot.reader->DoTerminate();
    QTRY_VERIFY_WITH_TIMEOUT(slot.reader.isNull(), TLeSerial::EsperaMaxima + Cap);
    QVERIFY(Readings().isEmpty());
    QVERIFY(slot.status.lines.isEmpty());
}

// Program exit cuts the cycle's wait for data short instead of waiting out its cap.
void TestReader::endNowDuringWait()
{
    PseudoTerminal pty;
    Slot slot;
    slot.peso->SetTamanhoString(6);
    auto port = slot.Serial(pty.DevicePath(), "\x02", "\r");
    slot.reader = new TLeSerial(port, nullptr, &slot.peso, 60000, &slot.status);
    slot.reader->setObjectName(QStringLiteral("kv-wait-reader"));
    slot.reader->start();
    pid_t thread = 0;
    QTRY_VERIFY_WITH_TIMEOUT((thread = ThreadNamed(QStringLiteral("kv-wait-reader"))) != 0, Cap);
    QTRY_VERIFY_WITH_TIMEOUT(port->isOpen() && BlockedInTimedWait(thread), Cap);
    QElapsedTimer timer;
    timer.start();
    slot.reader->EndNow();
    QTRY_VERIFY_WITH_TIMEOUT(slot.reader.isNull(), Cap);
    QVERIFY2(timer.elapsed() < TLeSerial::EsperaMaxima / 2,
        qPrintable(QString::number(timer.elapsed())));
    QVERIFY(Readings().isEmpty());
}

// A burst of frames arrives as one chunk: all of its packets make one reading, whether the cycle
// waits for a substring length or, without a pause between cycles, for any packet at all.
void TestReader::serialBurstsMakeWholeReadings_data()
{
    QTest::addColumn<int>("substringLength");
    QTest::addColumn<int>("interval");
    QTest::newRow("substring length above 0") << 6 << 50;
    QTest::newRow("no pause between cycles") << 0 << 0;
}

void TestReader::serialBurstsMakeWholeReadings()
{
    QFETCH(int, substringLength);
    QFETCH(int, interval);
    PseudoTerminal pty;
    Slot slot(QStringLiteral("\\d+"));
    slot.peso->SetTamanhoString(substringLength);
    auto port = slot.Serial(pty.DevicePath(), "\x02", "\r");
    slot.Start(port, nullptr, interval);
    QTRY_VERIFY_WITH_TIMEOUT(port->isOpen(), Cap);
    // The sign keeps the weights of packets joined in one reading apart.
    const QByteArray burst = QByteArray("\x02"
                                        "+001234\r")
                                 .repeated(8);
    const QString whole = QStringLiteral("+001234").repeated(8);
    constexpr int Bursts = 12;
    for (int i = 1; i <= Bursts; ++i) {
        QCOMPARE(pty.Write(burst), burst.size());
        QTRY_COMPARE_WITH_TIMEOUT(Readings().size(), i, Cap);
        // The scale's own pace: a burst every tenth of a second or so.
        QTest::qWait(100);
    }
    for (const QString &reading : Readings())
        QCOMPARE(reading, whole);
    QCOMPARE(slot.peso->PesoEstavel(), QStringLiteral("1234"));
}

// The first reading of a link is handed over only after the start-up delay; an Ethernet
// source never waits for serial packets, whatever the substring length.
void TestReader::ethernetFirstReadingDelayed()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    Slot slot;
    slot.peso->SetTamanhoString(10);
    slot.Start(nullptr, Link(server.serverPort()), 50);
    QVERIFY(server.waitForNewConnection(Cap));
    QTcpSocket *scale = server.nextPendingConnection();
    slot.sinceSend.start();
    scale->write("ST,GS,001234kg\r\nST,GS,001234kg\r\nST,GS,001234kg\r\nST,GS,001234kg\r\n");
    QTRY_COMPARE_WITH_TIMEOUT(
        slot.peso->PesoEstavel(), QStringLiteral("1234"), TLeSerial::EsperaMaxima - 1000);
    QVERIFY(slot.firstWeightAfter >= TLeSerial::AtrasoPrimeiraLeitura);
    QVERIFY(slot.status.lines.isEmpty());
}

// Bytes that piled up while the reader slept: only the newest are read, from a whole number on.
void TestReader::ethernetPiledUpBytesKeepNewest()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    Slot slot(QStringLiteral("\\d+"));
    slot.Start(nullptr, Link(server.serverPort()), 1500);
    QVERIFY(server.waitForNewConnection(Cap));
    QTcpSocket *scale = server.nextPendingConnection();
    scale->write(QByteArray("001234\r\n").repeated(4));
    QTRY_COMPARE_WITH_TIMEOUT(slot.peso->PesoEstavel(), QStringLiteral("1234"), Cap);
    // 2000 bytes of 8-byte frames: the newest 500 begin in the middle of a number.
    scale->write(QByteArray("005678\r\n").repeated(250));
    QTRY_COMPARE_WITH_TIMEOUT(Readings().size(), 2, Cap);
    const QString reading = Readings().last();
    QVERIFY(reading.size() <= TLeSerial::TamanhoLeituraSocket);
    QVERIFY(reading.startsWith(QStringLiteral("\n005678\r\n")));
    QCOMPARE(slot.peso->PesoEstavel(), QStringLiteral("5678"));
}

// A converter that cuts the scale's frames at any byte: no reading holds a piece of a number,
// and the stable weight is the scale's weight. Each write lands in a receive of its own.
void TestReader::ethernetCutFramesGiveWholeNumbers_data()
{
    QTest::addColumn<int>("cut");
    for (int cut = 1; cut < CutFrame.size(); ++cut)
        QTest::addRow("cut after byte %d", cut) << cut;
}

void TestReader::ethernetCutFramesGiveWholeNumbers()
{
    QFETCH(int, cut);
    constexpr int FramesPerWrite = 4;
    constexpr int Writes = 8;
    const QByteArray stream = CutFrame.repeated(FramesPerWrite * (Writes + 1));
    const qsizetype writeSize = FramesPerWrite * CutFrame.size();

    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    Slot slot(QStringLiteral("\\d+"));
    slot.Start(nullptr, Link(server.serverPort()), 50);
    QTcpSocket *scale = Accept(server);
    QVERIFY(scale);
    qsizetype sent = 0;
    for (int write = 1; write <= Writes; ++write) {
        const qsizetype size = (write == 1 ? writeSize + cut : writeSize);
        scale->write(stream.mid(sent, size));
        QVERIFY(scale->waitForBytesWritten(Cap));
        sent += size;
        QTRY_COMPARE_WITH_TIMEOUT(Readings().size(), write, Cap);
    }
    static const QRegularExpression digitRun(QStringLiteral("\\d+"));
    for (const QString &reading : Readings()) {
        for (const auto &number : digitRun.globalMatch(reading))
            QCOMPARE(number.captured(), QStringLiteral("123456"));
    }
    QCOMPARE(slot.peso->PesoEstavel(), QStringLiteral("123456"));
    slot.weights.remove(QStringLiteral("0"));
    QCOMPARE(slot.weights, QSet<QString> { QStringLiteral("123456") });
    QVERIFY(slot.status.lines.isEmpty());
}

// A scale that stops sending while its link stays open: each cycle's receive waits at most the
// cycle's cap, then the cycle hands over the default reading, as a silent serial scale does.
void TestReader::ethernetSilentLinkGivesDefaultReading_data()
{
    QTest::addColumn<bool>("usesFlag");
    QTest::addColumn<QString>("answer");
    // The default reading of a silent cycle is no zero the scale showed: the cleared flag stays.
    QTest::newRow("flag in use") << true << QStringLiteral("N0");
    QTest::newRow("flag not in use") << false << QStringLiteral("N0");
}

void TestReader::ethernetSilentLinkGivesDefaultReading()
{
    QFETCH(bool, usesFlag);
    QFETCH(QString, answer);
    constexpr int Interval = 200;
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    Slot slot;
    slot.peso->SetUtilizaPassaZero(usesFlag);
    slot.Start(nullptr, Link(server.serverPort()), Interval);
    QTcpSocket *scale = Accept(server);
    QVERIFY(scale);
    QVERIFY(QTest::qWaitFor(
        [&] {
            scale->write("ST,GS,001234kg\r\n");
            return slot.peso->PesoEstavel() == QStringLiteral("1234");
        },
        Cap));
    slot.peso->SetPassouZero(false);
    QElapsedTimer silent;
    silent.start();
    QTRY_COMPARE_WITH_TIMEOUT(slot.peso->GetPassouZero() + slot.peso->PesoEstavel(), answer,
        TLeSerial::EsperaMaxima + Interval + 2000);
    qInfo("silent link answered \"0\" after %lld ms", silent.elapsed());
    QVERIFY(scale->state() == QAbstractSocket::ConnectedState);
    QVERIFY(slot.status.lines.isEmpty());
}

// A link whose peer has closed it brings nothing at once; without a pause between cycles the
// cycle still waits out its cap, so the reader does not spin through default readings.
void TestReader::ethernetClosedLinkAtIntervalZeroWaits()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    Slot slot;
    auto link = Link(server.serverPort());
    slot.Start(nullptr, link, 0);
    QTcpSocket *scale = Accept(server);
    QVERIFY(scale);
    scale->write("ST,GS,001234kg\r\n");
    QTRY_COMPARE_WITH_TIMEOUT(Readings().size(), 1, Cap);
    scale->disconnectFromHost();
    QTRY_VERIFY_WITH_TIMEOUT(!link->Connected(), Cap);
    QTest::qWait(1000);
    // The cycle in which the close was seen, and at most the next one waiting out its cap.
    QVERIFY2(Readings().size() <= 3, qPrintable(QString::number(Readings().size())));
}

void TestReader::ethernetRefusedFailureLine()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    const quint16 port = server.serverPort();
    server.close();
    Slot slot;
    slot.peso->SetPesoEstavel(QStringLiteral("777"));
    slot.Start(nullptr, Link(port), 50);
    QTRY_VERIFY_WITH_TIMEOUT(slot.reader.isNull(), Cap);
    QCOMPARE(slot.status.lines,
        QStringList({ QStringLiteral("Error al conectar la puerta 127.0.0.1") + Advice,
            QStringLiteral("Motivo: connect: Connection refused") }));
    QCOMPARE(slot.peso->PesoEstavel(), QStringLiteral("0"));
}

// A silent link keeps the reader in its receive; the stop request ends it quietly.
void TestReader::ethernetStopDuringReceive()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    Slot slot;
    auto link = Link(server.serverPort());
    slot.Start(nullptr, link, 50);
    QVERIFY(server.waitForNewConnection(Cap));
    QTRY_VERIFY_WITH_TIMEOUT(link->Connected(), Cap);
    slot.reader->DoTerminate();
    QTRY_VERIFY_WITH_TIMEOUT(slot.reader.isNull(), Cap);
    QVERIFY(slot.status.lines.isEmpty());
    QVERIFY(Readings().isEmpty());
    QVERIFY(!link->Active());
}

// A stop asked for before the link was opened leaves it unconnected: a connect started after
// the stop could wait for an unreachable host long after the stop, and hold up program exit.
void TestReader::ethernetStopBeforeConnect()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    Slot slot;
    slot.reader = new TLeSerial(nullptr, Link(server.serverPort()), &slot.peso, 50, &slot.status);
    slot.reader->DoTerminate();
    slot.reader->start();
    QTRY_VERIFY_WITH_TIMEOUT(slot.reader.isNull(), Cap);
    QVERIFY(!server.hasPendingConnections() && !server.waitForNewConnection(0));
    QVERIFY(slot.status.lines.isEmpty());
    QVERIFY(Readings().isEmpty());
}

QTEST_GUILESS_MAIN(TestReader)
#include "tst_reader.moc"
