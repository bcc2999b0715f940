// kv-scale-simulator as a program: wrong options are refused with a message, and the frames
// come at the asked rate, also above the hundred per second that one timer tick per frame gives.
#include <QElapsedTimer>
#include <QProcess>
#include <QTcpSocket>
#include <QtTest>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace
{

// A simulator started with the given options; its first line (device path or port) is read.
class Simulator
{
public:
    explicit Simulator(const QStringList &arguments)
    {
        fProcess.start(QStringLiteral(KV_SCALE_SIMULATOR), arguments);
        if (fProcess.waitForReadyRead(20000))
            fFirstLine = QString::fromLocal8Bit(fProcess.readLine()).trimmed();
    }
    ~Simulator()
    {
        fProcess.kill();
        fProcess.waitForFinished(20000);
    }
    QString FirstLine() const { return fFirstLine; }

private:
    QProcess fProcess;
    QString fFirstLine;
};

// Reads from the socket until it holds `size` bytes or 20 s pass.
QByteArray ReadBytes(QTcpSocket &socket, qsizetype size)
{
    QByteArray bytes;
    QElapsedTimer waited;
    waited.start();
    while (bytes.size() < size && waited.elapsed() < 20000) {
        if (socket.bytesAvailable() > 0 || socket.waitForReadyRead(20000 - int(waited.elapsed())))
            bytes += socket.read(size - bytes.size());
    }
    return bytes;
}

QByteArray Ask(QTcpSocket &socket, const QByteArray &request, qsizetype replySize)
{
    socket.write(request);
    socket.flush();
    return ReadBytes(socket, replySize);
}

} // namespace

class TestScaleSimulator : public QObject
{
    Q_OBJECT

private slots:
    void refusesBadOptions_data();
    void refusesBadOptions();
    void keepsTheFrameRate_data();
    void keepsTheFrameRate();
    void continuousFormats_data();
    void continuousFormats();
    void requestFormatsAnswerOnlyWhenAsked_data();
    void requestFormatsAnswerOnlyWhenAsked();
    void requestOnThePseudoTerminal();
};

void TestScaleSimulator::refusesBadOptions_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    QTest::newRow("port above 65535") << QStringList { "--tcp-port", "70000" } << "--tcp-port";
    QTest::newRow("negative port") << QStringList { "--tcp-port", "-1" } << "--tcp-port";
    QTest::newRow("unknown escape") << QStringList { "--start", "\\q" } << "bad escape";
    QTest::newRow("short hex escape") << QStringList { "--stop", "\\x4" } << "bad escape";
    QTest::newRow("hex escape without hex digits")
        << QStringList { "--stop", "\\xZZ" } << "bad escape";
    QTest::newRow("backslash at the end") << QStringList { "--start", "ST\\" } << "bad escape";
    QTest::newRow("unknown format") << QStringList { "--format", "mettler" } << "--format";
    QTest::newRow("too many decimals") << QStringList { "--decimals", "6" } << "--decimals";
    QTest::newRow("unknown unit") << QStringList { "--unit", "stone" } << "--unit";
}

void TestScaleSimulator::refusesBadOptions()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    QProcess simulator;
    simulator.start(QStringLiteral(KV_SCALE_SIMULATOR),
        arguments << "--count"
                  << "1");
    QVERIFY(simulator.waitForFinished(20000));
    QCOMPARE(simulator.exitCode(), 2);
    QVERIFY(simulator.readAllStandardOutput().isEmpty());
    const QString errors = QString::fromLocal8Bit(simulator.readAllStandardError());
    QVERIFY2(errors.contains(message), qPrintable(errors));
}

// The frames are due by the clock: the run of `count` frames takes count / fps seconds, never
// less, and not much more.
void TestScaleSimulator::keepsTheFrameRate_data()
{
    QTest::addColumn<int>("fps");
    QTest::addColumn<int>("count");
    QTest::newRow("150 per second") << 150 << 300;
    QTest::newRow("2000 per second") << 2000 << 4000;
}

void TestScaleSimulator::keepsTheFrameRate()
{
    QFETCH(int, fps);
    QFETCH(int, count);
    QProcess simulator;
    simulator.start(QStringLiteral(KV_SCALE_SIMULATOR),
        { "--fps", QString::number(fps), "--count", QString::number(count) });
    QVERIFY(simulator.waitForReadyRead(20000));
    QElapsedTimer running;
    running.start();
    QVERIFY(simulator.waitForFinished(20000));
    const double seconds = double(running.elapsed()) / 1000;
    const double expected = double(count) / fps;
    QCOMPARE(simulator.exitCode(), 0);
    QVERIFY2(seconds >= 0.95 * expected && seconds <= 1.5 * expected + 0.5,
        qPrintable(QStringLiteral("%1 s for %2 s of frames").arg(seconds).arg(expected)));
}

