#include "TAssinaturaRegistros.h"
#include "TBancoPesagens.h"
#include "TRegistroPesagens.h"
#include "ThreadState.h"
#include "WebFixture.h"
#include "WebTestSupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QWebSocket>
#include <cerrno>
#include <list>
#include <memory>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
constexpr bool SobAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool SobAddressSanitizer = true;
#else
constexpr bool SobAddressSanitizer = false;
#endif
#else
constexpr bool SobAddressSanitizer = false;
#endif

namespace
{

const QByteArray FrameWeight2480 = QByteArrayLiteral("002480\r002480\r002480\r002480\r");
// Toledo frames of 12.50 kg gross: stable, and in motion at 13.00 kg.
const QByteArray ToledoStable = QByteArrayLiteral("\x02"
                                                  "400001250000000\r");
const QByteArray ToledoMoving = QByteArrayLiteral("\x02"
                                                  "480001300000000\r");
using Campos = QList<QPair<QByteArray, QByteArray>>;

// A WebSocket client of the stream that keeps every message it receives, parsed.
class ClienteFluxo
{
public:
    explicit ClienteFluxo(
        quint16 APorta, const QByteArray &AConsulta = {}, const QByteArray &AOrigem = {})
    {
        QObject::connect(&FSocket, &QWebSocket::textMessageReceived, [this](const QString &m) {
            Mensagens << QJsonDocument::fromJson(m.toUtf8()).object();
        });
        QNetworkRequest pedido(QUrl(QStringLiteral("ws://127.0.0.1:%1/api/v1/stream%2")
                                        .arg(APorta)
                                        .arg(QString::fromLatin1(AConsulta))));
        if (!AOrigem.isEmpty())
            pedido.setRawHeader("Origin", AOrigem);
        FSocket.open(pedido);
    }
    bool Conectado()
    {
        return WaitFor([this] { return !Mensagens.isEmpty(); });
    }
    // Waits for a "scale" message for which ACondicao holds.
    bool Espera(const std::function<bool(const QJsonObject &)> &ACondicao)
    {
        return WaitFor([&] {
            for (const QJsonObject &m : Mensagens)
                if (m.value("type") == "scale" && ACondicao(m))
                    return true;
            return false;
        });
    }
    QWebSocket FSocket;
    QList<QJsonObject> Mensagens;
};

// A stream client on a plain socket with a small receive buffer: it sends the WebSocket
// request and then does only what a test makes it do. -1 when it could not connect.
int FluxoCru(quint16 APorta, const char *AOrigem = "127.0.0.1")
{
    const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int buffer = 1024;
    setsockopt(s, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    sockaddr_in endereco {};
    endereco.sin_family = AF_INET;
    inet_pton(AF_INET, AOrigem, &endereco.sin_addr);
    bind(s, reinterpret_cast<sockaddr *>(&endereco), sizeof endereco);
    endereco.sin_port = htons(APorta);
    endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const QByteArray aperto
        = "GET /api/v1/stream HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n"
          "Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
          "Sec-WebSocket-Version: 13\r\n\r\n";
    if (::connect(s, reinterpret_cast<sockaddr *>(&endereco), sizeof endereco) != 0
        || ::write(s, aperto.constData(), aperto.size()) != aperto.size()) {
        close(s);
        return -1;
    }
    return s;
}

// Resident memory of this process (the server runs in it) in KiB.
qint64 MemoriaResidenteKiB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    return statm.readAll().split(' ').value(1).toLongLong() * sysconf(_SC_PAGESIZE) / 1024;
}

// The value of one series of the metrics text, -1 when absent.
double Metrica(const QByteArray &ATexto, const QString &ASerie)
{
    for (const QByteArray &linha : ATexto.split('\n'))
        if (linha.startsWith(ASerie.toUtf8() + ' '))
            return linha.mid(ASerie.size() + 1).toDouble();
    return -1;
}

// Stores AQuantidade registered weighings of scale 1, chained and signed with the key file the
// server itself takes, in the weighing file of the current directory.
void GravaPesagens(int AQuantidade)
{
    const QString arquivo = QStringLiteral("pesagens.sqlite");
    TBancoPesagens banco(arquivo, TBancoPesagens::TModo::Escrita,
        TAssinaturaRegistros::CarregaOuCria(ArquivoChaveRegistros(arquivo)));
    QList<TGravacao> gravacoes;
    for (int i = 0; i < AQuantidade; ++i) {
        TPesagem p;
        p.Momento = QDateTime::currentDateTimeUtc();
        p.Visor = p.Peso = QStringLiteral("1250");
        p.Origem = QStringLiteral("serial:/dev/ttyS0");
        p.Cliente = QStringLiteral("127.0.0.1");
        gravacoes << TGravacao { p, {} };
    }
    banco.Grava(gravacoes);
}

// A query protocol client on a blocking socket: using it never runs this thread's event loop,
// so nothing that the protocol hands to the main thread is done meanwhile.
class ClienteBloqueante
{
public:
    explicit ClienteBloqueante(quint16 APorta)
        : FSocket(::socket(AF_INET, SOCK_STREAM, 0))
    {
        const timeval espera { 5, 0 };
        ::setsockopt(FSocket, SOL_SOCKET, SO_RCVTIMEO, &espera, sizeof espera);
        sockaddr_in endereco {};
        endereco.sin_family = AF_INET;
        endereco.sin_port = htons(APorta);
        ::inet_pton(AF_INET, "127.0.0.1", &endereco.sin_addr);
        FConectado
            = ::connect(FSocket, reinterpret_cast<const sockaddr *>(&endereco), sizeof endereco)
            == 0;
    }
    ~ClienteBloqueante() { ::close(FSocket); }
    ClienteBloqueante(const ClienteBloqueante &) = delete;
    ClienteBloqueante &operator=(const ClienteBloqueante &) = delete;

    bool Envia(const QByteArray &ABytes)
    {
        return FConectado
            && ::send(FSocket, ABytes.constData(), size_t(ABytes.size()), MSG_NOSIGNAL)
            == ABytes.size();
    }
    // What arrives next, waiting up to 5 s (AEspera) or not at all.
    QByteArray Recebe(bool AEspera = true)
    {
        char dados[256];
        const ssize_t lidos = ::recv(FSocket, dados, sizeof dados, AEspera ? 0 : MSG_DONTWAIT);
        return lidos > 0 ? QByteArray(dados, lidos) : QByteArray();
    }

private:
    int FSocket;
    bool FConectado = false;
};

} // namespace

class TestWeb : public QObject, protected WebFixture<ServidorWeb>
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void scaleObjectsFollowTheScale();
    void scaleCommandsAnswerWithTheScalesOutcome_data();
    void scaleCommandsAnswerWithTheScalesOutcome();
    void commandWaitingForTheScaleHoldsNoOtherRequest();
    void ethernetScaleIsAskedAtOnceBetweenLongPauses();
    void commandsGoOneAtATimeToAScaleBeingRead();
    void staleStableWeightIsNeitherCurrentNorRegistered_data();
    void staleStableWeightIsNeitherCurrentNorRegistered();
    void statusesOfEveryEndpoint_data();
    void statusesOfEveryEndpoint();
    void metricsCountScalesClientsAndCommands();
    void metricsShowTheWeightAsTheScaleGaveIt_data();
    void metricsShowTheWeightAsTheScaleGaveIt();
    void clearedFlagShowsInTheQuerySentRightAfter();
    void verificationLeavesTheMainThreadServing();
    void verificationsShareOneWorkerThread();
    void tokenRules_data();
    void tokenRules();
    void originRules_data();
    void originRules();
    void faceThatCannotStartLeavesServiceRunning_data();
    void faceThatCannotStartLeavesServiceRunning();
    void streamSendsSnapshotThenChanges();
    void streamCarriesEachFormatsFields_data();
    void streamCarriesEachFormatsFields();
    void slowStreamClientIsDropped();
    void pingingClientThatNeverReadsIsDropped();
    void streamCarriesHeartbeatAndClosesSilentClients();
    void connectionLimitAndIdleTimeOut();
    void fullFaceMakesRoomOrRefusesWithoutReset();
    void requestsAnsweredAsTheRfcsSay_data();
    void requestsAnsweredAsTheRfcsSay();
    void headAndContinueAsTheRfcsSay();
    void malformedRequestsLeaveBothFacesAnswering_data();
    void malformedRequestsLeaveBothFacesAnswering();
    void frameFloodLeavesBothFacesAnswering();
    void livePageShowsWeightInBrowser();
    void livePageMarksItselfNotLiveWhenStreamStops();

private:
    // Writes the settings: one serial scale on FScale, then extra GERAL and HTTP lines.
    void Configura(const QString &AHttp = {}, const QString &AGeral = {});
    ServidorWeb &Inicia(const TLimitesWeb &ALimites = {});
    // A free port for a simulated Ethernet scale, other than the server's own two: a port the
    // system picks for it could be the one the web face is about to take.
    QString PortaDoSimulador() const;
};

void TestWeb::init()
{
    SetUpWebTest();
}

void TestWeb::cleanup()
{
    TearDownWebTest();
}

void TestWeb::Configura(const QString &AHttp, const QString &AGeral)
{
    // Readings 100 ms apart always catch a frame of a scale that sends every 20 ms, so the
    // weight never drops to the 0 of an empty reading. Extra lines come first: the first of
    // two equal keys is the one read.
    WriteSettings(QStringLiteral("[GERAL]\n%2\nPortaHost=%1\nTempoLeituraCom=100\nPassaZero=1\n"
                                 "TipoLeituraOrigem_BL1=S\n"
                                 "[frameConfiguracaoSerialBL1]\nPort=%3\nBaudRate=9600\n"
                                 "[HTTP]\nPorta=%4\n%5\n")
                      .arg(FPorta)
                      .arg(AGeral, FScale->DevicePath())
                      .arg(FPortaWeb)
                      .arg(AHttp));
}

ServidorWeb &TestWeb::Inicia(const TLimitesWeb &ALimites)
{
    FServidor = std::make_unique<ServidorWeb>(ALimites);
    FServidor->Inicia();
    return *FServidor;
}

