// Faults of the scales while the server reads them: noise on the serial line, a serial line
// that goes away, an Ethernet scale that ends its connection. The server must stay up, report
// what the reader reports, and go on answering its clients.
#include "PseudoTerminal.h"
#include "QueryClient.h"
#include "ServerProcess.h"

#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <atomic>
#include <chrono>
#include <sys/socket.h>
#include <thread>

namespace
{

const QString Advice = QStringLiteral("Por favor, revise la configuración de los puertos serial");
const qint64 ResidentBoundKiB = 200 * 1024;
// Fast reading cycles; the flag stays "S" because pass-through-zero is not in use.
const QString OneScale = QStringLiteral("NBalanca=1\nTempoLeituraCom=100\nPassaZero=0\n"
                                        "UtilizaTolerancia=0\nTipoLeituraOrigem_BL2=N\n");

const QString SerialKind = OneScale + QStringLiteral("TipoLeituraOrigem_BL1=S\n");
const QString EthernetKind = OneScale + QStringLiteral("TipoLeituraOrigem_BL1=E\n");

QString SerialSection(const QString &device)
{
    return QStringLiteral("[frameConfiguracaoSerialBL1]\nPort=%1\nBaudRate=9600\nDataBits=8\n"
                          "StopBits=1\nParity=None\nFlowControl=None\nStartString=ST\n"
                          "StopString=kg\n")
        .arg(device);
}

QByteArray SerialFrames(int weight, int count)
{
    return QByteArray("ST,GS,+%1kg")
        .replace("%1", QByteArray::number(weight).rightJustified(6, '0'))
        .repeated(count);
}

// Writes frames of one weight to the terminal every 20 ms while it lives.
class FrameFeeder
{
public:
    FrameFeeder(PseudoTerminal &terminal, int weight)
        : fThread([this, &terminal, weight] {
            const QByteArray frames = SerialFrames(weight, 4);
            while (!fStop) {
                terminal.Write(frames);
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        })
    {
    }
    ~FrameFeeder()
    {
        fStop = true;
        fThread.join();
    }

private:
    std::atomic<bool> fStop = false;
    std::thread fThread;
};

bool AnswersWeight(quint16 port, const QByteArray &reply)
{
    return QTest::qWaitFor([&] { return AskOnce(port, "PSB1") == reply; }, 20000);
}

} // namespace

class StressScaleFaults : public QObject
{
    Q_OBJECT

private slots:
    void serialNoiseThenFramesGiveTheRightWeight();
    void serialLineClosedIsReportedAndServerAnswers();
    void ethernetPeerEndingMidStream_data();
    void ethernetPeerEndingMidStream();
};

void StressScaleFaults::serialNoiseThenFramesGiveTheRightWeight()
{
    PseudoTerminal terminal;
    QVERIFY(!terminal.DevicePath().isEmpty());
    ServerProcess server;
    QVERIFY2(server.Start(SerialSection(terminal.DevicePath()), SerialKind),
        qPrintable(server.Output()));
    {
        FrameFeeder feeder(terminal, 777);
        QVERIFY(AnswersWeight(server.Port(), "S777"));
    }

    // Every byte value, NUL and 0xFF included, as fast as the terminal takes them.
    QRandomGenerator random(4242);
    QByteArray noise(4096, '\0');
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    qint64 written = 0;
    for (quint32 round = 0; std::chrono::steady_clock::now() < end; ++round) {
        random.fillRange(reinterpret_cast<quint32 *>(noise.data()), noise.size() / 4);
        noise[round % noise.size()] = '\0';
        noise[(round * 7 + 1) % noise.size()] = char(0xFF);
        const qsizetype count = terminal.Write(noise);
        if (count > 0)
            written += count;
        else
            std::this_thread::yield();
    }
    QVERIFY(written > 0);
    QVERIFY(server.Running());
    QVERIFY(server.ResidentKiB() < ResidentBoundKiB);

    FrameFeeder feeder(terminal, 1250);
    QVERIFY(AnswersWeight(server.Port(), "S1250"));
    QVERIFY(!server.Output().contains(QStringLiteral("Error al abrir la puerta ")));
}

void StressScaleFaults::serialLineClosedIsReportedAndServerAnswers()
{
    PseudoTerminal terminal;
    ServerProcess server;
    QVERIFY2(server.Start(SerialSection(terminal.DevicePath()), SerialKind),
        qPrintable(server.Output()));
    {
        FrameFeeder feeder(terminal, 1250);
        QVERIFY(AnswersWeight(server.Port(), "S1250"));
    }
    terminal.Close();

    QVERIFY2(server.WaitForOutput(QStringLiteral("Error al abrir la puerta ")
                 + terminal.DevicePath() + QStringLiteral("\n") + Advice),
        qPrintable(server.Output()));
    QVERIFY(server.Running());
    // A failed source leaves the slot as a silent scale would.
    QCOMPARE(AskOnce(server.Port(), "PSB1", 2), QByteArray("S0"));
    QCOMPARE(AskOnce(server.Port(), "CFGB"), QByteArray("1"));
}

void StressScaleFaults::ethernetPeerEndingMidStream_data()
{
    QTest::addColumn<QString>("end");
    QTest::addColumn<bool>("failureLine");
    // A reset makes the receive fail: the reader reports and ends. An orderly end of the link
    // only stops the data: the reader goes on with default readings and reports nothing. So
    // does a scale that stops sending while its link stays open.
    QTest::newRow("reset") << "reset" << true;
    QTest::newRow("orderly close") << "close" << false;
    QTest::newRow("silent, link open") << "silent" << false;
}

void StressScaleFaults::ethernetPeerEndingMidStream()
{
    QFETCH(QString, end);
    QFETCH(bool, failureLine);

    QTcpServer scale;
    QVERIFY(scale.listen(QHostAddress::LocalHost, 0));
    ServerProcess server;
    const QString ethernet = QStringLiteral("[frameConfiguracaoSocketBl1]\nIpOrigem=127.0.0.1\n"
                                            "PortaOrigem=%1\n")
                                 .arg(scale.serverPort());
    QVERIFY2(server.Start(ethernet, EthernetKind), qPrintable(server.Output()));
    QVERIFY(scale.hasPendingConnections() || scale.waitForNewConnection(20000));
    QTcpSocket *link = scale.nextPendingConnection();

    const QByteArray frames = QByteArray("\x02"
                                         "001250\r")
                                  .repeated(8);
    QVERIFY(QTest::qWaitFor(
        [&] {
            link->write(frames);
            link->flush();
            return AskOnce(server.Port(), "PSB1") == "S1250";
        },
        20000));

    if (end == QStringLiteral("reset")) {
        const linger now { 1, 0 };
        setsockopt(int(link->socketDescriptor()), SOL_SOCKET, SO_LINGER, &now, sizeof now);
        link->abort();
    } else if (end == QStringLiteral("close")) {
        link->disconnectFromHost();
    }

    QVERIFY(AnswersWeight(server.Port(), "S0"));
    const QString line = QStringLiteral("Error al conectar la puerta 127.0.0.1\n") + Advice;
    if (failureLine)
        QVERIFY2(server.WaitForOutput(line), qPrintable(server.Output()));
    else
        QVERIFY2(!server.Output().contains(line), qPrintable(server.Output()));
    QVERIFY(server.Running());
    QCOMPARE(AskOnce(server.Port(), "CFGB"), QByteArray("1"));
}

QTEST_GUILESS_MAIN(StressScaleFaults)
#include "tst_stress_scale_faults.moc"