void TestScaleSimulator::continuousFormats_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("frames");

    // Status word A ',' = point code 4 (two decimals), '*' code 2 (whole); word B '0' kg,
    // ':' kg, motion, negative, '<' kg, motion, out of range, '!' net (in grams, word C '!').
    // After the sequence's last value its first comes in motion, so the check starts at the
    // second frame.
    QTest::newRow("toledo: stable, motion and sign, over range")
        << QStringList { "--format", "toledo", "--decimals", "2", "--capacity", "2000",
               "--sequence", "1250,1250,-35,2500" }
        << QByteArray("\x02,0 001250000000\r\x02,: 000035000000\r\x02,< 002500000000\r");
    QTest::newRow("toledo: net with tare, grams, checksum") << QStringList {
        "--format", "toledo", "--unit", "g", "--tare", "100", "--checksum", "--weight", "350"
    } << QByteArray("\x02*!!000250000100\r=").repeated(3);
    QTest::newRow("ascii: stable, motion and sign, overload")
        << QStringList { "--format", "ascii", "--decimals", "2", "--capacity", "2000", "--sequence",
               "1250,1250,-35,2500" }
        << QByteArray("ST,GS,+0012.50kg\r\nUS,GS,-0000.35kg\r\nOL,GS,+0025.00kg\r\n");
    QTest::newRow("ascii: net with tare, whole pounds")
        << QStringList { "--format", "ascii", "--unit", "lb", "--tare", "20", "--weight", "500" }
        << QByteArray("ST,NT,+000480lb\r\n").repeated(3);
}

// Toledo and comma-separated scales send their frames by themselves.
void TestScaleSimulator::continuousFormats()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, frames);
    Simulator simulator(arguments << "--tcp-port"
                                  << "0"
                                  << "--fps"
                                  << "20");
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, simulator.FirstLine().toUShort());
    QVERIFY(socket.waitForConnected(20000));
    // The frames sent before the connection are lost; the sequence repeats, so its start is
    // found again.
    const QByteArray received = ReadBytes(socket, frames.size() * 3);
    QVERIFY2(received.contains(frames), received.toHex(' ').constData());
}

void TestScaleSimulator::requestFormatsAnswerOnlyWhenAsked_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QList<QByteArray>>("exchanges");

    QTest::newRow("sics: weight, tare, clear, zero, error")
        << "sics"
        << QList<QByteArray> { "SI\r\n", "S S      12.50 kg\r\n", "T\r\n", "T S      12.50 kg\r\n",
               "SI\r\n", "S S       0.00 kg\r\n", "TAC\r\n", "TAC A\r\n", "Z\r\n", "Z A\r\n",
               "SI\r\n", "S S       0.00 kg\r\n", "XX\r\n", "ES\r\n" };
    QTest::newRow("sma: weight, tare, clear, zero, unknown")
        << "sma"
        << QList<QByteArray> { "\nW\r", "\n 1G       12.50kg \r", "\nT\r", "\n 1N        0.00kg \r",
               "\nC\r", "\n 1G       12.50kg \r", "\nZ\r", "\nZ1G        0.00kg \r", "\nX\r",
               "\n?\r" };
    QTest::newRow("nci: weight, zero, status, unknown")
        << "nci"
        << QList<QByteArray> { "W\r", "\n  12.50kg\r\n0p0\r\x03", "Z\r", "\n2p0\r\x03", "W\r",
               "\n   0.00kg\r\n2p0\r\x03", "S\r", "\n2p0\r\x03", "Q\r", "\n?\r\x03" };
}

// SICS, SMA and NCI scales are silent until asked, and answer each request and command as
// their manuals say.
void TestScaleSimulator::requestFormatsAnswerOnlyWhenAsked()
{
    QFETCH(QString, format);
    QFETCH(QList<QByteArray>, exchanges);
    Simulator simulator({ "--format", format, "--decimals", "2", "--weight", "1250", "--tcp-port",
        "0", "--fps", "50" });
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, simulator.FirstLine().toUShort());
    QVERIFY(socket.waitForConnected(20000));
    QVERIFY(!socket.waitForReadyRead(300));
    for (qsizetype i = 0; i + 1 < exchanges.size(); i += 2)
        QCOMPARE(Ask(socket, exchanges[i], exchanges[i + 1].size()), exchanges[i + 1]);
}

// On a pseudo-terminal the scale reads the host's request from the port and answers there.
void TestScaleSimulator::requestOnThePseudoTerminal()
{
    Simulator simulator({ "--format", "sma", "--decimals", "3", "--unit", "lb", "--weight", "5025",
        "--fps", "50" });
    const int port = ::open(simulator.FirstLine().toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
    QVERIFY(port >= 0);
    const QByteArray expected = "\n 1G       5.025lb \r";
    QCOMPARE(::write(port, "\nW\r", 3), 3);
    QByteArray reply;
    pollfd readable { port, POLLIN, 0 };
    while (reply.size() < expected.size() && ::poll(&readable, 1, 20000) > 0) {
        char buffer[64];
        const auto count = ::read(port, buffer, sizeof buffer);
        if (count <= 0)
            break;
        reply += QByteArray(buffer, count);
    }
    ::close(port);
    QCOMPARE(reply, expected);
}

QTEST_GUILESS_MAIN(TestScaleSimulator)
#include "tst_scale_simulator.moc"