QString TestWeb::PortaDoSimulador() const
{
    quint16 porta = 0;
    do
        porta = FreePort();
    while (porta == FPorta || porta == FPortaWeb);
    return QString::number(porta);
}

void TestWeb::scaleObjectsFollowTheScale()
{
    Configura();
    ServidorWeb &s = Inicia();
    QVERIFY(s.Web.Escutando());
    QVERIFY(s.Saida.Linhas.contains(
        QStringLiteral("Web ::> Servidor HTTP escuchando en http://127.0.0.1:%1/").arg(FPortaWeb)));

    QJsonObject escala = Pedido(FPortaWeb, "GET", "/api/v1/scales/1").Json();
    QCOMPARE(escala.value("weight").toInt(), 0);
    QCOMPARE(escala.value("reply").toString(), "S0");
    QVERIFY(escala.value("stableAt").isNull());

    FScale->Stream(FrameWeight1250);
    QVERIFY(WaitFor([&] {
        return Pedido(FPortaWeb, "GET", "/api/v1/scales/1").Json().value("weight") == 1250;
    }));
    escala = Pedido(FPortaWeb, "GET", "/api/v1/scales/1").Json();
    QCOMPARE(escala.value("scale").toInt(), 1);
    QCOMPARE(escala.value("configured").toBool(), true);
    QCOMPARE(escala.value("passedZero").toBool(), true);
    QCOMPARE(escala.value("usesPassThroughZero").toBool(), true);
    QCOMPARE(escala.value("reply").toString(), "S1250");
    QCOMPARE(escala.value("state").toString(), "reading");
    QCOMPARE(escala.value("source").toObject(),
        QJsonObject({ { "kind", "serial" }, { "port", FScale->DevicePath() } }));
    QVERIFY(QRegularExpression(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d+)?Z$)")
                .match(escala.value("stableAt").toString())
                .hasMatch());

    // The list holds as many scales as it counts; scale 2 has no source.
    const QJsonObject lista = Pedido(FPortaWeb, "GET", "/api/v1/scales").Json();
    QCOMPARE(lista.value("count").toInt(), 1);
    QCOMPARE(lista.value("scales").toArray().size(), 1);
    const QJsonObject segunda = Pedido(FPortaWeb, "GET", "/api/v1/scales/2").Json();
    QCOMPARE(segunda.value("state").toString(), "none");
    QVERIFY(segunda.value("weight").isNull());

    // Clearing the flag answers the scale after it, and the legacy protocol sees the same.
    const RespostaLida limpa = Pedido(FPortaWeb, "POST", "/api/v1/scales/1/clear-zero");
    QCOMPARE(limpa.Status, 200);
    QCOMPARE(limpa.Json().value("passedZero").toBool(), false);
    QCOMPARE(limpa.Json().value("reply").toString(), "N1250");
    QCOMPARE(PerguntaProtocolo(FPorta, "PSB1"), QByteArray("N1250"));
}

void TestWeb::scaleCommandsAnswerWithTheScalesOutcome_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<bool>("ethernet");
    QTest::addColumn<QString>("scale");
    QTest::addColumn<QStringList>("simulated");
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("displayAfter");
    const QStringList load { "--weight", "1250", "--decimals", "2" };
    // A load that changes at every frame keeps the scale in motion.
    const QStringList moving { "--sequence", "1250,1300", "--decimals", "2", "--fps", "50" };
    QTest::newRow("sics zero, serial: confirmed")
        << "sics" << false << "simulator" << load << QByteArray("zero") << true << 200 << "0.00";
    QTest::newRow("sics tare, ethernet: confirmed")
        << "sics" << true << "simulator" << load << QByteArray("tare") << true << 200 << "0.00";
    QTest::newRow("sics clear-tare, serial: confirmed")
        << "sics" << false << "simulator" << load << QByteArray("clear-tare") << true << 200
        << "12.50";
    QTest::newRow("sma zero, ethernet: confirmed")
        << "sma" << true << "simulator" << load << QByteArray("zero") << true << 200 << "0.00";
    QTest::newRow("sma tare, serial: confirmed")
        << "sma" << false << "simulator" << load << QByteArray("tare") << true << 200 << "0.00";
    QTest::newRow("nci zero, serial: confirmed")
        << "nci" << false << "simulator" << load << QByteArray("zero") << true << 200 << "0.00";
    QTest::newRow("nci has no tare")
        << "nci" << true << "simulator" << load << QByteArray("tare") << true << 409 << "";
    QTest::newRow("toledo tare, serial: sent, no reply")
        << "toledo" << false << "simulator" << load << QByteArray("tare") << true << 202 << "0.00";
    QTest::newRow("toledo zero, ethernet: sent, no reply")
        << "toledo" << true << "simulator" << load << QByteArray("zero") << true << 202 << "0.00";
    QTest::newRow("ascii has no commands")
        << "ascii" << false << "simulator" << load << QByteArray("zero") << true << 409 << "";
    QTest::newRow("digit runs have no commands")
        << "" << false << "pty" << QStringList { QString::fromLatin1(FrameWeight1250) }
        << QByteArray("zero") << true << 409 << "";
    QTest::newRow("sics in motion refuses zero")
        << "sics" << false << "simulator" << moving << QByteArray("zero") << true << 409 << "";
    QTest::newRow("sics that never answers a command")
        << "sics" << false << "pty" << QStringList { "S S      12.50 kg\r\n" } << QByteArray("zero")
        << true << 504 << "";
    QTest::newRow("sics link down")
        << "sics" << true << "absent" << QStringList() << QByteArray("tare") << true << 409 << "";
    QTest::newRow("commands off") << "sics" << false << "simulator" << load << QByteArray("zero")
                                  << false << 403 << "";
}

// Zero, tare and clear tare go to the scale on its serial or Ethernet link, and the answer is
// the scale's: its confirmation (200, then the scale shows the change), 202 for a format
// without replies, 409 for a refusal, a format without the command or a link that is down,
// 504 for no answer, 403 while ComandosBalanca is off.
void TestWeb::scaleCommandsAnswerWithTheScalesOutcome()
{
    QFETCH(QString, format);
    QFETCH(bool, ethernet);
    QFETCH(QString, scale);
    QFETCH(QStringList, simulated);
    QFETCH(QByteArray, command);
    QFETCH(bool, enabled);
    QFETCH(int, status);
    QFETCH(QString, displayAfter);
    QProcess simulator;
    const auto ending = qScopeGuard([&] {
        simulator.kill();
        simulator.waitForFinished();
    });
    QString endpoint = FScale->DevicePath();
    if (scale == "simulator") {
        QStringList args { "--format", format, "--fps", "20" };
        if (ethernet)
            args << "--tcp-port" << PortaDoSimulador();
        simulator.start(QStringLiteral(KV_SCALE_SIMULATOR), args + simulated);
        QVERIFY(simulator.waitForReadyRead(15000));
        endpoint = QString::fromLocal8Bit(simulator.readLine()).trimmed();
    } else if (scale == "pty") {
        FScale->Stream(simulated.value(0).toLatin1());
    } else {
        endpoint = QString::number(FreePort());
    }
    WriteSettings(QStringLiteral("[GERAL]\nPortaHost=%1\nTempoLeituraCom=100\n"
                                 "TipoLeituraOrigem_BL1=%2\nFormato_BL1=%3\nComandosBalanca=%4\n"
                                 "[frameConfiguracaoSerialBL1]\nPort=%5\nBaudRate=9600\n"
                                 "[frameConfiguracaoSocketBl1]\nIpOrigem=127.0.0.1\n"
                                 "PortaOrigem=%5\n[HTTP]\nPorta=%6\n")
                      .arg(FPorta)
                      .arg(ethernet ? "E" : "S", format)
                      .arg(int(enabled))
                      .arg(endpoint)
                      .arg(FPortaWeb));
    ServidorWeb &s = Inicia();
    // The link is open once the scale's frames are read (a moving scale's once it moves); a
    // link that cannot open is retried.
    const bool moving = simulated.contains("--sequence");
    QVERIFY(WaitFor([&] {
        const TInstantaneoBalanca i = s.Servico.Instantaneo(1);
        if (scale == "absent")
            return i.Estado == TEstadoBalanca::Reconectando;
        if (moving)
            return i.LeituraViva && i.LeituraViva->Movimento;
        return s.Servico.Contadores(1).PassosEstaveis > 0;
    }));
    const RespostaLida r = Pedido(FPortaWeb, "POST", "/api/v1/scales/1/" + command);
    QVERIFY2(r.Status == status, r.Corpo.constData());
    if (status >= 300) {
        QVERIFY(!r.Json().value("error").toString().isEmpty());
        return;
    }
    QCOMPARE(r.Json().value("scale").toInt(), 1);
    QCOMPARE(r.Json().value("format").toString(), format);
    QVERIFY2(WaitFor([&] {
        return Pedido(FPortaWeb, "GET", "/api/v1/scales/1").Json().value("display") == displayAfter;
    }),
        Pedido(FPortaWeb, "GET", "/api/v1/scales/1").Corpo.constData());
}

