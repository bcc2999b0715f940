#include "ScaleTestSupport.h"
#include "TConfiguracoesDoArquivo.h"
#include "TNucleoServidor.h"
#include "TServicoBalancas.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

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
    void twoScalesSerialAndEthernet();
    void snapshotWithoutStart();
    void changeSignalOnlyOnChange();
    void clearingFlagIsAChange();

private:
    TServicoBalancas &NewService();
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
    QCOMPARE(antes.Porta, scale.DevicePath());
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
    QTest::newRow("serial device missing") << "S"
                                           << "Error al abrir la puerta /dev/no-such-scale";
    QTest::newRow("ethernet refused") << "E"
                                      << "Error al conectar la puerta 127.0.0.1";
}

void TestService::failingSourceIsReportedAndSilent()
{
    QFETCH(QString, kind);
    QFETCH(QString, failureLine);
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
    QVERIFY(WaitFor([&] { return servico.Instantaneo(1).Estado == TEstadoBalanca::Falhou; }));
    QVERIFY(FSaida.Linhas.join('\n').contains(failureLine));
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
    QVERIFY(QFile::link(pty->DevicePath(), device));
    WriteSettings(
        QStringLiteral("[GERAL]\nPortaHost=%1\nTempoLeituraCom=100\nPassaZero=1\n"
                       "TempoReconexao=1\nTipoLeituraOrigem_BL1=%2\n"
                       "[frameConfiguracaoSocketBl1]\nIpOrigem=127.0.0.1\nPortaOrigem=%3\n")
            .arg(FPort)
            .arg(serial ? "S" : "E")
            .arg(tcp.Port())
        + SerialSection("frameConfiguracaoSerialBL1", device));
    TServicoBalancas &servico = NewService();
    servico.IniciaServidor();
    pty->Stream(FrameWeight1250);
    QVERIFY(WaitFor([&] { return servico.RespostaPeso(1) == "S1250"; }));
    servico.LimpaPassouZero(1);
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
    // Silent meanwhile: weight 0, and the flag set as a silent scale's is.
    QCOMPARE(servico.RespostaPeso(1), QByteArray("S0"));
    QVERIFY(FSaida.Linhas.contains("Reintentando la puerta " + fonte + " cada 1 s"));
    QCOMPARE(servico.Contadores(1).Falhas, quint64(1));

    if (serial) {
        pty = std::make_unique<ScalePty>();
        QVERIFY(QFile::link(pty->DevicePath(), device));
        pty->Stream(QByteArrayLiteral("002480\r002480\r002480\r002480\r"));
    } else if (outage == "ethernet stop") {
        QVERIFY(tcp.Restart());
    }
    QVERIFY(WaitFor([&] { return servico.RespostaPeso(1).endsWith(serial ? "2480" : "1250"); }));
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

QTEST_GUILESS_MAIN(TestService)
#include "tst_service.moc"
