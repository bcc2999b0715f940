#include "ScaleTestSupport.h"
#include "TConfiguracoesDoArquivo.h"
#include "TEsperaComando.h"
#include "TNucleoServidor.h"
#include "TObjetoBalanca.h"
#include "TServicoBalancas.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QLocale>
#include <QPointer>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace
{

// The operator side of a service run without a window: what it would show, recorded.
class SaidaGravada : public TSaidaServico
{
public:
    void AdicionaLinha(const QString &line) override { Linhas << line; }
    void MostraMensagem(const QString &texto, const QString &, TIconeMensagem) override
    {
        Mensagens << texto;
    }
    QStringList Linhas;
    QStringList Mensagens;
};

QString SerialSection(const QString &ASection, const QString &APort)
{
    return QStringLiteral("[%1]\nPort=%2\nBaudRate=9600\n").arg(ASection, APort);
}

// A Toledo frame of 12.50 kg gross, stable.
const QByteArray ToledoFrame = QByteArrayLiteral("\x02"
                                                 "400001250000000\r");

// A sics scale on a loopback link: every weight request is answered with 12.50 kg after
// ARequestDelayMs, every zero command 50 ms late, accepted and refused in turn.
class SicsTcpScale
{
public:
    explicit SicsTcpScale(int ARequestDelayMs)
        : FRequestDelayMs(ARequestDelayMs)
    {
        FServer.listen(QHostAddress::LocalHost);
        QObject::connect(&FServer, &QTcpServer::newConnection, &FServer, [this] {
            while (QTcpSocket *link = FServer.nextPendingConnection())
                QObject::connect(link, &QTcpSocket::readyRead, link, [this, link] { Le(link); });
        });
    }
    quint16 Port() const { return FServer.serverPort(); }

private:
    void Le(QTcpSocket *ALink)
    {
        FPending += ALink->readAll();
        for (qsizetype end = FPending.indexOf("\r\n"); end >= 0; end = FPending.indexOf("\r\n")) {
            const QByteArray line = FPending.left(end);
            FPending.remove(0, end + 2);
            if (line == "SI")
                Answer(ALink, FRequestDelayMs, "S S      12.50 kg\r\n");
            else if (line == "Z")
                Answer(ALink, 50, FZeros++ % 2 == 0 ? "Z A\r\n" : "Z I\r\n");
        }
    }
    static void Answer(QTcpSocket *ALink, int ADelayMs, const QByteArray &AReply)
    {
        QTimer::singleShot(ADelayMs, ALink, [link = QPointer<QTcpSocket>(ALink), AReply] {
            if (link)
                link->write(AReply);
        });
    }

    int FRequestDelayMs;
    QTcpServer FServer;
    QByteArray FPending;
    int FZeros = 0;
};
// A query protocol client that needs no event loop: connects, sends ACommand and returns the
// AReplySize bytes of its reply, or what came before the generous cap.
QByteArray AskWithoutEventLoop(quint16 APort, const QByteArray &ACommand, qsizetype AReplySize)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, APort);
    if (!socket.waitForConnected(10000))
        return "not connected";
    socket.write(ACommand);
    socket.waitForBytesWritten(10000);
    QByteArray reply;
    while (reply.size() < AReplySize && socket.waitForReadyRead(10000))
        reply += socket.readAll();
    return reply;
}

} // namespace

class TestService : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void startReadsSerialScale();
    void stopEndsReadingAndServer();
    void failingSourceIsReportedAndSilent_data();
    void failingSourceIsReportedAndSilent();
    void lostLinkComesBack_data();
    void lostLinkComesBack();
    void stopEndsWaitingRetry();
    void outageNeverSetsTheFlag_data();
    void outageNeverSetsTheFlag();
    void linkBackAfterLongOutageWithinOneRetry();
    void failedRestartKeepsReading_data();
    void failedRestartKeepsReading();
    void unreadableSettingsFileIsReported_data();
    void unreadableSettingsFileIsReported();
    void formatScaleAnswersAsItShows_data();
    void formatScaleAnswersAsItShows();
    void formatFramesWithoutStableStep_data();
    void formatFramesWithoutStableStep();
    void formatScaleNotReadyAtPowerUp();
    void commandRefusalText_data();
    void commandRefusalText();
    void requestScaleThatDoesNotAnswerIsSilent();
    void bytesThatNeverMakeAFrameAreSilent_data();
    void bytesThatNeverMakeAFrameAreSilent();
    void ethernetCommandGetsItsOwnAnswer_data();
    void ethernetCommandGetsItsOwnAnswer();
    void twoScalesSerialAndEthernet();
    void usbScaleAnswersAsItShows();
    void snapshotWithoutStart();
    void changeSignalOnlyOnChange();
    void clearingFlagIsAChange();
    void realSettingsUnderAPointLocale_data();
    void realSettingsUnderAPointLocale();
    void integerReply_data();
    void integerReply();
    void integerReplyOfAFormatScale();
    void queryAnsweredWhileMainThreadBusy_data();
    void queryAnsweredWhileMainThreadBusy();

private:
    TServicoBalancas &NewService();
    // Scale 1 on a serial link (ADevice, a link to the pseudo-terminal that an outage can
    // remove) or on the loopback TCP scale, tried again every second when lost: started,
    // showing 1250, and with its flag cleared by a client.
    bool StartLinkedScale(
        bool ASerial, const QString &ADevice, ScalePty &APty, const ScaleTcp &ATcp);
    // Settings of one serial scale on the given device, with the given extra general keys.
    void WriteSerialScaleSettings(const QString &ADevice, const QString &AGeneralKeys);

    std::unique_ptr<QTemporaryDir> FDir;
    QString FOldDir;
    quint16 FPort = 0;
    SaidaGravada FSaida;
    std::unique_ptr<TConfiguracoesDoArquivo> FFonte;
    std::unique_ptr<TNucleoServidor> FNucleo;
    TServidorProtocolo *FServidor = nullptr;
    TServicoBalancas *FServico = nullptr;
};

void TestService::init()
{
    FDir = std::make_unique<QTemporaryDir>();
    FOldDir = QDir::currentPath();
    QDir::setCurrent(FDir->path());
    FPort = FreePort();
    FSaida = SaidaGravada();
}

void TestService::cleanup()
{
    FServico = nullptr;
    FServidor = nullptr;
    FNucleo.reset();
    FFonte.reset();
    QDir::setCurrent(FOldDir);
    FDir.reset();
}

TServicoBalancas &TestService::NewService()
{
    FFonte = std::make_unique<TConfiguracoesDoArquivo>();
    FNucleo = std::make_unique<TNucleoServidor>(FSaida, *FFonte);
    FServidor = &FNucleo->ServidorProtocolo();
    FServico = &FNucleo->Servico();
    return *FServico;
}