// While a command waits for the scale's answer, the server answers everyone else at once (the
// scale's answer is 2 s away); the command's own answer comes when the wait ends, with the
// cross-origin fields of an allowed page like any answer.
void TestWeb::commandWaitingForTheScaleHoldsNoOtherRequest()
{
    WriteSettings(QStringLiteral("[GERAL]\nPortaHost=%1\nTempoLeituraCom=100\n"
                                 "TipoLeituraOrigem_BL1=S\nFormato_BL1=sics\nComandosBalanca=1\n"
                                 "[frameConfiguracaoSerialBL1]\nPort=%2\n[HTTP]\nPorta=%3\n"
                                 "OrigensPermitidas=https://shop.example\n")
                      .arg(FPorta)
                      .arg(FScale->DevicePath())
                      .arg(FPortaWeb));
    FScale->Stream("S S      12.50 kg\r\n");
    ServidorWeb &s = Inicia();
    QVERIFY(WaitFor([&] { return s.Servico.RespostaPeso(1) == "S12.50"; }));
    QTcpSocket comando;
    comando.connectToHost(QHostAddress::LocalHost, FPortaWeb);
    QVERIFY(comando.waitForConnected(5000));
    comando.write("POST /api/v1/scales/1/zero HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                  "Origin: https://shop.example\r\n\r\n");
    comando.flush();
    QVERIFY(WaitFor([&] { return comando.bytesToWrite() == 0; }));
    // A second command to the same scale cannot be told apart in the scale's answers.
    const RespostaLida segundo = Pedido(FPortaWeb, "POST", "/api/v1/scales/1/tare");
    QCOMPARE(segundo.Status, 409);
    QVERIFY2(segundo.Json().value("error").toString().contains("previous command"),
        segundo.Corpo.constData());
    QCOMPARE(Pedido(FPortaWeb, "GET", "/api/v1/scales/1").Status, 200);
    QCOMPARE(PerguntaProtocolo(FPorta, "PSB1"), QByteArray("S12.50"));
    QCOMPARE(comando.bytesAvailable(), 0);
    QByteArray resposta;
    QVERIFY(WaitFor([&] {
        resposta += comando.readAll();
        return resposta.contains("\r\n\r\n");
    }));
    QVERIFY2(resposta.startsWith("HTTP/1.1 504 "), resposta.constData());
    QVERIFY2(resposta.contains("\r\nAccess-Control-Allow-Origin: https://shop.example\r\n"),
        resposta.constData());
}

// A command to an Ethernet scale ends the reader's pause between readings (here 30 s), so the
// scale's answer is read within the 2 s wait.
void TestWeb::ethernetScaleIsAskedAtOnceBetweenLongPauses()
{
    QProcess simulator;
    const auto ending = qScopeGuard([&] {
        simulator.kill();
        simulator.waitForFinished();
    });
    simulator.start(QStringLiteral(KV_SCALE_SIMULATOR),
        { "--format", "sics", "--tcp-port", PortaDoSimulador(), "--weight", "1250", "--decimals",
            "2" });
    QVERIFY(simulator.waitForReadyRead(15000));
    WriteSettings(QStringLiteral("[GERAL]\nPortaHost=%1\nTempoLeituraCom=30000\n"
                                 "TipoLeituraOrigem_BL1=E\nFormato_BL1=sics\nComandosBalanca=1\n"
                                 "[frameConfiguracaoSocketBl1]\nIpOrigem=127.0.0.1\n"
                                 "PortaOrigem=%2\n[HTTP]\nPorta=%3\n")
                      .arg(FPorta)
                      .arg(QString::fromLocal8Bit(simulator.readLine()).trimmed())
                      .arg(FPortaWeb));
    ServidorWeb &s = Inicia();
    QVERIFY(WaitFor([&] { return s.Servico.Contadores(1).PassosEstaveis > 0; }));
    const RespostaLida r = Pedido(FPortaWeb, "POST", "/api/v1/scales/1/tare");
    QVERIFY2(r.Status == 200, r.Corpo.constData());
}

// A command the scale does not answer (toledo) holds the scale until its next frame: a second
// one before that is refused at once, never queued for the scale to receive later. A scale
// whose newest reading brought nothing is not being read, and its commands are refused. Each
// refusal names its outcome as the broker face does.
void TestWeb::commandsGoOneAtATimeToAScaleBeingRead()
{
    WriteSettings(QStringLiteral("[GERAL]\nPortaHost=%1\nTempoLeituraCom=1000\n"
                                 "TipoLeituraOrigem_BL1=S\nFormato_BL1=toledo\nComandosBalanca=1\n"
                                 "[frameConfiguracaoSerialBL1]\nPort=%2\n[HTTP]\nPorta=%3\n")
                      .arg(FPorta)
                      .arg(FScale->DevicePath())
                      .arg(FPortaWeb));
    ServidorWeb &s = Inicia();
    // The port is open once the first reading (of nothing) is made. A cutter may hold a frame
    // until the byte after it tells whether a checksum follows.
    QVERIFY(WaitFor(
        [&] { return s.Servico.Instantaneo(1).Estado == TEstadoBalanca::Silencioso; }, 20000));
    FScale->Write(ToledoStable + ToledoStable);
    QVERIFY(WaitFor([&] { return s.Servico.Instantaneo(1).EstavelEm.isValid(); }));
    // Readings are 1 s apart: the frames written below keep the scale read meanwhile.
    const auto tara = [&] { return Pedido(FPortaWeb, "POST", "/api/v1/scales/1/tare"); };
    QCOMPARE(tara().Status, 202);
    const RespostaLida segunda = tara();
    QVERIFY2(segunda.Status == 409, segunda.Corpo.constData());
    QCOMPARE(segunda.Json().value("code").toString(), QStringLiteral("busy"));
    const quint64 quadros = s.Servico.QuadrosRecentes(1)->Total();
    FScale->Write(ToledoStable);
    QVERIFY(WaitFor([&] { return s.Servico.QuadrosRecentes(1)->Total() > quadros; }));
    QCOMPARE(tara().Status, 202);

    QVERIFY(WaitFor(
        [&] { return s.Servico.Instantaneo(1).Estado == TEstadoBalanca::Silencioso; }, 20000));
    const RespostaLida calada = tara();
    QVERIFY2(calada.Status == 409, calada.Corpo.constData());
    QCOMPARE(calada.Json().value("code").toString(), QStringLiteral("link-down"));
}

void TestWeb::staleStableWeightIsNeitherCurrentNorRegistered_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QByteArray>("stable");
    QTest::addColumn<QByteArray>("now");
    QTest::addColumn<QString>("state");
    // The live reading's motion, or null for no live reading.
    QTest::addColumn<QJsonValue>("liveMotion");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("code");
    const QJsonValue none(QJsonValue::Null);
    QTest::newRow("digit runs, still")
        << "" << FrameWeight1250 << FrameWeight1250 << "reading" << none << 201 << "";
    QTest::newRow("digit runs whose values keep changing")
        << "" << FrameWeight1250 << QByteArray("001250\r001300\r001350\r001400\r") << "in motion"
        << none << 409 << "motion";
    QTest::newRow("toledo in motion") << "toledo" << ToledoStable << ToledoMoving << "in motion"
                                      << QJsonValue(true) << 409 << "motion";
    QTest::newRow("toledo frames that stop decoding")
        << "toledo" << ToledoStable
        << QByteArray("\x02"
                      "400001A50000000\r")
        << "unreadable" << none << 409 << "no-stable-weight";
    QTest::newRow("ascii US") << "ascii" << QByteArray("ST,GS,+0012.50kg\r\n")
                              << QByteArray("US,GS,+0013.00kg\r\n") << "in motion"
                              << QJsonValue(true) << 409 << "motion";
    QTest::newRow("sics S D") << "sics" << QByteArray("S S      12.50 kg\r\n")
                              << QByteArray("S D      13.00 kg\r\n") << "in motion"
                              << QJsonValue(true) << 409 << "motion";
}

// A scale that stops giving stable readings keeps its last stable weight in the legacy reply,
// but its object says what it does now, and that old weight cannot be registered: only the
// stable step of the newest reading can.
void TestWeb::staleStableWeightIsNeitherCurrentNorRegistered()
{
    QFETCH(QString, format);
    QFETCH(QByteArray, stable);
    QFETCH(QByteArray, now);
    QFETCH(QString, state);
    QFETCH(QJsonValue, liveMotion);
    QFETCH(int, status);
    QFETCH(QString, code);
    Configura({}, format.isEmpty() ? QString() : QStringLiteral("Formato_BL1=") + format);
    FScale->Stream(stable);
    ServidorWeb &s = Inicia();
    TRegistroPesagens registro(s.Servico, s.Saida);
    s.Web.SetRegistro(&registro);
    const auto semRegistro = qScopeGuard([&] { s.Web.SetRegistro(nullptr); });
    QVERIFY(WaitFor([&] {
        const TInstantaneoBalanca i = s.Servico.Instantaneo(1);
        return i.EstavelEm.isValid() && i.Estado == TEstadoBalanca::Lendo;
    }));
    const QByteArray resposta = s.Servico.RespostaPeso(1);

    FScale->Stream(now);
    QJsonObject escala;
    QVERIFY2(WaitFor([&] {
        escala = Pedido(FPortaWeb, "GET", "/api/v1/scales/1").Json();
        return escala.value("state") == state;
    }),
        QJsonDocument(escala).toJson().constData());
    QCOMPARE(escala.value("reply").toString(), QString::fromLatin1(resposta));
    QCOMPARE(PerguntaProtocolo(FPorta, "PSB1"), resposta);
    QVERIFY(!escala.value("stableAt").isNull());
    if (liveMotion.isNull())
        QVERIFY(escala.value("live").isNull());
    else
        QCOMPARE(escala.value("live").toObject().value("motion"), liveMotion);

    const RespostaLida r = Pedido(FPortaWeb, "POST", "/api/v1/scales/1/weighings");
    QVERIFY2(r.Status == status, r.Corpo.constData());
    QCOMPARE(r.Json().value("code").toString(), code);
    if (state == "unreadable") {
        const QByteArray metricas = Pedido(FPortaWeb, "GET", "/metrics").Corpo;
        QVERIFY(Metrica(metricas, R"(varnock_scale_unreadable_total{scale="1"})") > 0);
        QCOMPARE(Metrica(metricas, R"(varnock_scale_state{scale="1",state="unreadable"})"), 1.0);
    }
}