bool TestService::StartLinkedScale(
    bool ASerial, const QString &ADevice, ScalePty &APty, const ScaleTcp &ATcp)
{
    if (!QFile::link(APty.DevicePath(), ADevice))
        return false;
    WriteSettings(
        QStringLiteral("[GERAL]\nPortaHost=%1\nTempoLeituraCom=100\nPassaZero=1\n"
                       "TempoReconexao=1\nTipoLeituraOrigem_BL1=%2\n"
                       "[frameConfiguracaoSocketBl1]\nIpOrigem=127.0.0.1\nPortaOrigem=%3\n")
            .arg(FPort)
            .arg(ASerial ? "S" : "E")
            .arg(ATcp.Port())
        + SerialSection("frameConfiguracaoSerialBL1", ADevice));
    TServicoBalancas &servico = NewService();
    servico.IniciaServidor();
    APty.Stream(FrameWeight1250);
    if (!WaitFor([&] { return servico.RespostaPeso(1) == "S1250"; }))
        return false;
    servico.LimpaPassouZero(1);
    return true;
}

void TestService::WriteSerialScaleSettings(const QString &ADevice, const QString &AGeneralKeys)
{
    WriteSettings(QStringLiteral("[GERAL]\nPortaHost=%1\nTipoLeituraOrigem_BL1=S\n").arg(FPort)
        + AGeneralKeys + SerialSection("frameConfiguracaoSerialBL1", ADevice));
}

void TestService::startReadsSerialScale()
{
    ScalePty scale;
    WriteSerialScaleSettings(scale.DevicePath(), "TempoLeituraCom=100\nPassaZero=1\n");
    TServicoBalancas &servico = NewService();
    servico.IniciaServidor();
    QVERIFY(servico.Iniciado());
    QCOMPARE(FSaida.Linhas,
        QStringList({ "Lease puerta " + scale.DevicePath(), "Servidor ::> Servidor em Listen!",
            "Servidor ::> Servidor Activado!" }));

    TInstantaneoBalanca antes = servico.Instantaneo(1);
    QCOMPARE(antes.Tipo, QChar(u'S'));
    QCOMPARE(antes.Dispositivo, scale.DevicePath());
    QCOMPARE(antes.PesoEstavel, QStringLiteral("0"));
    QVERIFY(!antes.EstavelEm.isValid());
    QCOMPARE(servico.RespostaPeso(1), QByteArray("S0"));

    scale.Stream(FrameWeight1250);
    QVERIFY(WaitFor([&] { return servico.Instantaneo(1).PesoEstavel == "1250"; }));
    const TInstantaneoBalanca depois = servico.Instantaneo(1);
    QCOMPARE(depois.Estado, TEstadoBalanca::Lendo);
    QVERIFY(depois.EstavelEm.isValid());
    QCOMPARE(depois.EstavelEm.timeSpec(), Qt::UTC);
    QCOMPARE(servico.RespostaPeso(1), QByteArray("S1250"));
    // Scale 2 has no source: the default reply.
    QCOMPARE(servico.RespostaPeso(2).size(), 50);
    QCOMPARE(servico.Instantaneo(2).Estado, TEstadoBalanca::Nenhum);
}

void TestService::stopEndsReadingAndServer()
{
    ScalePty scale;
    WriteSerialScaleSettings(scale.DevicePath(), "TempoLeituraCom=20\n");
    TServicoBalancas &servico = NewService();
    servico.IniciaServidor();
    FSaida.Linhas.clear();
    servico.ParaServidor();
    QVERIFY(!servico.Iniciado());
    QVERIFY(!FServidor->Ativo());
    QCOMPARE(FSaida.Linhas,
        QStringList(
            { "Suspendiendo puerta " + scale.DevicePath(), "Servidor ::> Servidor Desactivado!" }));
    QCOMPARE(servico.Instantaneo(1).Estado, TEstadoBalanca::Parado);
    // A second stop writes nothing.
    FSaida.Linhas.clear();
    servico.ParaServidor();
    QVERIFY(FSaida.Linhas.isEmpty());
}

void TestService::failingSourceIsReportedAndSilent_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("failureLine");
    QTest::addColumn<QString>("reason");
    QTest::newRow("serial device missing") << "S"
                                           << "Error al abrir la puerta /dev/no-such-scale"
                                           << "No such file or directory";
    QTest::newRow("ethernet refused") << "E"
                                      << "Error al conectar la puerta 127.0.0.1"
                                      << "Connection refused";
}

void TestService::failingSourceIsReportedAndSilent()
{
    QFETCH(QString, kind);
    QFETCH(QString, failureLine);
    QFETCH(QString, reason);
    // Without reconnection, as the service always was: the reader ends on the failure.
    WriteSettings(
        QStringLiteral("[GERAL]\nPortaHost=%1\nTempoLeituraCom=20\nTempoReconexao=0\n"
                       "TipoLeituraOrigem_BL1=%2\n"
                       "[frameConfiguracaoSocketBl1]\nIpOrigem=127.0.0.1\nPortaOrigem=%3\n")
            .arg(FPort)
            .arg(kind)
            .arg(FreePort())
        + SerialSection("frameConfiguracaoSerialBL1", "/dev/no-such-scale"));
    TServicoBalancas &servico = NewService();
    QSignalSpy mudancas(&servico, &TServicoBalancas::BalancaMudou);
    servico.IniciaServidor();
    QVERIFY(servico.Iniciado());
    QVERIFY2(WaitFor([&] { return servico.Instantaneo(1).Estado == TEstadoBalanca::Falhou; }),
        qPrintable(NomeEstado(servico.Instantaneo(1).Estado) + ": " + FSaida.Linhas.join('|')));
    QVERIFY(FSaida.Linhas.join('\n').contains(failureLine));
    // The system's reason follows the specified lines, on a line of its own.
    const qsizetype falha
        = FSaida.Linhas.indexOf(FSaida.Linhas.filter(failureLine.section(u' ', 0, 2)).constFirst());
    QVERIFY(falha + 1 < FSaida.Linhas.size());
    QVERIFY2(FSaida.Linhas.at(falha + 1).startsWith("Motivo: ")
            && FSaida.Linhas.at(falha + 1).contains(reason),
        qPrintable(FSaida.Linhas.join('|')));
    QCOMPARE(servico.RespostaPeso(1), QByteArray("S0"));
    QVERIFY(!mudancas.isEmpty());
    QCOMPARE(mudancas.last().at(0).toInt(), 1);
}

void TestService::lostLinkComesBack_data()
{
    QTest::addColumn<QString>("outage");
    QTest::newRow("serial device goes away and comes back") << "serial";
    QTest::newRow("ethernet scale stopped and started again") << "ethernet stop";
    QTest::newRow("ethernet link reset") << "ethernet reset";
}

// A lost link is reported once, the scale answers as a silent one meanwhile, and the right
// weight is back soon after the link: one line when the retries begin, one when it is back.
void TestService::lostLinkComesBack()
{
    QFETCH(QString, outage);
    const bool serial = outage.startsWith(QStringLiteral("serial"));
    // The serial scale is reached through a link that is pointed at a new pseudo-terminal,
    // as a USB adapter plugged in again comes back under the same name.
    const QString device = FDir->filePath(QStringLiteral("scale-tty"));
    auto pty = std::make_unique<ScalePty>();
    ScaleTcp tcp(FrameWeight1250);
    QVERIFY(StartLinkedScale(serial, device, *pty, tcp));
    TServicoBalancas &servico = *FServico;
    QCOMPARE(servico.RespostaPeso(1), QByteArray("N1250"));
    const QString fonte = serial ? device : QStringLiteral("127.0.0.1:%1").arg(tcp.Port());

    if (serial) {
        pty.reset();
        QFile::remove(device);
    } else if (outage == "ethernet stop") {
        tcp.Stop();
    } else {
        tcp.Reset();
    }
    QVERIFY(WaitFor([&] { return servico.Instantaneo(1).Estado == TEstadoBalanca::Reconectando; }));
    // Silent meanwhile: weight 0, and the flag as it was, since no zero was seen.
    QCOMPARE(servico.RespostaPeso(1), QByteArray("N0"));
    QVERIFY(FSaida.Linhas.contains("Reintentando la puerta " + fonte + " cada 1 s"));
    QCOMPARE(servico.Contadores(1).Falhas, quint64(1));

    if (serial) {
        pty = std::make_unique<ScalePty>();
        QVERIFY(QFile::link(pty->DevicePath(), device));
        pty->Stream(QByteArrayLiteral("002480\r002480\r002480\r002480\r"));
    } else if (outage == "ethernet stop") {
        QVERIFY(tcp.Restart());
    }
    QVERIFY(WaitFor([&] { return servico.RespostaPeso(1) == (serial ? "N2480" : "N1250"); }));
    QVERIFY(FSaida.Linhas.contains("Reconectada la puerta " + fonte));
    QCOMPARE(servico.Contadores(1).Reconexoes, quint64(1));
    QCOMPARE(servico.Instantaneo(1).Estado, TEstadoBalanca::Lendo);
    QCOMPARE(FSaida.Linhas.filter(QStringLiteral("Reintentando")).size(), 1);
}

// A stop ends a reader that waits for its next try at once.
void TestService::stopEndsWaitingRetry()
{
    WriteSerialScaleSettings("/dev/no-such-scale", "TempoLeituraCom=20\nTempoReconexao=60\n");
    TServicoBalancas &servico = NewService();
    servico.IniciaServidor();
    QVERIFY(WaitFor([&] { return servico.Instantaneo(1).Estado == TEstadoBalanca::Reconectando; }));
    const int threads = ThreadCount();
    QElapsedTimer tempo;
    tempo.start();
    servico.ParaServidor();
    QVERIFY(WaitFor([&] { return ThreadCount() < threads; }, 5000));
    QVERIFY2(tempo.elapsed() < 1000, qPrintable(QString::number(tempo.elapsed())));
}

void TestService::twoScalesSerialAndEthernet()
{
    ScalePty serial;
    ScaleTcp ethernet(QByteArrayLiteral("030520\r030520\r030520\r030520\r"));
    WriteSettings(
        QStringLiteral("[GERAL]\nPortaHost=%1\nTempoLeituraCom=100\nNBalanca=2\n"
                       "TipoLeituraOrigem_BL1=S\nTipoLeituraOrigem_BL2=E\n"
                       "[frameConfiguracaoSocketBl2]\nIpOrigem=127.0.0.1\nPortaOrigem=%2\n")
            .arg(FPort)
            .arg(ethernet.Port())
        + SerialSection("frameConfiguracaoSerialBL1", serial.DevicePath()));
    TServicoBalancas &servico = NewService();
    servico.IniciaServidor();
    serial.Stream(FrameWeight1250);
    QVERIFY(WaitFor(
        [&] { return servico.RespostaPeso(1) == "S1250" && servico.RespostaPeso(2) == "S30520"; }));
    const TInstantaneoBalanca dois = servico.Instantaneo(2);
    QCOMPARE(dois.Tipo, QChar(u'E'));
    QCOMPARE(dois.Host, QStringLiteral("127.0.0.1"));
    QCOMPARE(dois.PortaEthernet, int(ethernet.Port()));
    QCOMPARE(dois.Estado, TEstadoBalanca::Lendo);
    QCOMPARE(servico.NBalanca(), 2);
}

// A USB scale (a FIFO standing for its hidraw device, fed whole data reports) is read through
// the running service like a scale with a format: the reply and the scale object carry its
// weight, unit and source.
void TestService::usbScaleAnswersAsItShows()
{
    const QString device = FDir->filePath(QStringLiteral("hidraw0"));
    QCOMPARE(::mkfifo(QFile::encodeName(device).constData(), 0600), 0);
    const int hidraw = ::open(QFile::encodeName(device).constData(), O_RDWR | O_CLOEXEC);
    QVERIFY(hidraw >= 0);
    const auto fecha = qScopeGuard([hidraw] { ::close(hidraw); });
    WriteSettings(QStringLiteral("[GERAL]\nPortaHost=%1\nTempoLeituraCom=100\n"
                                 "TipoLeituraOrigem_BL1=U\n[frameConfiguracaoUsbBL1]\n"
                                 "Dispositivo=%2\n")
                      .arg(FPort)
                      .arg(device));
    TServicoBalancas &servico = NewService();
    servico.IniciaServidor();
    QVERIFY(FSaida.Linhas.contains("Lease puerta " + device));
    const QByteArray relatorio = QByteArray::fromHex("03040CFE1103");
    QVERIFY(WaitFor([&] {
        [[maybe_unused]] const auto escritos = ::write(hidraw, relatorio.constData(), 6);
        return servico.RespostaPeso(1).endsWith("7.85");
    }));

    const TInstantaneoBalanca um = servico.Instantaneo(1);
    QCOMPARE(um.Tipo, QChar(u'U'));
    QCOMPARE(um.Dispositivo, device);
    const QJsonObject objeto = ObjetoBalanca(um);
    QCOMPARE(objeto.value("format").toString(), QStringLiteral("hid"));
    QCOMPARE(objeto.value("display").toString(), QStringLiteral("7.85"));
    QCOMPARE(objeto.value("unit").toString(), QStringLiteral("lb"));
    QCOMPARE(
        objeto.value("source").toObject(), QJsonObject({ { "kind", "usb" }, { "port", device } }));
}