void TestWeb::statusesOfEveryEndpoint_data()
{
    QTest::addColumn<QByteArray>("metodo");
    QTest::addColumn<QByteArray>("caminho");
    QTest::addColumn<QByteArray>("corpo");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("tipo");

    const QByteArray json = "application/json";
    QTest::newRow("list") << QByteArray("GET") << QByteArray("/api/v1/scales") << QByteArray()
                          << 200 << json;
    QTest::newRow("list with query")
        << QByteArray("GET") << QByteArray("/api/v1/scales?x=1") << QByteArray() << 200 << json;
    QTest::newRow("scale 2") << QByteArray("GET") << QByteArray("/api/v1/scales/2") << QByteArray()
                             << 200 << json;
    QTest::newRow("scale 3") << QByteArray("GET") << QByteArray("/api/v1/scales/3") << QByteArray()
                             << 404 << json;
    QTest::newRow("scale 0") << QByteArray("GET") << QByteArray("/api/v1/scales/0") << QByteArray()
                             << 404 << json;
    QTest::newRow("scale 01") << QByteArray("GET") << QByteArray("/api/v1/scales/01")
                              << QByteArray() << 404 << json;
    QTest::newRow("scale x") << QByteArray("GET") << QByteArray("/api/v1/scales/x") << QByteArray()
                             << 404 << json;
    QTest::newRow("scale 1 extra")
        << QByteArray("GET") << QByteArray("/api/v1/scales/1/x") << QByteArray() << 404 << json;
    QTest::newRow("clear-zero 3") << QByteArray("POST") << QByteArray("/api/v1/scales/3/clear-zero")
                                  << QByteArray() << 404 << json;
    QTest::newRow("unknown path") << QByteArray("GET") << QByteArray("/api/v2/scales")
                                  << QByteArray() << 404 << json;
    QTest::newRow("clear-zero without source")
        << QByteArray("POST") << QByteArray("/api/v1/scales/2/clear-zero") << QByteArray() << 409
        << json;
    QTest::newRow("clear-zero empty object")
        << QByteArray("POST") << QByteArray("/api/v1/scales/1/clear-zero") << QByteArray("{}")
        << 200 << json;
    QTest::newRow("clear-zero bad JSON")
        << QByteArray("POST") << QByteArray("/api/v1/scales/1/clear-zero") << QByteArray("{\"a\":")
        << 400 << json;
    QTest::newRow("clear-zero JSON array")
        << QByteArray("POST") << QByteArray("/api/v1/scales/1/clear-zero") << QByteArray("[1]")
        << 400 << json;
    QTest::newRow("clear-zero by GET")
        << QByteArray("GET") << QByteArray("/api/v1/scales/1/clear-zero") << QByteArray() << 405
        << json;
    QTest::newRow("list by DELETE")
        << QByteArray("DELETE") << QByteArray("/api/v1/scales") << QByteArray() << 405 << json;
    QTest::newRow("scale by POST")
        << QByteArray("POST") << QByteArray("/api/v1/scales/1") << QByteArray() << 405 << json;
    QTest::newRow("unknown method")
        << QByteArray("BREW") << QByteArray("/api/v1/scales/1") << QByteArray() << 405 << json;
    QTest::newRow("metrics by POST")
        << QByteArray("POST") << QByteArray("/metrics") << QByteArray() << 405 << json;
    QTest::newRow("page by PUT") << QByteArray("PUT") << QByteArray("/") << QByteArray() << 405
                                 << json;
    QTest::newRow("stream without upgrade")
        << QByteArray("GET") << QByteArray("/api/v1/stream") << QByteArray() << 400 << json;
    QTest::newRow("body over 4 KiB")
        << QByteArray("POST") << QByteArray("/api/v1/scales/1/clear-zero") << QByteArray(4097, ' ')
        << 413 << json;
    QTest::newRow("metrics") << QByteArray("GET") << QByteArray("/metrics") << QByteArray() << 200
                             << QByteArray("text/plain; version=0.0.4; charset=utf-8");
    QTest::newRow("page") << QByteArray("GET") << QByteArray("/") << QByteArray() << 200
                          << QByteArray("text/html; charset=utf-8");
    QTest::newRow("preflight without origin")
        << QByteArray("OPTIONS") << QByteArray("/api/v1/scales") << QByteArray() << 204
        << QByteArray();
}

void TestWeb::statusesOfEveryEndpoint()
{
    QFETCH(QByteArray, metodo);
    QFETCH(QByteArray, caminho);
    QFETCH(QByteArray, corpo);
    QFETCH(int, status);
    QFETCH(QByteArray, tipo);
    Configura();
    Inicia();
    const RespostaLida r = Pedido(FPortaWeb, metodo, caminho, {}, corpo);
    QCOMPARE(r.Status, status);
    QCOMPARE(r.Campos.value("content-type"), tipo);
    if (status >= 400)
        QVERIFY(!r.Json().value("error").toString().isEmpty());
    if (status == 405)
        QVERIFY(!r.Campos.value("allow").isEmpty());
}

void TestWeb::metricsCountScalesClientsAndCommands()
{
    Configura();
    Inicia();
    FScale->Stream(FrameWeight1250);
    QVERIFY(WaitFor([&] { return PerguntaProtocolo(FPorta, "PSB1") == "S1250"; }));
    PerguntaProtocolo(FPorta, "XXXX");
    ClienteFluxo cliente(FPortaWeb);
    QVERIFY(cliente.Conectado());
    // The metrics as soon as they show the first stable step.
    QByteArray texto;
    QVERIFY(WaitFor([&] {
        texto = Pedido(FPortaWeb, "GET", "/metrics").Corpo;
        return Metrica(texto, R"(varnock_scale_weight{scale="1"})") == 1250.0;
    }));
    QCOMPARE(Metrica(texto, R"(varnock_scale_weight{scale="2"})"), -1.0);
    QVERIFY(Metrica(texto, R"(varnock_scale_readings_total{scale="1"})") >= 1);
    QVERIFY(Metrica(texto, R"(varnock_scale_stable_steps_total{scale="1"})") >= 1);
    QCOMPARE(Metrica(texto, R"(varnock_scale_failures_total{scale="1"})"), 0.0);
    QCOMPARE(Metrica(texto, R"(varnock_scale_reconnections_total{scale="2"})"), 0.0);
    QCOMPARE(Metrica(texto, R"(varnock_scale_state{scale="1",state="reading"})"), 1.0);
    QCOMPARE(Metrica(texto, R"(varnock_scale_state{scale="1",state="failed"})"), 0.0);
    QCOMPARE(Metrica(texto, R"(varnock_scale_state{scale="2",state="none"})"), 1.0);
    QCOMPARE(Metrica(texto, R"(varnock_clients{face="websocket"})"), 1.0);
    QCOMPARE(Metrica(texto, R"(varnock_clients{face="http"})"), 1.0);
    QVERIFY(Metrica(texto, R"(varnock_commands_total{command="PSB1"})") >= 1);
    QCOMPARE(Metrica(texto, R"(varnock_commands_total{command="other"})"), 1.0);
    QVERIFY(texto.contains("# TYPE varnock_scale_readings_total counter\n"));
}

// The weight series carries the stable weight's value, its decimals and sign too.
void TestWeb::metricsShowTheWeightAsTheScaleGaveIt_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QByteArray>("frames");
    QTest::addColumn<double>("weight");
    QTest::newRow("digits") << QString() << FrameWeight1250 << 1250.0;
    QTest::newRow("decimals") << "sics" << QByteArray("S S      12.50 kg\r\n") << 12.5;
    QTest::newRow("negative") << "sics" << QByteArray("S S     -12.50 kg\r\n") << -12.5;
}

void TestWeb::metricsShowTheWeightAsTheScaleGaveIt()
{
    QFETCH(QString, format);
    QFETCH(QByteArray, frames);
    QFETCH(double, weight);
    Configura({}, format.isEmpty() ? QString() : QStringLiteral("Formato_BL1=") + format);
    ServidorWeb &s = Inicia();
    FScale->Stream(frames);
    QVERIFY(WaitFor([&] { return s.Servico.Instantaneo(1).EstavelEm.isValid(); }));
    const QByteArray texto = Pedido(FPortaWeb, "GET", "/metrics").Corpo;
    QCOMPARE(Metrica(texto, R"(varnock_scale_weight{scale="1"})"), weight);
}

// "PSL1" has no reply, so a client sends its next question right after it. The protocol's
// thread reads that question before the main thread has cleared the flag; it is answered
// once the flag is cleared, and shows it cleared.
void TestWeb::clearedFlagShowsInTheQuerySentRightAfter()
{
    Configura();
    ServidorWeb &s = Inicia();
    FScale->Stream(FrameWeight1250);
    QVERIFY(WaitFor([&] { return PerguntaProtocolo(FPorta, "PSB1") == "S1250"; }));
    const auto vezes = [&s](const char *AComando) {
        return s.Protocolo.ComandosAtendidos().value(QLatin1String(AComando));
    };
    ClienteBloqueante cliente(FPorta), outro(FPorta);
    // From here this thread runs no event loop, so the main thread does not clear the flag.
    QVERIFY(cliente.Envia("PSL1"));
    const QDeadlineTimer prazo(15000);
    while (vezes("PSL1") == 0 && !prazo.hasExpired())
        QThread::msleep(1);
    QCOMPARE(vezes("PSL1"), quint64(1));
    QVERIFY(cliente.Envia("PSB1"));
    // Another connection's second question is read in a later pass of the protocol's thread
    // than the first, so by its reply the first connection's question has been read.
    for (int i = 0; i < 2; ++i) {
        QVERIFY(outro.Envia("PSB1"));
        QCOMPARE(outro.Recebe(), QByteArray("S1250"));
    }
    QCOMPARE(cliente.Recebe(false), QByteArray());

    QByteArray resposta;
    QVERIFY(WaitFor([&] {
        resposta += cliente.Recebe(false);
        return !resposta.isEmpty();
    }));
    QCOMPARE(resposta, QByteArray("N1250"));
}