// The settings load alone builds the sources, so a scale is described before any start.
void TestService::snapshotWithoutStart()
{
    WriteSettings(
        QStringLiteral("[GERAL]\nTipoLeituraOrigem_BL1=E\n"
                       "[frameConfiguracaoSocketBl1]\nIpOrigem=10.1.2.3\nPortaOrigem=99999\n"));
    TServicoBalancas &servico = NewService();
    servico.CarregaConfiguracoes();
    const TInstantaneoBalanca um = servico.Instantaneo(1);
    QCOMPARE(um.Tipo, QChar(u'E'));
    QCOMPARE(um.Host, QStringLiteral("10.1.2.3"));
    QCOMPARE(um.PortaEthernet, 0);
    QCOMPARE(
        FSaida.Mensagens, QStringList({ "Asegúrese de que el IP del bascula está configurado" }));
    // A scale with a source answers as its object shows it, also before its first start.
    QVERIFY(um.PassouZero && um.PesoEstavel == "0");
    QCOMPARE(servico.RespostaPeso(1), QByteArray("S0"));
}

// Repeated stable steps with the same weight are no change; a new weight is one. (A reading
// interval of several frames, so that no cycle goes without data.)
void TestService::changeSignalOnlyOnChange()
{
    ScalePty scale;
    WriteSerialScaleSettings(scale.DevicePath(), "TempoLeituraCom=100\n");
    TServicoBalancas &servico = NewService();
    QSignalSpy pesos(&servico, &TServicoBalancas::NovoPeso);
    QSignalSpy mudancas(&servico, &TServicoBalancas::BalancaMudou);
    servico.IniciaServidor();
    scale.Stream(FrameWeight1250);
    const auto semMudarApos = [&](const QString &peso) {
        if (!WaitFor([&] { return servico.Instantaneo(1).PesoEstavel == peso; }))
            return false;
        mudancas.clear();
        const qsizetype passos = pesos.size();
        return WaitFor([&] { return pesos.size() >= passos + 5; }) && mudancas.isEmpty();
    };
    QVERIFY(semMudarApos(QStringLiteral("1250")));

    scale.Stream(QByteArrayLiteral("002480\r002480\r002480\r002480\r"));
    QVERIFY(WaitFor([&] { return !mudancas.isEmpty(); }));
    QVERIFY(semMudarApos(QStringLiteral("2480")));
}

void TestService::clearingFlagIsAChange()
{
    ScalePty scale;
    WriteSerialScaleSettings(scale.DevicePath(), "TempoLeituraCom=100\nPassaZero=1\n");
    TServicoBalancas &servico = NewService();
    servico.IniciaServidor();
    QVERIFY(servico.Instantaneo(1).PassouZero);
    QSignalSpy mudancas(&servico, &TServicoBalancas::BalancaMudou);
    servico.LimpaPassouZero(1);
    QCOMPARE(mudancas.size(), 1);
    QVERIFY(!servico.Instantaneo(1).PassouZero);
    QCOMPARE(servico.RespostaPeso(1), QByteArray("N0"));
    servico.LimpaPassouZero(1);
    QCOMPARE(mudancas.size(), 1);
}

void TestService::queryAnsweredWhileMainThreadBusy_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QByteArray>("reply");
    QTest::newRow("PSB1, scale read") << QByteArray("PSB1") << QByteArray("S1250");
    QTest::newRow("PSB2, no source") << QByteArray(
        "PSB2") << QByteArray("S000000000\r000000000\r000000000\r000000000\r000000000");
    QTest::newRow("CFGB") << QByteArray("CFGB") << QByteArray("1");
}

// The main thread runs no event while a client on another thread asks: the reply comes all
// the same, with its exact bytes, and the status lines follow once the main thread is back.
void TestService::queryAnsweredWhileMainThreadBusy()
{
    QFETCH(QByteArray, command);
    QFETCH(QByteArray, reply);
    ScalePty scale;
    WriteSerialScaleSettings(scale.DevicePath(), "TempoLeituraCom=100\n");
    TServicoBalancas &servico = NewService();
    FServidor->SetMostraComandos(true);
    servico.IniciaServidor();
    scale.Stream(FrameWeight1250);
    QVERIFY(WaitFor([&] { return servico.RespostaPeso(1) == "S1250"; }));
    FSaida.Linhas.clear();

    QByteArray received;
    std::thread client(
        [&, port = FPort] { received = AskWithoutEventLoop(port, command, reply.size()); });
    client.join();
    QCOMPARE(received, reply);
    QVERIFY(WaitFor([&] { return FSaida.Linhas.size() >= 2; }));
    QCOMPARE(FSaida.Linhas.mid(0, 2),
        QStringList({ "Servidor ::> Varnock Conectado => 127.0.0.1",
            "Cmd => " + QString::fromLatin1(command) }));
}

void TestService::outageNeverSetsTheFlag_data()
{
    QTest::addColumn<QString>("outage");
    QTest::addColumn<TEstadoBalanca>("during");
    QTest::newRow("serial device removed and back")
        << "serial gone" << TEstadoBalanca::Reconectando;
    QTest::newRow("serial silent") << "serial silent" << TEstadoBalanca::Silencioso;
    QTest::newRow("ethernet peer closed") << "ethernet closed" << TEstadoBalanca::Reconectando;
    QTest::newRow("ethernet silent past the cap")
        << "ethernet silent" << TEstadoBalanca::Silencioso;
}

// The flag says that the scale showed a zero: no outage, silent cycle or reading the server
// makes up may set it. The load stays on through the outage; only a real zero sets the flag.
// Meanwhile the weight is 0 with no stable time, and a silent scale is announced.
void TestService::outageNeverSetsTheFlag()
{
    QFETCH(QString, outage);
    QFETCH(TEstadoBalanca, during);
    const bool serial = outage.startsWith(QStringLiteral("serial"));
    const QString device = FDir->filePath(QStringLiteral("scale-tty"));
    auto pty = std::make_unique<ScalePty>();
    ScaleTcp tcp(FrameWeight1250);
    QVERIFY(StartLinkedScale(serial, device, *pty, tcp));
    TServicoBalancas &servico = *FServico;
    const QString fonte = serial ? device : QStringLiteral("127.0.0.1:%1").arg(tcp.Port());

    QByteArrayList respostas;
    const auto resposta = [&] {
        const QByteArray r = servico.RespostaPeso(1);
        if (respostas.isEmpty() || respostas.constLast() != r)
            respostas << r;
        return r;
    };
    if (outage == "serial gone") {
        pty.reset();
        QFile::remove(device);
    } else if (outage == "serial silent") {
        pty->StopStreaming();
    } else if (outage == "ethernet closed") {
        tcp.Stop();
    } else {
        tcp.SetFrame(QByteArray());
    }
    QVERIFY(WaitFor([&] {
        resposta();
        return servico.Instantaneo(1).Estado == during && resposta() == "N0";
    }));
    QVERIFY(!servico.Instantaneo(1).EstavelEm.isValid());
    QVERIFY(servico.Instantaneo(1).AlteradoEm.isValid());
    if (during == TEstadoBalanca::Silencioso)
        QCOMPARE(FSaida.Linhas.count("Sin datos de la puerta " + fonte), 1);

    // The load is still on when the scale speaks again.
    if (outage == "serial gone") {
        pty = std::make_unique<ScalePty>();
        QVERIFY(QFile::link(pty->DevicePath(), device));
        pty->Stream(FrameWeight1250);
    } else if (outage == "serial silent") {
        pty->Stream(FrameWeight1250);
    } else if (outage == "ethernet closed") {
        QVERIFY(tcp.Restart());
    } else {
        tcp.SetFrame(FrameWeight1250);
    }
    QVERIFY(WaitFor([&] { return resposta() == "N1250"; }));
    QVERIFY(servico.Instantaneo(1).EstavelEm.isValid());
    if (during == TEstadoBalanca::Silencioso)
        QCOMPARE(FSaida.Linhas.count("Datos de nuevo de la puerta " + fonte), 1);
    for (const QByteArray &r : std::as_const(respostas))
        QVERIFY2(r.startsWith('N'), r.constData());

    // A real zero still sets it.
    const QByteArray zero("000000\r000000\r000000\r000000\r");
    if (serial)
        pty->Stream(zero);
    else
        tcp.SetFrame(zero);
    QVERIFY(WaitFor([&] { return servico.RespostaPeso(1) == "S0"; }));
}

// Tries to open a lost link keep their pace however long the outage: a link that is back is
// in use about one retry period later, not after a pause that grew during the outage.
void TestService::linkBackAfterLongOutageWithinOneRetry()
{
    ScaleTcp tcp(FrameWeight1250);
    WriteSettings(
        QStringLiteral("[GERAL]\nPortaHost=%1\nTempoLeituraCom=100\nTempoReconexao=1\n"
                       "TipoLeituraOrigem_BL1=E\n"
                       "[frameConfiguracaoSocketBl1]\nIpOrigem=127.0.0.1\nPortaOrigem=%2\n")
            .arg(FPort)
            .arg(tcp.Port()));
    TServicoBalancas &servico = NewService();
    servico.IniciaServidor();
    QVERIFY(WaitFor([&] { return servico.RespostaPeso(1) == "S1250"; }));
    tcp.Stop();
    QVERIFY(WaitFor([&] { return servico.Instantaneo(1).Estado == TEstadoBalanca::Reconectando; }));
    // Long enough for a doubling pause to have grown to 8 s.
    QTest::qWait(8000);
    QVERIFY(tcp.Restart());
    QElapsedTimer back;
    back.start();
    QVERIFY(WaitFor([&] { return servico.Instantaneo(1).Estado == TEstadoBalanca::Lendo; }));
    QVERIFY2(back.elapsed() < 4000, qPrintable(QString::number(back.elapsed())));
}

void TestService::failedRestartKeepsReading_data()
{
    QTest::addColumn<QString>("badKey");
    QTest::addColumn<QString>("message");
    QTest::newRow("reading interval not a number")
        << "TempoLeituraCom=abc"
        << "Error de inicialización del Servidor 'abc' is not a valid "
           "integer value";
    QTest::newRow("invalid weight pattern")
        << "ExpRegular=\\d("
        << "Error de inicialización del Servidor ExpRegular: '\\d(' is not "
           "a valid weight pattern";
}

// A start from the tray while started checks the new settings before it ends the running
// readers: when it fails, the scales go on being read and answered.
void TestService::failedRestartKeepsReading()
{
    QFETCH(QString, badKey);
    QFETCH(QString, message);
    ScalePty scale;
    WriteSerialScaleSettings(scale.DevicePath(), "TempoLeituraCom=100\n");
    TServicoBalancas &servico = NewService();
    servico.IniciaServidor();
    scale.Stream(FrameWeight1250);
    QVERIFY(WaitFor([&] { return servico.RespostaPeso(1) == "S1250"; }));

    WriteSerialScaleSettings(scale.DevicePath(), badKey + "\n");
    FSaida.Linhas.clear();
    servico.IniciaServidor();
    QCOMPARE(FSaida.Linhas, QStringList({ "Error de inicialización del Servidor " }));
    QCOMPARE(FSaida.Mensagens.size(), 1);
    QVERIFY2(FSaida.Mensagens.constFirst().startsWith(message),
        qPrintable(FSaida.Mensagens.constFirst()));
    QVERIFY(FServidor->Ativo());
    scale.Stream(QByteArrayLiteral("002480\r002480\r002480\r002480\r"));
    QVERIFY(WaitFor([&] { return servico.RespostaPeso(1) == "S2480"; }));
    QCOMPARE(servico.Instantaneo(1).Estado, TEstadoBalanca::Lendo);
}

void TestService::unreadableSettingsFileIsReported_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");
    QByteArray random(4096, 0);
    for (int i = 0; i < random.size(); ++i)
        random[i] = char((i * 7919 + 13) % 251);
    QTest::newRow("random bytes") << random << "no contiene ninguna sección conocida";
    QTest::newRow("NUL bytes") << QByteArray(2048, '\0') << "no contiene ninguna sección conocida";
    QTest::newRow("a folder") << QByteArray() << "es una carpeta";
    QTest::newRow("settings amid garbage")
        << QByteArray("\x01\x02\n[GERAL]\nPortaHost=9292\n") << QString();
    QTest::newRow("empty file") << QByteArray("") << QString();
}