// Walking a long chain is done beside the main thread: requests that come while it runs are
// answered before it ends.
void TestWeb::verificationLeavesTheMainThreadServing()
{
    GravaPesagens(20000);
    Configura();
    ServidorWeb &s = Inicia();
    TRegistroPesagens registro(s.Servico, s.Saida);
    s.Web.SetRegistro(&registro);
    const auto semRegistro = qScopeGuard([&] { s.Web.SetRegistro(nullptr); });
    QTcpSocket verificacao;
    verificacao.connectToHost(QHostAddress::LocalHost, FPortaWeb);
    QVERIFY(verificacao.waitForConnected(5000));
    verificacao.write("GET /api/v1/weighings/verify HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    QByteArray resultado;
    const auto verificou = [&] {
        resultado += verificacao.readAll();
        return resultado.contains("\"ok\"");
    };
    // Until the verification is on its worker thread, or done where it was asked.
    QVERIFY(
        WaitFor([&] { return verificou() || ThreadNamed(QStringLiteral("verificacao")) != 0; }));
    int respondidas = 0;
    QVERIFY(WaitFor(
        [&] {
            if (verificou())
                return true;
            respondidas += Pedido(FPortaWeb, "GET", "/api/v1/scales/1").Status == 200;
            return false;
        },
        60000));
    QVERIFY(respondidas > 0);
    QVERIFY2(resultado.contains("\"count\":20000"), resultado.constData());
}

// Every verification goes to the same worker thread, which stays for the next.
void TestWeb::verificationsShareOneWorkerThread()
{
    GravaPesagens(3);
    Configura();
    ServidorWeb &s = Inicia();
    TRegistroPesagens registro(s.Servico, s.Saida);
    s.Web.SetRegistro(&registro);
    const auto semRegistro = qScopeGuard([&] { s.Web.SetRegistro(nullptr); });
    QVERIFY(Pedido(FPortaWeb, "GET", "/api/v1/weighings/verify").Json().value("ok").toBool());
    const pid_t linha = ThreadNamed(QStringLiteral("verificacao"));
    QVERIFY(linha != 0);
    QVERIFY(Pedido(FPortaWeb, "GET", "/api/v1/weighings/verify").Json().value("ok").toBool());
    QCOMPARE(ThreadNamed(QStringLiteral("verificacao")), linha);
}

void TestWeb::tokenRules_data()
{
    QTest::addColumn<QByteArray>("metodo");
    QTest::addColumn<QByteArray>("caminho");
    QTest::addColumn<QByteArray>("autorizacao");
    QTest::addColumn<int>("status");

    QTest::newRow("page needs none") << QByteArray("GET") << QByteArray("/") << QByteArray() << 200;
    QTest::newRow("preflight needs none")
        << QByteArray("OPTIONS") << QByteArray("/api/v1/scales") << QByteArray() << 204;
    QTest::newRow("missing") << QByteArray("GET") << QByteArray("/api/v1/scales") << QByteArray()
                             << 401;
    QTest::newRow("wrong") << QByteArray("GET") << QByteArray("/api/v1/scales")
                           << QByteArray("Bearer s3cret!") << 401;
    QTest::newRow("prefix of it") << QByteArray("GET") << QByteArray("/api/v1/scales/1")
                                  << QByteArray("Bearer s3cre") << 401;
    QTest::newRow("not bearer") << QByteArray("GET") << QByteArray("/metrics")
                                << QByteArray("Basic czNjcmV0") << 401;
    QTest::newRow("unknown path, no token")
        << QByteArray("GET") << QByteArray("/nope") << QByteArray() << 401;
    QTest::newRow("right") << QByteArray("GET") << QByteArray("/api/v1/scales")
                           << QByteArray("Bearer s3cret") << 200;
    QTest::newRow("right, metrics")
        << QByteArray("GET") << QByteArray("/metrics") << QByteArray("Bearer s3cret") << 200;
    QTest::newRow("scheme in lower case")
        << QByteArray("GET") << QByteArray("/api/v1/scales") << QByteArray("bearer s3cret") << 200;
    QTest::newRow("right, clear-zero")
        << QByteArray("POST") << QByteArray("/api/v1/scales/1/clear-zero")
        << QByteArray("Bearer s3cret") << 200;
    QTest::newRow("query token only on the stream")
        << QByteArray("GET") << QByteArray("/api/v1/scales?token=s3cret") << QByteArray() << 401;
}

void TestWeb::tokenRules()
{
    QFETCH(QByteArray, metodo);
    QFETCH(QByteArray, caminho);
    QFETCH(QByteArray, autorizacao);
    QFETCH(int, status);
    Configura(QStringLiteral("Token=s3cret"));
    Inicia();
    Campos campos;
    if (!autorizacao.isEmpty())
        campos.append(qMakePair(QByteArray("Authorization"), autorizacao));
    const RespostaLida r = Pedido(FPortaWeb, metodo, caminho, campos);
    QCOMPARE(r.Status, status);
    if (status == 401)
        QCOMPARE(r.Campos.value("www-authenticate"), QByteArray("Bearer"));

    // The stream takes the token in its query, since a browser cannot send the header.
    ClienteFluxo semToken(FPortaWeb);
    ClienteFluxo comToken(FPortaWeb, "?token=s3cret");
    QVERIFY(comToken.Conectado());
    QVERIFY(WaitFor([&] { return semToken.FSocket.state() == QAbstractSocket::UnconnectedState; }));
    QVERIFY(semToken.Mensagens.isEmpty());
}

void TestWeb::originRules_data()
{
    QTest::addColumn<QString>("permitidas");
    QTest::addColumn<QByteArray>("metodo");
    QTest::addColumn<QByteArray>("origem");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("permitidaNaResposta");

    const QString loja = QStringLiteral("http://shop.example https://erp.example:8443");
    QTest::newRow("listed GET") << loja << QByteArray("GET")
                                << QByteArray("https://erp.example:8443") << 200
                                << QByteArray("https://erp.example:8443");
    QTest::newRow("other GET gets no header")
        << loja << QByteArray("GET") << QByteArray("http://evil.example") << 200 << QByteArray();
    QTest::newRow("listed POST") << loja << QByteArray("POST") << QByteArray("http://shop.example")
                                 << 200 << QByteArray("http://shop.example");
    QTest::newRow("other POST refused")
        << loja << QByteArray("POST") << QByteArray("http://evil.example") << 403 << QByteArray();
    QTest::newRow("no list, POST refused")
        << QString() << QByteArray("POST") << QByteArray("http://shop.example") << 403
        << QByteArray();
    QTest::newRow("listed preflight")
        << loja << QByteArray("OPTIONS") << QByteArray("http://shop.example") << 204
        << QByteArray("http://shop.example");
    QTest::newRow("other preflight refused")
        << loja << QByteArray("OPTIONS") << QByteArray("http://evil.example") << 403
        << QByteArray();
    QTest::newRow("any origin") << QStringLiteral("*") << QByteArray("POST")
                                << QByteArray("http://evil.example") << 200 << QByteArray("*");
}

void TestWeb::originRules()
{
    QFETCH(QString, permitidas);
    QFETCH(QByteArray, metodo);
    QFETCH(QByteArray, origem);
    QFETCH(int, status);
    QFETCH(QByteArray, permitidaNaResposta);
    Configura(QStringLiteral("OrigensPermitidas=") + permitidas);
    Inicia();
    const QByteArray caminho
        = metodo == "POST" ? "/api/v1/scales/1/clear-zero" : "/api/v1/scales/1";
    Campos campos { { "Origin", origem } };
    if (metodo == "OPTIONS")
        campos.append(qMakePair(QByteArray("Access-Control-Request-Method"), QByteArray("POST")));
    const RespostaLida r = Pedido(FPortaWeb, metodo, caminho, campos);
    QCOMPARE(r.Status, status);
    QCOMPARE(r.Campos.value("access-control-allow-origin"), permitidaNaResposta);
    if (metodo == "OPTIONS" && status == 204)
        QVERIFY(r.Campos.value("access-control-allow-headers").contains("Authorization"));

    // A page of an origin not allowed cannot open the stream; the page's own origin can.
    ClienteFluxo propria(FPortaWeb, {}, "http://127.0.0.1:" + QByteArray::number(FPortaWeb));
    QVERIFY(propria.Conectado());
    if (!permitidas.contains('*')) {
        ClienteFluxo alheia(FPortaWeb, {}, "http://evil.example");
        QVERIFY(
            WaitFor([&] { return alheia.FSocket.state() == QAbstractSocket::UnconnectedState; }));
        QVERIFY(alheia.Mensagens.isEmpty());
    }
}

void TestWeb::faceThatCannotStartLeavesServiceRunning_data()
{
    QTest::addColumn<QString>("http");
    QTest::addColumn<bool>("ocupaPorta");
    QTest::addColumn<QString>("linha");

    QTest::newRow("all addresses without token")
        << QStringLiteral("Endereco=0.0.0.0") << false
        << QStringLiteral("Web ::> Servidor HTTP no iniciado: la dirección 0.0.0.0 no es local y "
                          "no hay Token");
    QTest::newRow("invalid address")
        << QStringLiteral("Endereco=nowhere") << false
        << QStringLiteral("Web ::> Servidor HTTP no iniciado: dirección inválida nowhere");
    QTest::newRow("port in use") << QString() << true
                                 << QStringLiteral(
                                        "Web ::> Servidor HTTP no iniciado en 127.0.0.1:");
    QTest::newRow("switched off") << QStringLiteral("Ativo=0") << false << QString();
}

void TestWeb::faceThatCannotStartLeavesServiceRunning()
{
    QFETCH(QString, http);
    QFETCH(bool, ocupaPorta);
    QFETCH(QString, linha);
    QTcpServer ocupante;
    if (ocupaPorta) {
        QVERIFY(ocupante.listen(QHostAddress::LocalHost, 0));
        FPortaWeb = ocupante.serverPort();
    }
    Configura(http);
    ServidorWeb &s = Inicia();
    QVERIFY2(s.Servico.Iniciado(), qPrintable(s.Saida.Linhas.join('\n')));
    QVERIFY(!s.Web.Escutando());
    const QStringList web = s.Saida.Linhas.filter(QStringLiteral("Web ::>"));
    if (linha.isEmpty()) {
        QVERIFY(web.isEmpty());
    } else {
        QCOMPARE(web.size(), 1);
        QVERIFY2(web.first().startsWith(linha), qPrintable(web.first()));
    }
    QCOMPARE(PerguntaProtocolo(FPorta, "CFGB"), QByteArray("1"));
    // A stop writes no line for a face that never started.
    s.Servico.ParaServidor();
    QCOMPARE(s.Saida.Linhas.filter(QStringLiteral("Web ::>")).size(), web.size());
}

void TestWeb::streamSendsSnapshotThenChanges()
{
    Configura(QString(), QStringLiteral("TempoReconexao=0"));
    ServidorWeb &s = Inicia();
    FScale->Stream(FrameWeight1250);
    QVERIFY(WaitFor([&] { return s.Servico.Instantaneo(1).PesoEstavel == "1250"; }));

    ClienteFluxo cliente(FPortaWeb);
    QVERIFY(cliente.Conectado());
    const QJsonObject instantaneo = cliente.Mensagens.first();
    QCOMPARE(instantaneo.value("type").toString(), "snapshot");
    QCOMPARE(instantaneo.value("count").toInt(), 1);
    QCOMPARE(instantaneo.value("scales")
                 .toArray()
                 .at(0)
                 .toObject()
                 .value("source")
                 .toObject()
                 .value("port")
                 .toString(),
        FScale->DevicePath());

    // Repeated stable steps of the same weight send nothing.
    const int depoisDoInstantaneo = cliente.Mensagens.size();
    const quint64 passos = s.Servico.Contadores(1).PassosEstaveis;
    QVERIFY(WaitFor([&] { return s.Servico.Contadores(1).PassosEstaveis >= passos + 5; }));
    QCOMPARE(cliente.Mensagens.size(), depoisDoInstantaneo);

    FScale->Stream(FrameWeight2480);
    QVERIFY(cliente.Espera([](const QJsonObject &m) {
        return m.value("weight") == 2480 && m.value("reply") == "S2480" && m.value("scale") == 1;
    }));
    FScale->StopStreaming();
    QVERIFY(cliente.Espera([](const QJsonObject &m) { return m.value("state") == "silent"; }));
    FScale.reset();
    QVERIFY(cliente.Espera([](const QJsonObject &m) { return m.value("state") == "failed"; }));

    // A stop of the service closes the stream.
    s.Servico.ParaServidor();
    QVERIFY(WaitFor([&] { return cliente.FSocket.state() == QAbstractSocket::UnconnectedState; }));
    QVERIFY(s.Saida.Linhas.contains(QStringLiteral("Web ::> Servidor HTTP detenido")));
}

// The example frames of each format's public description through a pseudo-terminal: the stream
// gets the stable weight with the format's fields, then follows a moving load in "live" while
// the stable weight stays. Digit runs, as the reference, give no format fields.
void TestWeb::streamCarriesEachFormatsFields_data()
{
    QTest::addColumn<QString>("formato");
    QTest::addColumn<QByteArray>("estavel");
    QTest::addColumn<QString>("display");
    QTest::addColumn<double>("peso");
    QTest::addColumn<QString>("unidade");
    QTest::addColumn<QString>("brutoLiquido");
    QTest::addColumn<QByteArray>("movimento");
    QTest::addColumn<QString>("displayMovimento");
    QTest::newRow("digit runs") << QString() << FrameWeight1250 << "1250" << 1250.0 << QString()
                                << QString() << QByteArray() << QString();
    QTest::newRow("toledo") << "toledo" << QByteArray("\x02,0 001250000000\r") << "12.50" << 12.5
                            << "kg"
                            << "gross" << QByteArray("\x02,8 001300000000\r") << "13.00";
    QTest::newRow("sics") << "sics" << QByteArray("S S      12.50 kg\r\n") << "12.50" << 12.5
                          << "kg" << QString() << QByteArray("S D      13.00 kg\r\n") << "13.00";
    QTest::newRow("sma") << "sma" << QByteArray("\n 1G       5.025lb \r") << "5.025" << 5.025
                         << "lb"
                         << "gross" << QByteArray("\n 1GM      6.000lb \r") << "6.000";
    QTest::newRow("nci") << "nci" << QByteArray("\n  12.50lb\r\n00\r\x03") << "12.50" << 12.5
                         << "lb" << QString() << QByteArray("\n  13.00lb\r\n10\r\x03") << "13.00";
    QTest::newRow("ascii") << "ascii" << QByteArray("ST,NT,+0012.50kg\r\n") << "12.50" << 12.5
                           << "kg"
                           << "net" << QByteArray("US,NT,+0013.00kg\r\n") << "13.00";
}

void TestWeb::streamCarriesEachFormatsFields()
{
    QFETCH(QString, formato);
    QFETCH(QByteArray, estavel);
    QFETCH(QString, display);
    QFETCH(double, peso);
    QFETCH(QString, unidade);
    QFETCH(QString, brutoLiquido);
    QFETCH(QByteArray, movimento);
    QFETCH(QString, displayMovimento);
    const auto textoOuNulo = [](const QString &ATexto) {
        return ATexto.isNull() ? QJsonValue(QJsonValue::Null) : QJsonValue(ATexto);
    };
    Configura(QString(), QStringLiteral("Formato_BL1=") + formato);
    Inicia();
    ClienteFluxo cliente(FPortaWeb);
    QVERIFY(cliente.Conectado());
    FScale->Stream(estavel);
    QVERIFY(cliente.Espera([&](const QJsonObject &m) { return m.value("display") == display; }));
    QJsonObject objeto;
    for (const QJsonObject &m : std::as_const(cliente.Mensagens))
        if (m.value("display") == display)
            objeto = m;
    QCOMPARE(objeto.value("format"), textoOuNulo(formato.isEmpty() ? QString() : formato));
    QCOMPARE(objeto.value("weight").toDouble(), peso);
    QCOMPARE(objeto.value("unit"), textoOuNulo(unidade));
    QCOMPARE(objeto.value("grossNet"), textoOuNulo(brutoLiquido));
    if (formato.isEmpty()) {
        QVERIFY(objeto.value("live").isNull());
        return;
    }
    QCOMPARE(objeto.value("live")["display"].toString(), display);
    QCOMPARE(objeto.value("live")["weight"].toDouble(), peso);
    QCOMPARE(objeto.value("live")["motion"].toBool(), false);
    QCOMPARE(objeto.value("live")["range"].toString(), QStringLiteral("ok"));

    FScale->Stream(movimento);
    QVERIFY(cliente.Espera([&](const QJsonObject &m) {
        return m.value("live")["motion"].toBool() && m.value("live")["display"] == displayMovimento
            && m.value("display") == display && m.value("weight").toDouble() == peso;
    }));
}

void TestWeb::slowStreamClientIsDropped()
{
    Configura(QString(), QStringLiteral("TempoLeituraCom=1"));
    TLimitesWeb limites;
    limites.FilaMaximaFluxo = 16 * 1024;
    Inicia(limites);

    // The slow client asks for the stream and then never reads; its receive buffer is small.
    const int lento = FluxoCru(FPortaWeb);
    QVERIFY(lento >= 0);
    const auto fechaLento = qScopeGuard([lento] { close(lento); });
    ClienteFluxo rapido(FPortaWeb);
    QVERIFY(rapido.Conectado());
    const auto clientesFluxo = [this] {
        return Metrica(
            Pedido(FPortaWeb, "GET", "/metrics").Corpo, R"(varnock_clients{face="websocket"})");
    };
    QVERIFY(WaitFor([&] { return clientesFluxo() == 2; }));

    // The weight changes at every reading until the slow client's queue passes the limit.
    QTimer alterna;
    bool par = false;
    QObject::connect(&alterna, &QTimer::timeout,
        [&] { FScale->Write((par = !par) ? FrameWeight1250 : FrameWeight2480); });
    alterna.start(2);
    QVERIFY2(WaitFor([&] { return clientesFluxo() == 1; }, 120000),
        qPrintable(QString::number(rapido.Mensagens.size())));
    const int recebidas = rapido.Mensagens.size();
    QVERIFY(WaitFor([&] { return rapido.Mensagens.size() > recebidas + 10; }));
    QCOMPARE(rapido.FSocket.state(), QAbstractSocket::ConnectedState);
}

// A client that sends pings and never reads makes the server queue a pong for each: those count
// against its queue like messages, and the client is dropped before memory grows.
void TestWeb::pingingClientThatNeverReadsIsDropped()
{
    Configura();
    // No heartbeat during the test: only the pongs fill the client's queue.
    TLimitesWeb limites;
    limites.IntervaloBatimentoMs = 600000;
    limites.PrazoPingMs = 1200000;
    Inicia(limites);
    const int inundador = FluxoCru(FPortaWeb);
    QVERIFY(inundador >= 0);
    const auto fecha = qScopeGuard([inundador] { close(inundador); });
    ClienteFluxo outro(FPortaWeb);
    QVERIFY(outro.Conectado());
    const qint64 antes = MemoriaResidenteKiB();

    // Masked ping frames with 125 bytes of payload, as many as the socket takes.
    QByteArray ping("\x89\xfd\x01\x02\x03\x04", 6);
    ping += QByteArray(125, 'p');
    QByteArray rajada;
    for (int i = 0; i < 64; ++i)
        rajada += ping;
    bool derrubado = false;
    QElapsedTimer tempo;
    tempo.start();
    while (!derrubado && tempo.elapsed() < 20000) {
        const ssize_t enviados
            = ::send(inundador, rajada.constData(), rajada.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        derrubado = enviados < 0 && errno != EAGAIN && errno != EWOULDBLOCK;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    QVERIFY2(derrubado, "the client that never reads its pongs is still connected");
    // Under AddressSanitizer freed memory waits in its quarantine, so resident memory says
    // nothing of the client's queue there; the drop above is checked all the same.
    if (!SobAddressSanitizer)
        QVERIFY2(MemoriaResidenteKiB() - antes < 5 * 1024,
            qPrintable(QStringLiteral("grew by %1 KiB").arg(MemoriaResidenteKiB() - antes)));
    FScale->Stream(FrameWeight1250);
    QVERIFY(outro.Espera([](const QJsonObject &m) { return m.value("weight") == 1250; }));
    QCOMPARE(outro.FSocket.state(), QAbstractSocket::ConnectedState);
}

// Every client gets heartbeats (the live page's sign that the server is alive); one that
// answers no ping is closed, one that answers stays.
void TestWeb::streamCarriesHeartbeatAndClosesSilentClients()
{
    Configura();
    TLimitesWeb limites;
    limites.IntervaloBatimentoMs = 100;
    limites.PrazoPingMs = 600;
    Inicia(limites);
    ClienteFluxo vivo(FPortaWeb);
    QVERIFY(vivo.Conectado());
    QCOMPARE(vivo.Mensagens.first().value("heartbeatMs").toInt(), 100);
    const int mudo = FluxoCru(FPortaWeb);
    QVERIFY(mudo >= 0);
    const auto fecha = qScopeGuard([mudo] { close(mudo); });

    // The silent client reads what comes (heartbeats and pings) until the server closes it.
    bool fechado = false;
    QVERIFY(WaitFor([&] {
        char bytes[4096];
        for (;;) {
            const ssize_t lidos = ::recv(mudo, bytes, sizeof bytes, MSG_DONTWAIT);
            if (lidos == 0 || (lidos < 0 && errno != EAGAIN && errno != EWOULDBLOCK))
                fechado = true;
            if (lidos <= 0)
                break;
        }
        return fechado;
    }));
    const auto batimentos = [&] {
        int n = 0;
        for (const QJsonObject &m : vivo.Mensagens)
            n += m.value("type") == "heartbeat" && !m.value("at").toString().isEmpty();
        return n;
    };
    QVERIFY(WaitFor([&] { return batimentos() >= 10; }));
    QCOMPARE(vivo.FSocket.state(), QAbstractSocket::ConnectedState);
}

void TestWeb::connectionLimitAndIdleTimeOut()
{
    Configura();
    TLimitesWeb limites;
    limites.MaxConexoes = 3;
    limites.DivisorPorEndereco = 1;
    limites.TempoOciosoMs = 300;
    Inicia(limites);
    // Stream clients are not idle connections: with the limit held by them a request gets 503.
    std::list<ClienteFluxo> fluxos;
    for (int i = 0; i < 3; ++i) {
        fluxos.emplace_back(FPortaWeb);
        QVERIFY(fluxos.back().Conectado());
    }
    const RespostaLida cheio = Pedido(FPortaWeb, "GET", "/");
    QCOMPARE(cheio.Status, 503);
    QCOMPARE(cheio.Campos.value("connection"), QByteArray("close"));
    fluxos.clear();
    QVERIFY(WaitFor([&] { return Pedido(FPortaWeb, "GET", "/api/v1/scales/1").Status == 200; }));

    // Idle connections are closed.
    QList<std::shared_ptr<QTcpSocket>> conexoes;
    for (int i = 0; i < 3; ++i) {
        conexoes.append(std::make_shared<QTcpSocket>());
        conexoes.last()->connectToHost(QHostAddress::LocalHost, FPortaWeb);
        QVERIFY(conexoes.last()->waitForConnected(5000));
    }
    for (const auto &c : conexoes)
        QVERIFY(WaitFor([&] { return c->state() == QAbstractSocket::UnconnectedState; }));
    QCOMPARE(Pedido(FPortaWeb, "GET", "/api/v1/scales/1").Status, 200);
    // A connection that sends half a head and stops is closed as well.
    QTcpSocket meio;
    meio.connectToHost(QHostAddress::LocalHost, FPortaWeb);
    QVERIFY(meio.waitForConnected(5000));
    meio.write("GET /api/v1/scales HTTP/1.1\r\nHost: 127.0.0.1\r\n");
    QVERIFY(WaitFor([&] { return meio.state() == QAbstractSocket::UnconnectedState; }));
}

// At the limit the connection that has waited longest for a request makes room; one peer
// address holds at most its share, and a request beyond it is answered 503 in full, not reset.
void TestWeb::fullFaceMakesRoomOrRefusesWithoutReset()
{
    Configura();
    TLimitesWeb limites;
    limites.MaxConexoes = 4;
    limites.DivisorPorEndereco = 2;
    Inicia(limites);
    const auto conecta = [this](const char *AOrigem) {
        auto socket = std::make_shared<QTcpSocket>();
        socket->bind(QHostAddress(QString::fromLatin1(AOrigem)));
        socket->connectToHost(QHostAddress::LocalHost, FPortaWeb);
        socket->waitForConnected(5000);
        return socket;
    };
    const auto pede = [](QTcpSocket &ASocket) {
        ASocket.write("GET /api/v1/scales/1 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        QByteArray resposta;
        WaitFor([&] {
            resposta += ASocket.readAll();
            return resposta.contains("\r\n\r\n")
                || ASocket.state() != QAbstractSocket::ConnectedState;
        });
        resposta += ASocket.readAll();
        return resposta.split(' ').value(1).toInt();
    };
    // Each connection is served once and stays open, a1 the first to wait for more.
    auto a1 = conecta("127.0.0.1");
    QCOMPARE(pede(*a1), 200);
    auto a2 = conecta("127.0.0.1");
    QCOMPARE(pede(*a2), 200);
    // A third from the same address is beyond its share: a whole 503, then the close.
    auto a3 = conecta("127.0.0.1");
    QCOMPARE(pede(*a3), 503);
    QVERIFY(WaitFor([&] { return a3->state() == QAbstractSocket::UnconnectedState; }));

    auto b1 = conecta("127.0.0.2");
    QCOMPARE(pede(*b1), 200);
    auto b2 = conecta("127.0.0.2");
    QCOMPARE(pede(*b2), 200);
    // The face is full; a newcomer from a third address is served, and the connection that has
    // waited longest for a request (a1) is closed with 408.
    auto c1 = conecta("127.0.0.3");
    QCOMPARE(pede(*c1), 200);
    QVERIFY(WaitFor([&] { return a1->bytesAvailable() > 0; }));
    QVERIFY(a1->readAll().startsWith("HTTP/1.1 408 "));
    QVERIFY(WaitFor([&] { return a1->state() == QAbstractSocket::UnconnectedState; }));
    QCOMPARE(a2->state(), QAbstractSocket::ConnectedState);
    QCOMPARE(PerguntaProtocolo(FPorta, "CFGB"), QByteArray("1"));
}

void TestWeb::requestsAnsweredAsTheRfcsSay_data()
{
    QTest::addColumn<QByteArray>("pedido");
    QTest::addColumn<int>("status");

    const QByteArray lista = "GET /api/v1/scales HTTP/1.1\r\n";
    QTest::newRow("no Host") << lista + "\r\n" << 400;
    QTest::newRow("two Hosts") << lista + "Host: 127.0.0.1\r\nHost: localhost\r\n\r\n" << 400;
    QTest::newRow("HTTP/1.0 without Host")
        << QByteArray("GET /api/v1/scales HTTP/1.0\r\n\r\n") << 200;
    QTest::newRow("bare line feeds, head unfinished")
        << QByteArray("GET / HTTP/1.1\nHost: 127.0.0.1\n") << 400;
    QTest::newRow("TLS hello") << QByteArrayLiteral("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03")
                               << 400;
    QTest::newRow("unknown expectation") << QByteArray(
        "POST /api/v1/scales/1/clear-zero HTTP/1.1\r\nHost: 127.0.0.1\r\n"
        "Expect: teapot\r\n\r\n") << 417;
    QTest::newRow("own origin behind an HTTPS proxy")
        << QByteArray("POST /api/v1/scales/1/clear-zero HTTP/1.1\r\nHost: balanzas.example\r\n"
                      "Origin: https://balanzas.example\r\nContent-Length: 0\r\n\r\n")
        << 200;
}

// Each answered at once (not after the 30 s wait for a complete head), with a Date.
void TestWeb::requestsAnsweredAsTheRfcsSay()
{
    QFETCH(QByteArray, pedido);
    QFETCH(int, status);
    Configura(QStringLiteral("Token=s3cret"));
    Inicia();
    // With a token any Host is served; the token itself is not what these requests test.
    const QByteArray autorizado
        = QByteArray(pedido).replace("\r\n\r\n", "\r\nAuthorization: Bearer s3cret\r\n\r\n");
    QElapsedTimer tempo;
    tempo.start();
    const RespostaLida r = PedidoCru(FPortaWeb, autorizado);
    QCOMPARE(r.Status, status);
    QVERIFY2(tempo.elapsed() < 5000, qPrintable(QString::number(tempo.elapsed())));
    QVERIFY2(QRegularExpression(R"(^[A-Z][a-z]{2}, \d\d [A-Z][a-z]{2} \d{4} \d\d:\d\d:\d\d GMT$)")
                 .match(QString::fromLatin1(r.Campos.value("date")))
                 .hasMatch(),
        r.Campos.value("date").constData());
}

void TestWeb::headAndContinueAsTheRfcsSay()
{
    Configura();
    Inicia();
    // HEAD: the fields of GET, its Content-Length too, and no body.
    QTcpSocket cabeca;
    cabeca.connectToHost(QHostAddress::LocalHost, FPortaWeb);
    QVERIFY(cabeca.waitForConnected(5000));
    cabeca.write("HEAD /api/v1/scales/1 HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    QByteArray resposta;
    QVERIFY(WaitFor([&] {
        resposta += cabeca.readAll();
        return cabeca.state() == QAbstractSocket::UnconnectedState;
    }));
    resposta += cabeca.readAll();
    QVERIFY2(resposta.startsWith("HTTP/1.1 200 OK\r\n"), resposta.constData());
    QVERIFY(resposta.endsWith("\r\n\r\n"));
    QVERIFY(!resposta.contains("Content-Length: 0\r\n"));
    QVERIFY(resposta.contains("Content-Type: application/json\r\n"));

    // Expect: 100-continue: the interim reply first, then the body is awaited and answered.
    QTcpSocket continua;
    continua.connectToHost(QHostAddress::LocalHost, FPortaWeb);
    QVERIFY(continua.waitForConnected(5000));
    continua.write("POST /api/v1/scales/1/clear-zero HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                   "Content-Length: 2\r\nExpect: 100-continue\r\n\r\n");
    QByteArray interina;
    QVERIFY(WaitFor([&] {
        interina += continua.readAll();
        return interina.contains("\r\n\r\n");
    }));
    QCOMPARE(interina, QByteArray("HTTP/1.1 100 Continue\r\n\r\n"));
    continua.write("{}");
    QByteArray final;
    QVERIFY(WaitFor([&] {
        final += continua.readAll();
        return final.contains("\r\n\r\n");
    }));
    QVERIFY2(final.startsWith("HTTP/1.1 200 OK\r\n"), final.constData());
}

void TestWeb::malformedRequestsLeaveBothFacesAnswering_data()
{
    QTest::addColumn<QByteArray>("pedido");
    QTest::addColumn<int>("status");

    const QByteArray host = "Host: 127.0.0.1\r\n";
    QTest::newRow("headers over 8 KiB")
        << "GET / HTTP/1.1\r\n" + host + "X-Big: " + QByteArray(9000, 'a') + "\r\n\r\n"
        << 431;
    QTest::newRow("endless header line") << "GET / HTTP/1.1\r\nX: " + QByteArray(20000, 'a') << 431;
    QTest::newRow("request line too long") << "GET /" + QByteArray(3000, 'a') + " HTTP/1.1\r\n\r\n"
                                           << 414;
    QTest::newRow("garbage") << QByteArrayLiteral(
        "\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03\r\n\r\n")
                             << 400;
    QTest::newRow("no version") << "GET /\r\n" + host + "\r\n" << 400;
    QTest::newRow("HTTP/2.0") << "GET / HTTP/2.0\r\n" + host + "\r\n" << 505;
    QTest::newRow("absolute target") << "GET http://x/ HTTP/1.1\r\n" + host + "\r\n" << 400;
    QTest::newRow("bare line feeds") << "GET / HTTP/1.1\n" + host + "\n\n\r\n\r\n" << 400;
    QTest::newRow("header without colon") << "GET / HTTP/1.1\r\n" + host + "Nonsense\r\n\r\n"
                                          << 400;
    QTest::newRow("folded header") << "GET / HTTP/1.1\r\n" + host + " folded\r\n\r\n" << 400;
    QTest::newRow("control character") << "GET / HTTP/1.1\r\n" + host
            + "X: a\x01"
              "b\r\n\r\n" << 400;
    QTest::newRow("negative length")
        << "POST /api/v1/scales/1/clear-zero HTTP/1.1\r\n" + host + "Content-Length: -5\r\n\r\n"
        << 400;
    QTest::newRow("two lengths") << "POST /api/v1/scales/1/clear-zero HTTP/1.1\r\n" + host
            + "Content-Length: 1\r\nContent-Length: 2\r\n\r\nab"
                                 << 400;
    QTest::newRow("huge length") << "POST /api/v1/scales/1/clear-zero HTTP/1.1\r\n" + host
            + "Content-Length: 99999999999999999999\r\n\r\n"
                                 << 400;
    QTest::newRow("chunked") << "POST /api/v1/scales/1/clear-zero HTTP/1.1\r\n" + host
            + "Transfer-Encoding: chunked\r\n\r\n0\r\n\r\n"
                             << 400;
    QTest::newRow("body over 4 KiB") << "POST /api/v1/scales/1/clear-zero HTTP/1.1\r\n" + host
            + "Content-Length: 1000000\r\n\r\n"
                                     << 413;
    QTest::newRow("bad JSON") << "POST /api/v1/scales/1/clear-zero HTTP/1.1\r\n" + host
            + "Content-Length: 7\r\n\r\n{\"a\":}}"
                              << 400;
    QTest::newRow("WebSocket without key") << "GET /api/v1/stream HTTP/1.1\r\n" + host
            + "Upgrade: websocket\r\nConnection: Upgrade\r\n\r\n"
                                           << 400;
}

void TestWeb::malformedRequestsLeaveBothFacesAnswering()
{
    QFETCH(QByteArray, pedido);
    QFETCH(int, status);
    Configura();
    Inicia();
    FScale->Stream(FrameWeight1250);
    QVERIFY(WaitFor([&] { return PerguntaProtocolo(FPorta, "PSB1") == "S1250"; }));

    const RespostaLida r = PedidoCru(FPortaWeb, pedido);
    QCOMPARE(r.Status, status);
    QCOMPARE(r.Campos.value("content-type"), QByteArray("application/json"));

    QVERIFY(WaitFor([&] {
        return Pedido(FPortaWeb, "GET", "/api/v1/scales/1").Json().value("weight") == 1250;
    }));
    QVERIFY(WaitFor([&] { return PerguntaProtocolo(FPorta, "PSB1") == "S1250"; }));
}

void TestWeb::frameFloodLeavesBothFacesAnswering()
{
    Configura();
    Inicia();
    FScale->Stream(FrameWeight1250);
    ClienteFluxo inundador(FPortaWeb);
    QVERIFY(inundador.Conectado());
    const QString pedaco(1000, QLatin1Char('x'));
    for (int i = 0; i < 5000; ++i)
        inundador.FSocket.sendTextMessage(pedaco);
    inundador.FSocket.sendBinaryMessage(QByteArray(100000, 'y'));
    inundador.FSocket.flush();
    // A message larger than a listener ever needs to send closes its connection.
    QVERIFY(WaitFor(
        [&] { return inundador.FSocket.state() == QAbstractSocket::UnconnectedState; }, 60000));

    ClienteFluxo outro(FPortaWeb);
    QVERIFY(outro.Conectado());
    QVERIFY(WaitFor([&] { return PerguntaProtocolo(FPorta, "PSB1") == "S1250"; }));
    QVERIFY(WaitFor([&] {
        return Pedido(FPortaWeb, "GET", "/api/v1/scales/1").Json().value("weight") == 1250;
    }));
}

void TestWeb::livePageShowsWeightInBrowser()
{
    const QString chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
    if (chromium.isEmpty())
        QSKIP("chromium is not installed (scripts/install-deps.sh installs it)");
    Configura();
    ServidorWeb &s = Inicia();
    FScale->Stream(FrameWeight1250);
    QVERIFY(WaitFor([&] { return s.Servico.Instantaneo(1).PesoEstavel == "1250"; }));

    // The page as the browser has built it from the stream, after a few seconds of its time.
    // A busy machine may end the browser's time before the stream's first message: it loads
    // the page again then.
    const auto pesoMostrado = [&] {
        QString dom;
        for (int tentativa = 0; tentativa < 4; ++tentativa) {
            QProcess navegador;
            navegador.start(chromium,
                { "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
                    "--user-data-dir=" + FDir->filePath("chromium"), "--virtual-time-budget=8000",
                    "--dump-dom", QStringLiteral("http://127.0.0.1:%1/").arg(FPortaWeb) });
            WaitFor([&] { return navegador.state() == QProcess::NotRunning; }, 120000);
            dom = QString::fromUtf8(navegador.readAllStandardOutput());
            const QRegularExpressionMatch m
                = QRegularExpression(R"(id="balanca1".*?class="peso">([^<]*)<)",
                    QRegularExpression::DotMatchesEverythingOption)
                      .match(dom);
            if (m.hasMatch())
                return m.captured(1);
        }
        return QStringLiteral("(no weight in the page) ") + dom.right(600);
    };
    QCOMPARE(pesoMostrado(), QStringLiteral("1250"));
    FScale->Stream(FrameWeight2480);
    QVERIFY(WaitFor([&] { return s.Servico.Instantaneo(1).PesoEstavel == "2480"; }));
    QCOMPARE(pesoMostrado(), QStringLiteral("2480"));
}

// The page reaches the server through a relay that stops passing the stream's bytes right
// after the snapshot, as a hung server or a lost link would: with no heartbeat the page stops
// calling itself live and greys out the weight, instead of showing it as current.
void TestWeb::livePageMarksItselfNotLiveWhenStreamStops()
{
    const QString chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
    if (chromium.isEmpty())
        QSKIP("chromium is not installed (scripts/install-deps.sh installs it)");
    Configura();
    TLimitesWeb limites;
    limites.IntervaloBatimentoMs = 200;
    ServidorWeb &s = Inicia(limites);
    FScale->Stream(FrameWeight1250);
    QVERIFY(WaitFor([&] { return s.Servico.Instantaneo(1).PesoEstavel == "1250"; }));

    QTcpServer rele;
    QVERIFY(rele.listen(QHostAddress::LocalHost));
    bool fluxoCortado = false;
    QObject::connect(&rele, &QTcpServer::newConnection, [&] {
        while (QTcpSocket *navegador = rele.nextPendingConnection()) {
            auto *servidor = new QTcpSocket(navegador);
            auto ehFluxo = std::make_shared<bool>(false);
            servidor->connectToHost(QHostAddress::LocalHost, FPortaWeb);
            QObject::connect(navegador, &QTcpSocket::readyRead, servidor, [=] {
                const QByteArray dados = navegador->readAll();
                *ehFluxo = *ehFluxo || dados.startsWith("GET /api/v1/stream");
                servidor->write(dados);
            });
            QObject::connect(servidor, &QTcpSocket::readyRead, navegador, [=, &fluxoCortado] {
                const QByteArray dados = servidor->readAll();
                if (*ehFluxo && fluxoCortado)
                    return;
                navegador->write(dados);
                fluxoCortado = fluxoCortado || (*ehFluxo && dados.contains("snapshot"));
            });
            QObject::connect(
                navegador, &QTcpSocket::disconnected, navegador, &QObject::deleteLater);
        }
    });

    // A busy machine may end the browser's time before the stream's first message: the page is
    // loaded again then.
    QString dom;
    for (int tentativa = 0; tentativa < 4 && !dom.contains(QStringLiteral(">1250<")); ++tentativa) {
        fluxoCortado = false;
        QProcess navegador;
        navegador.start(chromium,
            { "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
                "--user-data-dir=" + FDir->filePath("chromium"), "--virtual-time-budget=5000",
                "--dump-dom", QStringLiteral("http://127.0.0.1:%1/").arg(rele.serverPort()) });
        WaitFor([&] { return navegador.state() == QProcess::NotRunning; }, 120000);
        dom = QString::fromUtf8(navegador.readAllStandardOutput());
    }
    const QString corpo = dom.mid(dom.indexOf(QStringLiteral("<header>")));
    QVERIFY2(corpo.contains(QStringLiteral(">1250<")), qPrintable(corpo.left(1500)));
    QVERIFY2(corpo.contains(QStringLiteral("<span id=\"conexao\" class=\"\">Sin conexión</span>")),
        qPrintable(corpo.left(1500)));
    QVERIFY2(corpo.contains(QStringLiteral("class=\"balanca inativa\" id=\"balanca1\"")),
        qPrintable(corpo.left(1500)));
}

QTEST_MAIN(TestWeb)
#include "tst_web.moc"