// A settings file that is there but holds no settings starts with the defaults, says so in
// one status line, and is left as it is.
void TestService::unreadableSettingsFileIsReported()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    const QString arquivo = FDir->filePath(QStringLiteral("ConfigSerial.ini"));
    if (reason == "es una carpeta") {
        QVERIFY(QDir(FDir->path()).mkdir(QStringLiteral("ConfigSerial.ini")));
    } else {
        QFile file(arquivo);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    TServicoBalancas &servico = NewService();
    servico.CarregaConfiguracoes();
    const QStringList avisos = FSaida.Linhas.filter(QStringLiteral("No se pudo leer"));
    if (reason.isEmpty()) {
        QVERIFY(avisos.isEmpty());
        return;
    }
    QCOMPARE(avisos,
        QStringList({ QStringLiteral("No se pudo leer ConfigSerial.ini como configuración (%1): "
                                     "se usan los valores predeterminados")
                          .arg(reason) }));
    QCOMPARE(servico.Valores().Geral.PortaHost, TValoresConfigSerial().Geral.PortaHost);
    if (reason != "es una carpeta") {
        QFile file(arquivo);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), bytes);
    }
}

void TestService::formatScaleAnswersAsItShows_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<bool>("ethernet");
    QTest::addColumn<QStringList>("load");
    QTest::addColumn<QString>("display");
    QTest::addColumn<QJsonValue>("grossNet");
    QTest::addColumn<QJsonValue>("tare");
    const QStringList load { "--weight", "1250", "--decimals", "2" };
    const QJsonValue none(QJsonValue::Null);
    const QJsonValue gross(QStringLiteral("gross"));
    QTest::newRow("toledo, serial")
        << "toledo" << false << load << "12.50" << gross << QJsonValue(0.0);
    QTest::newRow("sics, serial, asked") << "sics" << false << load << "12.50" << none << none;
    QTest::newRow("sma, ethernet, asked") << "sma" << true << load << "12.50" << gross << none;
    QTest::newRow("nci, ethernet, asked") << "nci" << true << load << "12.50" << gross << none;
    QTest::newRow("ascii, serial") << "ascii" << false << load << "12.50" << gross << none;
    QTest::newRow("toledo, ethernet, negative net with tare")
        << "toledo" << true
        << QStringList { "--weight", "1000", "--tare", "1035", "--decimals", "2" } << "-0.35"
        << QJsonValue(QStringLiteral("net")) << QJsonValue(10.35);
}

// A scale in a built-in format, simulated on a real pseudo-terminal or TCP link, is read
// through the running service: the legacy reply and the scale object carry the weight as the
// scale shows it, with its sign, decimals, unit and gross or net.
void TestService::formatScaleAnswersAsItShows()
{
    QFETCH(QString, format);
    QFETCH(bool, ethernet);
    QFETCH(QStringList, load);
    QFETCH(QString, display);
    QFETCH(QJsonValue, grossNet);
    QFETCH(QJsonValue, tare);
    QProcess simulator;
    QStringList args { "--format", format, "--fps", "20" };
    if (ethernet)
        args << "--tcp-port"
             << "0";
    simulator.start(QStringLiteral(KV_SCALE_SIMULATOR), args + load);
    QVERIFY(simulator.waitForReadyRead(15000));
    const QString endpoint = QString::fromLocal8Bit(simulator.readLine()).trimmed();
    WriteSettings(
        QStringLiteral("[GERAL]\nPortaHost=%1\nTempoLeituraCom=100\nPassaZero=1\n"
                       "TipoLeituraOrigem_BL1=%2\nFormato_BL1=%3\n"
                       "[frameConfiguracaoSocketBl1]\nIpOrigem=127.0.0.1\nPortaOrigem=%4\n")
            .arg(FPort)
            .arg(ethernet ? "E" : "S", format, endpoint)
        + SerialSection("frameConfiguracaoSerialBL1", endpoint));
    TServicoBalancas &servico = NewService();
    servico.IniciaServidor();
    QVERIFY2(WaitFor([&] { return servico.RespostaPeso(1) == "S" + display.toLatin1(); }),
        servico.RespostaPeso(1).constData());
    servico.LimpaPassouZero(1);
    // The gross weight is no zero: the flag stays cleared through further stable steps.
    const quint64 passos = servico.Contadores(1).PassosEstaveis;
    QVERIFY(WaitFor([&] { return servico.Contadores(1).PassosEstaveis > passos + 2; }));
    QCOMPARE(servico.RespostaPeso(1), "N" + display.toLatin1());

    const QJsonObject objeto = ObjetoBalanca(servico.Instantaneo(1));
    QCOMPARE(objeto.value("format").toString(), format);
    QCOMPARE(objeto.value("display").toString(), display);
    QCOMPARE(objeto.value("weight").toDouble(), display.toDouble());
    QCOMPARE(objeto.value("unit").toString(), QStringLiteral("kg"));
    QCOMPARE(objeto.value("grossNet"), grossNet);
    QCOMPARE(objeto.value("tare"), tare);
    QCOMPARE(objeto.value("live").toObject().value("display").toString(), display);
    QCOMPARE(objeto.value("live").toObject().value("motion").toBool(), false);
    QVERIFY(!objeto.value("stableAt").isNull());
    simulator.kill();
    simulator.waitForFinished();
}

void TestService::formatFramesWithoutStableStep_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<bool>("motion");
    QTest::addColumn<QString>("range");
    QTest::newRow("in motion") << QByteArray("US,GS,+0012.50kg\r\n") << true << "ok";
    QTest::newRow("over capacity") << QByteArray("OL,GS,        ,kg\r\n") << false << "over";
}

// A frame the scale marks in motion or out of range makes no stable step: the last stable
// weight stays, and the live reading follows the frame.
void TestService::formatFramesWithoutStableStep()
{
    QFETCH(QByteArray, frame);
    QFETCH(bool, motion);
    QFETCH(QString, range);
    ScalePty scale;
    WriteSerialScaleSettings(scale.DevicePath(), "TempoLeituraCom=100\nFormato_BL1=ascii\n");
    TServicoBalancas &servico = NewService();
    servico.IniciaServidor();
    scale.Stream("ST,GS,+0002.00kg\r\n");
    QVERIFY(WaitFor([&] { return servico.RespostaPeso(1) == "S2.00"; }));
    scale.Stream(frame);
    QVERIFY(WaitFor([&] {
        const std::optional<TLeituraBalanca> viva = servico.Instantaneo(1).LeituraViva;
        return viva && viva->Movimento == motion
            && (viva->Faixa != TFaixa::Normal) == (range != "ok");
    }));
    const quint64 passos = servico.Contadores(1).PassosEstaveis;
    QTest::qWait(500);
    QCOMPARE(servico.Contadores(1).PassosEstaveis, passos);
    QCOMPARE(servico.RespostaPeso(1), QByteArray("S2.00"));
    const QJsonObject viva = ObjetoBalanca(servico.Instantaneo(1)).value("live").toObject();
    QCOMPARE(viva.value("motion").toBool(), motion);
    QCOMPARE(viva.value("range").toString(), range);
}

// A Toledo scale at power-up sends frames with its not-ready bit set: the live reading says the
// scale is not ready, and the zero it shows is not taken as its weight.
void TestService::formatScaleNotReadyAtPowerUp()
{
    ScalePty scale;
    WriteSerialScaleSettings(scale.DevicePath(), "TempoLeituraCom=100\nFormato_BL1=toledo\n");
    TServicoBalancas &servico = NewService();
    servico.IniciaServidor();
    // STX, status words A (two decimals), B (kg, and the power-up bit) and C, weight, tare, CR.
    scale.Stream(QByteArray("\x02") + ",0 000200000000\r");
    QVERIFY(WaitFor([&] { return servico.RespostaPeso(1) == "S2.00"; }));
    QCOMPARE(ObjetoBalanca(servico.Instantaneo(1)).value("live")["ready"], QJsonValue(true));
    scale.Stream(QByteArray("\x02") + ",p 000000000000\r");
    QVERIFY(WaitFor([&] {
        const std::optional<TLeituraBalanca> viva = servico.Instantaneo(1).LeituraViva;
        return viva && viva->NaoPronta;
    }));
    const QJsonObject objeto = ObjetoBalanca(servico.Instantaneo(1));
    QCOMPARE(objeto.value("live")["ready"], QJsonValue(false));
    QCOMPARE(objeto.value("live")["display"].toString(), "0.00");
    QCOMPARE(objeto.value("display").toString(), "2.00");
    QCOMPARE(servico.RespostaPeso(1), QByteArray("S2.00"));
}

void TestService::commandRefusalText_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QString>("reason");
    QTest::newRow("nci unrecognised, LF ? CR ETX")
        << "nci" << QByteArray("?\r") << "the scale refused the command: ?";
    QTest::newRow("nci unrecognised, CR ? LF")
        << "nci" << QByteArray("\r?") << "the scale refused the command: ?";
    QTest::newRow("nci not at zero after the command")
        << "nci" << QByteArray("10\r") << "the scale refused the command: 10";
    QTest::newRow("sics not now") << "sics" << QByteArray("Z I\r")
                                  << "the scale refused the command: Z I";
}

// The reason a refused command gives is the scale's reply as text, without its line ends.
void TestService::commandRefusalText()
{
    QFETCH(QString, format);
    QFETCH(QByteArray, frame);
    QFETCH(QString, reason);
    TEsperaComando espera;
    std::optional<TConclusaoComando> conclusao;
    espera.Inicia(std::shared_ptr<const TFormatoBalanca>(CriaFormatoBalanca(format)),
        TComandoBalanca::Zero, [&](const TConclusaoComando &c) { conclusao = c; });
    espera.Quadros({ frame });
    QVERIFY(conclusao);
    QCOMPARE(conclusao->Resultado, TResultadoComando::Recusado);
    QCOMPARE(conclusao->Motivo, reason);
}

// A scale that answers only when asked and never answers is silent: weight 0, the flag as it
// was, and its state says so.
void TestService::requestScaleThatDoesNotAnswerIsSilent()
{
    ScalePty scale;
    WriteSerialScaleSettings(
        scale.DevicePath(), "TempoLeituraCom=50\nFormato_BL1=sics\nPassaZero=1\n");
    TServicoBalancas &servico = NewService();
    servico.IniciaServidor();
    servico.LimpaPassouZero(1);
    QVERIFY(WaitFor(
        [&] { return servico.Instantaneo(1).Estado == TEstadoBalanca::Silencioso; }, 20000));
    QCOMPARE(servico.RespostaPeso(1), QByteArray("N0"));
    QVERIFY(!servico.Instantaneo(1).EstavelEm.isValid());
}

void TestService::bytesThatNeverMakeAFrameAreSilent_data()
{
    QTest::addColumn<bool>("ethernet");
    QTest::newRow("serial") << false;
    QTest::newRow("ethernet") << true;
}

// Bytes that the format never cuts into a frame bring nothing to read, on either link: the
// scale is silent, weight 0 with no stable time, the flag as it was.
void TestService::bytesThatNeverMakeAFrameAreSilent()
{
    QFETCH(bool, ethernet);
    ScalePty pty;
    ScaleTcp tcp(ToledoFrame);
    WriteSettings(
        QStringLiteral("[GERAL]\nPortaHost=%1\nTempoLeituraCom=100\nPassaZero=1\n"
                       "Formato_BL1=toledo\nTipoLeituraOrigem_BL1=%2\n"
                       "[frameConfiguracaoSocketBl1]\nIpOrigem=127.0.0.1\nPortaOrigem=%3\n")
            .arg(FPort)
            .arg(ethernet ? "E" : "S")
            .arg(tcp.Port())
        + SerialSection("frameConfiguracaoSerialBL1", pty.DevicePath()));
    TServicoBalancas &servico = NewService();
    servico.IniciaServidor();
    pty.Stream(ToledoFrame);
    QVERIFY(WaitFor([&] { return servico.RespostaPeso(1) == "S12.50"; }));
    servico.LimpaPassouZero(1);

    const QByteArray garbage("0123456789 no start of a frame\r\n");
    if (ethernet)
        tcp.SetFrame(garbage);
    else
        pty.Stream(garbage);
    QVERIFY2(WaitFor([&] {
        return servico.Instantaneo(1).Estado == TEstadoBalanca::Silencioso
            && servico.RespostaPeso(1) == "N0";
    }),
        qPrintable(NomeEstado(servico.Instantaneo(1).Estado) + ' ' + servico.RespostaPeso(1)));
    QVERIFY(!servico.Instantaneo(1).EstavelEm.isValid());
}

void TestService::ethernetCommandGetsItsOwnAnswer_data()
{
    QTest::addColumn<int>("interval");
    QTest::addColumn<int>("requestDelay");
    QTest::newRow("read every 300 ms") << 300 << 0;
    QTest::newRow("read every 1000 ms") << 1000 << 0;
    QTest::newRow("read every 2500 ms") << 2500 << 0;
    // The reader waits in a receive when the command comes.
    QTest::newRow("read without a pause, weights 1200 ms late") << 0 << 1200;
}

// A command to a scale on an Ethernet link is answered by that scale's own reply, soon after
// the scale gives it, whatever the reading interval: never by the reply to the previous
// command, which would say "confirmed" for a refusal and the other way round.
void TestService::ethernetCommandGetsItsOwnAnswer()
{
    QFETCH(int, interval);
    QFETCH(int, requestDelay);
    SicsTcpScale scale(requestDelay);
    WriteSettings(QStringLiteral("[GERAL]\nPortaHost=%1\nTempoLeituraCom=%2\n"
                                 "TipoLeituraOrigem_BL1=E\nFormato_BL1=sics\nComandosBalanca=1\n"
                                 "[frameConfiguracaoSocketBl1]\nIpOrigem=127.0.0.1\n"
                                 "PortaOrigem=%3\n")
                      .arg(FPort)
                      .arg(interval)
                      .arg(scale.Port()));
    TServicoBalancas &servico = NewService();
    servico.IniciaServidor();
    QVERIFY(WaitFor([&] { return servico.Contadores(1).PassosEstaveis > 0; }));
    for (int comando = 0; comando < 4; ++comando) {
        std::optional<TConclusaoComando> resposta;
        QElapsedTimer tempo;
        tempo.start();
        const std::optional<TConclusaoComando> imediata
            = servico.ComandaBalanca(1, TComandoBalanca::Zero,
                [&](const TConclusaoComando &AConclusao) { resposta = AConclusao; });
        QVERIFY2(!imediata, imediata ? qPrintable(imediata->Motivo) : "");
        QVERIFY(WaitFor([&] { return resposta.has_value(); }, 5000));
        const TResultadoComando esperado
            = comando % 2 == 0 ? TResultadoComando::Confirmado : TResultadoComando::Recusado;
        QVERIFY2(resposta->Resultado == esperado,
            qPrintable(QStringLiteral("command %1: %2 %3")
                           .arg(comando)
                           .arg(NomeResultadoComando(resposta->Resultado), resposta->Motivo)));
        // The scale answers in 50 ms; a wait for the next reading would take the interval.
        QVERIFY2(tempo.elapsed() < 900, qPrintable(QString::number(tempo.elapsed())));
    }
}

void TestService::realSettingsUnderAPointLocale_data()
{
    QTest::addColumn<QString>("geral");
    QTest::addColumn<double>("tolerance");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("tolerance written with a decimal comma") << "UtilizaTolerancia=2,5\n"
                                                            << 2.5 << QStringList();
    QTest::newRow("tolerance with a decimal point") << "UtilizaTolerancia=2.5\n"
                                                    << 2.5 << QStringList();
    QTest::newRow("tolerance in words")
        << "UtilizaTolerancia=dos\n"
        << 0.0
        << QStringList { "No se pudo leer UtilizaTolerancia=dos de ConfigSerial.ini como número: "
                         "se usa 0" };
    QTest::newRow("tolerance with a group separator and a start position with decimals")
        << "UtilizaTolerancia=1.234,5\nPosicaoInicial_BL2=2,5\n"
        << 0.0
        << QStringList {
               "No se pudo leer UtilizaTolerancia=1.234,5 de ConfigSerial.ini como número: se "
               "usa 0",
               "No se pudo leer PosicaoInicial_BL2=2,5 de ConfigSerial.ini como número: se usa 1"
           };
}

// Without a window, under the service manager's point locale: a real setting written with
// either decimal separator is read, and a stored number that does not read is named in a status
// line with the value used instead.
void TestService::realSettingsUnderAPointLocale()
{
    QFETCH(QString, geral);
    QFETCH(double, tolerance);
    QFETCH(QStringList, lines);
    QLocale::setDefault(QLocale::c());
    const auto restore = qScopeGuard([] { QLocale::setDefault(QLocale::system()); });
    WriteSettings(QStringLiteral("[GERAL]\n") + geral);
    TServicoBalancas &servico = NewService();
    servico.CarregaConfiguracoes();
    QCOMPARE(servico.Valores().Geral.UtilizaTolerancia, tolerance);
    QCOMPARE(FSaida.Linhas, lines);
}

void TestService::integerReply_data()
{
    QTest::addColumn<QString>("weight");
    QTest::addColumn<QByteArray>("reply");
    QTest::newRow("no decimals") << "1250" << QByteArray("N1250");
    QTest::newRow("one decimal") << "12.5" << QByteArray("N125");
    QTest::newRow("two decimals") << "12.50" << QByteArray("N1250");
    QTest::newRow("three decimals") << "12.500" << QByteArray("N12500");
    QTest::newRow("four decimals") << "1.2345" << QByteArray("N12345");
    QTest::newRow("five decimals") << "0.00125" << QByteArray("N125");
    QTest::newRow("below one") << "0.750" << QByteArray("N750");
    QTest::newRow("negative") << "-0.02" << QByteArray("N-2");
    QTest::newRow("negative with a whole part") << "-12.50" << QByteArray("N-1250");
    QTest::newRow("zero with decimals") << "0.000" << QByteArray("N0");
    QTest::newRow("negative zero") << "-0.00" << QByteArray("N0");
    QTest::newRow("zero") << "0" << QByteArray("N0");
}

// The integer reply is the weight's text without its decimal point: a whole number of the
// scale's smallest display step, with its sign and no leading zeros. Off, the text is sent as
// it is; a scale without a source still gets the default reply.
void TestService::integerReply()
{
    QFETCH(QString, weight);
    QFETCH(QByteArray, reply);
    QCOMPARE(RespostaPeso(true, false, weight, true), reply);
    QCOMPARE(RespostaPeso(true, false, weight, false), "N" + weight.toLatin1());
    QCOMPARE(RespostaPeso(false, false, weight, true).size(), 50);
}

// A format scale set to the integer reply answers "PSB1" with the weight in display steps, and
// its object's reply says the same; the displayed weight keeps its decimals.
void TestService::integerReplyOfAFormatScale()
{
    ScalePty scale;
    WriteSerialScaleSettings(
        scale.DevicePath(), "TempoLeituraCom=100\nFormato_BL1=ascii\nRespostaInteira_BL1=1\n");
    TServicoBalancas &servico = NewService();
    servico.IniciaServidor();
    scale.Stream("ST,GS,+0012.500kg\r\n");
    QVERIFY2(WaitFor([&] { return servico.RespostaPeso(1) == "S12500"; }),
        servico.RespostaPeso(1).constData());
    const QJsonObject objeto = ObjetoBalanca(servico.Instantaneo(1));
    QCOMPARE(objeto.value("reply").toString(), QStringLiteral("S12500"));
    QCOMPARE(objeto.value("display").toString(), QStringLiteral("12.500"));
    scale.Stream("ST,NT,-0000.020kg\r\n");
    QVERIFY2(WaitFor([&] { return servico.RespostaPeso(1) == "S-20"; }),
        servico.RespostaPeso(1).constData());
}

QTEST_GUILESS_MAIN(TestService)
#include "tst_service.moc"
