#include "TApiPesagens.h"
#include "TAssinaturaRegistros.h"
#include "TBancoPesagens.h"
#include "TRegistroPesagens.h"
#include "TRegraRegistro.h"
#include "TServidorHttp.h"
#include "WebFixture.h"
#include "WebTestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QWebSocket>
#include <arpa/inet.h>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{

const QByteArray FrameWeightZero = QByteArrayLiteral("000000\r000000\r000000\r000000\r");

// The service, the protocol and the web face as the program wires them, with the record of
// weighings.
struct ServidorPesagens {
    ServidorPesagens() { Base.Web.SetRegistro(&Registro); }
    ServidorWeb Base;
    TRegistroPesagens Registro { Base.Servico, Base.Saida };
};

// Runs the sqlite3 tool on AArquivo with ASql; its exit status.
int Sqlite3(const QString &AArquivo, const QString &ASql)
{
    QProcess sqlite;
    sqlite.start(QStringLiteral("sqlite3"), { AArquivo, ASql });
    if (!sqlite.waitForFinished(15000))
        return -1;
    return sqlite.exitCode();
}

// Registers a weighing without the web face and waits for the answer, which comes once the
// record is on disk.
TResultadoRegistro RegistraEEspera(
    TRegistroPesagens &ARegistro, int ABalanca, const QString &AReferencia = {})
{
    auto resultado = std::make_shared<std::optional<TResultadoRegistro>>();
    if (const std::optional<TResultadoRegistro> agora = ARegistro.Registra(ABalanca, AReferencia,
            {}, [resultado](const TResultadoRegistro &AResultado) { *resultado = AResultado; }))
        return *agora;
    WaitFor([&] { return resultado->has_value(); });
    return resultado->value_or(TResultadoRegistro { 0, {}, {}, {} });
}

// The verification's list of bad records as "seq reason" entries ("seq-through reason" for a
// run of missing ones) joined by "; ".
QString Ruins(const QJsonObject &AVerificacao)
{
    QStringList ruins;
    for (const QJsonValue &v : AVerificacao.value("bad").toArray()) {
        const QJsonObject ruim = v.toObject();
        QString seq = QString::number(ruim.value("seq").toInteger());
        if (ruim.contains("through"))
            seq += QLatin1Char('-') + QString::number(ruim.value("through").toInteger());
        ruins << seq + QLatin1Char(' ') + ruim.value("reason").toString();
    }
    return ruins.join(QStringLiteral("; "));
}

// A stored record with every field given, its reference AReferencia.
TPesagem PesagemCom(const QString &AReferencia)
{
    TPesagem p;
    p.Seq = 7;
    p.Id = IdPesagem(1, 7);
    p.Momento = QDateTime(QDate(2026, 12, 13), QTime(10, 15), Qt::UTC);
    p.Visor = QStringLiteral("-0.35");
    p.Peso = QStringLiteral("-0.35");
    p.Unidade = QStringLiteral("kg");
    p.BrutoLiquido = QStringLiteral("net");
    p.Tara = QStringLiteral("10.35");
    p.Formato = QStringLiteral("toledo");
    p.Origem = QStringLiteral("serial:/dev/ttyUSB0");
    p.Cliente = QStringLiteral("127.0.0.1");
    p.Referencia = AReferencia;
    p.Hash = HashPesagem(HashInicial, p);
    return p;
}
// A loopback client with a receive buffer of 64 KiB that reads only when told to, so that what
// a server sends piles up on the server's side instead of in the client's buffer.
class SlowReader
{
public:
    explicit SlowReader(quint16 APort)
        : FSocket(::socket(AF_INET, SOCK_STREAM, 0))
    {
        const int buffer = 64 * 1024;
        ::setsockopt(FSocket, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
        sockaddr_in endereco {};
        endereco.sin_family = AF_INET;
        endereco.sin_port = htons(APort);
        endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        FConnected
            = ::connect(FSocket, reinterpret_cast<sockaddr *>(&endereco), sizeof endereco) == 0;
    }
    ~SlowReader() { ::close(FSocket); }
    SlowReader(const SlowReader &) = delete;
    SlowReader &operator=(const SlowReader &) = delete;

    bool Connected() const { return FConnected; }
    void Send(const QByteArray &ABytes) { ::send(FSocket, ABytes.constData(), ABytes.size(), 0); }
    // Bytes are waiting to be read, or the server has closed.
    bool Readable() const
    {
        pollfd p { FSocket, POLLIN, 0 };
        return ::poll(&p, 1, 0) > 0;
    }
    // Reads at most AMax bytes that are waiting; false once the server has closed.
    bool Read(qsizetype AMax)
    {
        QByteArray parte(AMax, Qt::Uninitialized);
        const ssize_t lidos = ::recv(FSocket, parte.data(), size_t(AMax), MSG_DONTWAIT);
        if (lidos > 0)
            Received += parte.left(lidos);
        return lidos != 0;
    }
    QByteArray Received;

private:
    int FSocket;
    bool FConnected = false;
};

} // namespace

class TestWeighings : public QObject, protected WebFixture<ServidorPesagens>
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void refusalRules_data();
    void refusalRules();
    void registrationFollowsTheScaleState_data();
    void registrationFollowsTheScaleState();
    void zeroReturnAcrossTwoRegistrations();
    void readBackByIdRangeAndCsv();
    void csvIsMadeAsTheClientReads_data();
    void csvIsMadeAsTheClientReads();
    void badRequestsAreRefused_data();
    void badRequestsAreRefused();
    void csvKeepsFormulasAsText_data();
    void csvKeepsFormulasAsText();
    void tareHasOneTypeOnEveryFace();
    void chainFindsEditsDeletionsAndSwaps_data();
    void chainFindsEditsDeletionsAndSwaps();
    void droppedStateTableIsNamed();
    void rewrittenChainIsCaughtBySignatureOrHead_data();
    void rewrittenChainIsCaughtBySignatureOrHead();
    void keyIsMadeOnceAndOnlyItsPublicHalfIsShown();
    void recordsOfAnOlderFileAreReportedUnsigned();
    void idempotencyKeyAnswersTheFirstRegistration();
    void idempotencyKeysAreKeptADay();
    void registrationsBeyondTheClientsRateGet429();
    void unusableDatabaseAnswers503WithOneStatusLine_data();
    void unusableDatabaseAnswers503WithOneStatusLine();
    void databaseLockedByAnotherProgramAnswers503();
    void settingsCounterCountsWeightSettingsOnly();
    void settingsChangesAreEventsInTheChain();
    void settingsEventsAndCounterCannotBeEditedUnseen_data();
    void settingsEventsAndCounterCannotBeEditedUnseen();
    void registrationsArrivingTogetherAreStoredInOrderBeforeTheirAnswer();
    void acceptedRegistrationTakesTheZeroReturnAtOnce();
    void registrationsQueuedWhenTheFileChangesAreStoredAndAnswered();
    void answerGivenOnceStoredCarriesTheCrossOriginFields();
    void streamCarriesEachRegistration();
    void livePageListsRegistrationsWithButtons();

private:
    void Configura(
        const QString &AGeral = {}, const QString &ARegistro = {}, const QString &AHttp = {});
    ServidorPesagens &Inicia();
    // Waits until scale 1 shows AWeight as its stable weight.
    bool EsperaPeso(const QString &AWeight);
    RespostaLida Registra(int ABalanca = 1, const QByteArray &ACorpo = {});
    RespostaLida Get(const QByteArray &ACaminho);
    QStringList LinhasRegistro() const;
};

void TestWeighings::initTestCase()
{
    if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty())
        QSKIP("the sqlite3 tool is not installed (scripts/install-deps.sh installs it)");
}

void TestWeighings::init()
{
    SetUpWebTest();
}

void TestWeighings::cleanup()
{
    TearDownWebTest();
}

// One serial scale read every 100 ms, then extra GERAL, REGISTRO and HTTP lines (the first of
// two equal keys is the one read).
void TestWeighings::Configura(const QString &AGeral, const QString &ARegistro, const QString &AHttp)
{
    WriteSettings(QStringLiteral("[GERAL]\n%1\nPortaHost=%2\nTempoLeituraCom=100\n"
                                 "TipoLeituraOrigem_BL1=S\n"
                                 "[frameConfiguracaoSerialBL1]\nPort=%3\nBaudRate=9600\n"
                                 "[HTTP]\nPorta=%4\n%6\n[REGISTRO]\n%5\n")
                      .arg(AGeral)
                      .arg(FPorta)
                      .arg(FScale->DevicePath())
                      .arg(FPortaWeb)
                      .arg(ARegistro, AHttp));
}

ServidorPesagens &TestWeighings::Inicia()
{
    FServidor = std::make_unique<ServidorPesagens>();
    FServidor->Base.Inicia();
    return *FServidor;
}

bool TestWeighings::EsperaPeso(const QString &AWeight)
{
    return WaitFor([&] {
        const TInstantaneoBalanca i = FServidor->Base.Servico.Instantaneo(1);
        return i.EstavelEm.isValid() && i.PesoEstavel == AWeight
            && i.Estado == TEstadoBalanca::Lendo;
    });
}

RespostaLida TestWeighings::Registra(int ABalanca, const QByteArray &ACorpo)
{
    return Pedido(FPortaWeb, "POST",
        "/api/v1/scales/" + QByteArray::number(ABalanca) + "/weighings",
        { { "Content-Type", "application/json" } }, ACorpo);
}

RespostaLida TestWeighings::Get(const QByteArray &ACaminho)
{
    return Pedido(FPortaWeb, "GET", ACaminho);
}

QStringList TestWeighings::LinhasRegistro() const
{
    return FServidor->Base.Saida.Linhas.filter(QStringLiteral("Registro ::> No se"));
}

void TestWeighings::refusalRules_data()
{
    QTest::addColumn<TEstadoPesagem>("estado");
    QTest::addColumn<QString>("codigo");

    TEstadoPesagem estavel;
    estavel.Estado = TEstadoBalanca::Lendo;
    estavel.TemPesoEstavel = true;
    estavel.Visor = estavel.Peso = QStringLiteral("1250");
    QTest::newRow("reading, stable") << estavel << QString();

    const auto com = [&estavel](const std::function<void(TEstadoPesagem &)> &AMuda) {
        TEstadoPesagem e = estavel;
        AMuda(e);
        return e;
    };
    for (const TEstadoBalanca estado : { TEstadoBalanca::Nenhum, TEstadoBalanca::Parado,
             TEstadoBalanca::Falhou, TEstadoBalanca::Reconectando })
        QTest::addRow("%s", qPrintable(NomeEstado(estado)))
            << com([estado](TEstadoPesagem &e) { e.Estado = estado; }) << "link-down";
    QTest::newRow("silent") << com([](TEstadoPesagem &e) { e.Estado = TEstadoBalanca::Silencioso; })
                            << "no-stable-weight";
    QTest::newRow("no stable step yet")
        << com([](TEstadoPesagem &e) { e.TemPesoEstavel = false; }) << "no-stable-weight";
    QTest::newRow("over range") << com([](TEstadoPesagem &e) { e.Faixa = TFaixaPeso::Acima; })
                                << "out-of-range";
    QTest::newRow("under range") << com([](TEstadoPesagem &e) { e.Faixa = TFaixaPeso::Abaixo; })
                                 << "out-of-range";
    QTest::newRow("in motion") << com([](TEstadoPesagem &e) { e.EmMovimento = true; }) << "motion";
    QTest::newRow("pass-through-zero, not passed") << com([](TEstadoPesagem &e) {
        e.UtilizaPassaZero = true;
        e.PassouZero = false;
    }) << "no-zero-return";
    QTest::newRow("not passed, rule off")
        << com([](TEstadoPesagem &e) { e.PassouZero = false; }) << QString();
    QTest::newRow("link down outranks motion") << com([](TEstadoPesagem &e) {
        e.Estado = TEstadoBalanca::Falhou;
        e.EmMovimento = true;
    }) << "link-down";
}

void TestWeighings::refusalRules()
{
    QFETCH(TEstadoPesagem, estado);
    QFETCH(QString, codigo);
    const std::optional<TMotivoRecusa> motivo = MotivoRecusa(estado);
    QCOMPARE(motivo ? CodigoRecusa(*motivo) : QString(), codigo);
    if (motivo)
        QVERIFY(!TextoRecusa(*motivo).isEmpty());
}

// Real scale states through the API: the answer's status and code, and only a 201 stores a
// record.
void TestWeighings::registrationFollowsTheScaleState_data()
{
    QTest::addColumn<QString>("caso");
    QTest::addColumn<int>("balanca");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("codigo");
    QTest::newRow("stable weight") << "stable" << 1 << 201 << QString();
    QTest::newRow("scale without a source") << "stable" << 2 << 409 << "link-down";
    QTest::newRow("no reading yet") << "quiet" << 1 << 409 << "no-stable-weight";
    QTest::newRow("flag cleared as by PSL1") << "cleared" << 1 << 409 << "no-zero-return";
    QTest::newRow("service stopped") << "stopped" << 1 << 409 << "link-down";
    QTest::newRow("format scale, stable") << "ascii stable" << 1 << 201 << QString();
    QTest::newRow("format scale in motion") << "ascii motion" << 1 << 409 << "motion";
    QTest::newRow("format scale over capacity") << "ascii over" << 1 << 409 << "out-of-range";
}

void TestWeighings::registrationFollowsTheScaleState()
{
    QFETCH(QString, caso);
    QFETCH(int, balanca);
    QFETCH(int, status);
    QFETCH(QString, codigo);
    // A scale in a format of its own: a stable frame first, then what the row shows now.
    const bool formato = caso.startsWith(QLatin1String("ascii"));
    Configura(QStringLiteral("PassaZero=1") + (formato ? "\nFormato_BL1=ascii" : ""));
    if (caso != QLatin1String("quiet"))
        FScale->Stream(formato ? QByteArray("ST,GS,+0012.50kg\r\n") : FrameWeight1250);
    ServidorPesagens &s = Inicia();
    if (caso != QLatin1String("quiet"))
        QVERIFY(EsperaPeso(formato ? QStringLiteral("12.50") : QStringLiteral("1250")));
    if (caso == QLatin1String("ascii motion") || caso == QLatin1String("ascii over")) {
        const bool movimento = caso.endsWith(QLatin1String("motion"));
        FScale->Stream(movimento ? "US,GS,+0013.00kg\r\n" : "OL,GS,        ,kg\r\n");
        QVERIFY(WaitFor([&] {
            const auto viva = s.Base.Servico.Instantaneo(1).LeituraViva;
            return viva && (movimento ? viva->Movimento : viva->Faixa == TFaixa::Acima);
        }));
    }
    if (caso == QLatin1String("cleared"))
        s.Base.Servico.LimpaPassouZero(1);
    if (caso == QLatin1String("stopped")) {
        // The web face stops with the service: nothing answers any more.
        s.Base.Servico.ParaServidor();
        QCOMPARE(Registra(balanca).Status, 0);
        const TResultadoRegistro r = RegistraEEspera(s.Registro, balanca);
        QCOMPARE(r.Status, status);
        QCOMPARE(r.Codigo, codigo);
        return;
    }
    const RespostaLida r = Registra(balanca);
    QVERIFY2(r.Status == status, r.Corpo.constData());
    QCOMPARE(r.Json().value("code").toString(), codigo);
    QCOMPARE(Get("/api/v1/weighings").Json().value("count").toInt(), status == 201 ? 1 : 0);
    if (formato && status == 201) {
        QCOMPARE(r.Json().value("display").toString(), QStringLiteral("12.50"));
        QCOMPARE(r.Json().value("unit").toString(), QStringLiteral("kg"));
        QCOMPARE(r.Json().value("format").toString(), QStringLiteral("ascii"));
    }
}

void TestWeighings::zeroReturnAcrossTwoRegistrations()
{
    Configura(QStringLiteral("PassaZero=1"));
    FScale->Stream(FrameWeight1250);
    Inicia();
    QVERIFY(EsperaPeso(QStringLiteral("1250")));
    QCOMPARE(Registra().Status, 201);
    const RespostaLida segunda = Registra();
    QCOMPARE(segunda.Status, 409);
    QCOMPARE(segunda.Json().value("code").toString(), QStringLiteral("no-zero-return"));
    // The legacy flag follows the registration, as after a client's PSL1.
    QCOMPARE(PerguntaProtocolo(FPorta, "PSB1"), QByteArray("N1250"));

    FScale->Stream(FrameWeightZero);
    QVERIFY(EsperaPeso(QStringLiteral("0")));
    FScale->Stream(FrameWeight1250);
    QVERIFY(EsperaPeso(QStringLiteral("1250")));
    const RespostaLida terceira = Registra();
    QCOMPARE(terceira.Status, 201);
    QCOMPARE(terceira.Json().value("seq").toInt(), 2);
}

void TestWeighings::readBackByIdRangeAndCsv()
{
    Configura();
    FScale->Stream(FrameWeight1250);
    Inicia();
    QVERIFY(EsperaPeso(QStringLiteral("1250")));
    const QList<QByteArray> referencias { "{\"reference\": \"ticket 7, first\"}",
        "{\"reference\": \"=cmd \\\"x\\\"\"}", {}, "{\"reference\": \"ação\"}" };
    QList<QJsonObject> gravadas;
    for (const QByteArray &corpo : referencias) {
        const RespostaLida r = Registra(1, corpo);
        QCOMPARE(r.Status, 201);
        QCOMPARE(r.Campos.value("location"),
            "/api/v1/weighings/" + r.Json().value("id").toString().toUtf8());
        gravadas << r.Json();
    }
    const QJsonObject primeira = gravadas.first();
    QCOMPARE(primeira.value("id").toString(), QStringLiteral("1-000001"));
    QCOMPARE(primeira.value("seq").toInt(), 1);
    QCOMPARE(primeira.value("scale").toInt(), 1);
    QCOMPARE(primeira.value("display").toString(), QStringLiteral("1250"));
    QCOMPARE(primeira.value("weight").toDouble(), 1250.0);
    QVERIFY(primeira.value("unit").isNull());
    QCOMPARE(primeira.value("client").toString(), QStringLiteral("127.0.0.1"));
    QCOMPARE(primeira.value("reference").toString(), QStringLiteral("ticket 7, first"));
    QCOMPARE(primeira.value("source").toString(), "serial:" + FScale->DevicePath());
    QCOMPARE(primeira.value("hash").toString().size(), 64);
    QCOMPARE(gravadas[3].value("reference").toString(), QStringLiteral("ação"));

    // By identification, exactly as answered.
    for (const QJsonObject &g : std::as_const(gravadas))
        QCOMPARE(Get("/api/v1/weighings/" + g.value("id").toString().toUtf8()).Json(), g);
    QCOMPARE(Get("/api/v1/weighings/2-000001").Status, 404);
    QCOMPARE(Get("/api/v1/weighings/1-999999").Status, 404);

    // By range: from included, to excluded; pages follow "next".
    const QByteArray segundo = gravadas[1].value("time").toString().toUtf8();
    const QJsonObject desde = Get("/api/v1/weighings?from=" + segundo).Json();
    QCOMPARE(desde.value("weighings").toArray().first().toObject().value("seq").toInt(), 2);
    const QJsonObject ate = Get("/api/v1/weighings?to=" + segundo + "&scale=1").Json();
    QCOMPARE(ate.value("count").toInt(), 1);
    QCOMPARE(Get("/api/v1/weighings?scale=2").Json().value("count").toInt(), 0);
    const QJsonObject pagina = Get("/api/v1/weighings?limit=3").Json();
    QCOMPARE(pagina.value("count").toInt(), 3);
    QCOMPARE(pagina.value("next").toInt(), 3);
    const QJsonObject resto = Get("/api/v1/weighings?after=3&limit=3").Json();
    QCOMPARE(resto.value("count").toInt(), 1);
    QVERIFY(resto.value("next").isNull());
    const QJsonArray ultimos = Get("/api/v1/weighings?last=2").Json().value("weighings").toArray();
    QCOMPARE(ultimos.size(), 2);
    QCOMPARE(ultimos[0].toObject().value("seq").toInt(), 3);
    QCOMPARE(ultimos[1].toObject().value("seq").toInt(), 4);

    // CSV with the same filters: quoted separators, no formula.
    const RespostaLida csv = Get("/api/v1/weighings.csv?limit=2");
    QCOMPARE(csv.Status, 200);
    QVERIFY(csv.Campos.value("content-type").startsWith("text/csv"));
    const QList<QByteArray> linhas = csv.Corpo.split('\n');
    QCOMPARE(linhas.size(), 4); // header, two records, the empty rest after the last line end
    QVERIFY(linhas[0].startsWith("id,seq,time,scale,display,weight,"));
    QVERIFY(linhas[1].contains(",\"ticket 7, first\","));
    QVERIFY(linhas[2].contains(",\"'=cmd \"\"x\"\"\","));
    // The check of each record read comes after the hash, so the columns before keep their
    // places.
    QVERIFY(linhas[0].trimmed().endsWith(",hash,verified,reason"));
    QVERIFY(linhas[2].trimmed().endsWith(
        "," + gravadas[1].value("hash").toString().toUtf8() + ",true,"));
}

void TestWeighings::csvIsMadeAsTheClientReads_data()
{
    QTest::addColumn<QByteArray>("query");
    QTest::addColumn<TFiltroPesagens>("filter");
    TFiltroPesagens todas;
    todas.Limite = 100000;
    QTest::newRow("every record") << QByteArray("limit=100000") << todas;
    TFiltroPesagens ultimas;
    ultimas.Balanca = 2;
    ultimas.Limite = 4500;
    ultimas.Ultimos = true;
    QTest::newRow("newest of one scale") << QByteArray("scale=2&last=4500") << ultimas;
}

// A long CSV (about 2 MB) asked for by a client that reads a little at a time: the server never
// holds more than a small part of it unsent, and the client gets every row, in order, exactly as
// the records read back in one go give them.
void TestWeighings::csvIsMadeAsTheClientReads()
{
    QFETCH(QByteArray, query);
    QFETCH(TFiltroPesagens, filter);
    constexpr int Registros = 10000;
    const QString arquivo = FDir->filePath(QStringLiteral("pesagens.sqlite"));
    {
        TBancoPesagens banco(arquivo);
        QList<TGravacao> pesagens;
        const QDateTime inicio = QDateTime::currentDateTimeUtc();
        for (int i = 0; i < Registros; ++i) {
            TPesagem p;
            p.Momento = inicio.addMSecs(i);
            p.Balanca = 1 + i % 2;
            p.Visor = p.Peso = QString::number(1000 + i);
            p.Origem = QStringLiteral("serial:/dev/ttyS0");
            p.Cliente = QStringLiteral("127.0.0.1");
            p.Referencia = QStringLiteral("ticket %1").arg(i);
            pesagens << TGravacao { p, {} };
        }
        banco.Grava(pesagens);
    }
    QByteArray esperado = CabecalhoCsv();
    {
        const TBancoPesagens leitor(arquivo, TBancoPesagens::TModo::Leitura);
        for (const TPesagem &p : leitor.Lista(filter))
            esperado += LinhaCsv(p);
    }
    Configura();
    ServidorPesagens &s = Inicia();
    TApiPesagens api([] { return MaximoBalancas; });
    api.SetRegistro(&s.Registro);
    TServidorHttp http(
        {}, [&api](const THttpRequisicao &r) { return *api.Atende(r); }, [](QTcpSocket *) {});
    const quint16 porta = FreePort();
    QString erro;
    QVERIFY2(http.Escuta(QHostAddress::LocalHost, porta, erro), qPrintable(erro));

    SlowReader cliente(porta);
    QVERIFY(cliente.Connected());
    // A slow network: the system takes little of what the server sends.
    QVERIFY(WaitFor([&] { return !http.findChildren<QTcpSocket *>().isEmpty(); }));
    http.findChildren<QTcpSocket *>().first()->setSocketOption(
        QAbstractSocket::SendBufferSizeSocketOption, 64 * 1024);
    cliente.Send("GET /api/v1/weighings.csv?" + query + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    qint64 maisRetido = 0;
    std::optional<QByteArray> corpo;
    while (!corpo) {
        QVERIFY(WaitFor([&] { return cliente.Readable(); }));
        for (const QTcpSocket *conexao : http.findChildren<QTcpSocket *>())
            maisRetido = qMax(maisRetido, conexao->bytesToWrite());
        QVERIFY2(maisRetido < 512 * 1024, qPrintable(QString::number(maisRetido)));
        QVERIFY(cliente.Read(64 * 1024));
        const qsizetype fimCabeca = cliente.Received.indexOf("\r\n\r\n");
        if (fimCabeca >= 0)
            corpo = JuntaPedacos(cliente.Received.mid(fimCabeca + 4));
    }
    QVERIFY(cliente.Received.startsWith("HTTP/1.1 200 OK\r\n"));
    QCOMPARE(corpo->size(), esperado.size());
    QVERIFY(*corpo == esperado);
}

void TestWeighings::badRequestsAreRefused_data()
{
    QTest::addColumn<QByteArray>("metodo");
    QTest::addColumn<QByteArray>("caminho");
    QTest::addColumn<QByteArray>("corpo");
    QTest::addColumn<int>("status");
    QTest::newRow("body not an object")
        << QByteArray("POST") << QByteArray("/api/v1/scales/1/weighings") << QByteArray("[1]")
        << 400;
    QTest::newRow("reference not a text")
        << QByteArray("POST") << QByteArray("/api/v1/scales/1/weighings")
        << QByteArray("{\"reference\": 5}") << 400;
    QTest::newRow("reference of 65 characters")
        << QByteArray("POST") << QByteArray("/api/v1/scales/1/weighings")
        << QByteArray("{\"reference\": \"" + QByteArray(65, 'x') + "\"}") << 400;
    QTest::newRow("reference of 64 characters")
        << QByteArray("POST") << QByteArray("/api/v1/scales/1/weighings")
        << QByteArray("{\"reference\": \"" + QByteArray(64, 'x') + "\"}") << 201;
    // Text that is not valid Unicode cannot be stored as it was hashed.
    for (const char *referencia : { "\\ud800", "\\udc00", "a\\ud800b", "\\ude00\\ud83d" })
        QTest::addRow("reference %s", referencia)
            << QByteArray("POST") << QByteArray("/api/v1/scales/1/weighings")
            << "{\"reference\": \"" + QByteArray(referencia) + "\"}" << 400;
    QTest::newRow("reference of invalid UTF-8")
        << QByteArray("POST") << QByteArray("/api/v1/scales/1/weighings")
        << QByteArray("{\"reference\": \"\xed\xa0\x80\"}") << 400;
    QTest::newRow("reference with a surrogate pair")
        << QByteArray("POST") << QByteArray("/api/v1/scales/1/weighings")
        << QByteArray("{\"reference\": \"\\ud83d\\ude00\"}") << 201;
    QTest::newRow("scale 3") << QByteArray("POST") << QByteArray("/api/v1/scales/3/weighings")
                             << QByteArray() << 404;
    QTest::newRow("GET a registration")
        << QByteArray("GET") << QByteArray("/api/v1/scales/1/weighings") << QByteArray() << 405;
    QTest::newRow("POST a listing")
        << QByteArray("POST") << QByteArray("/api/v1/weighings") << QByteArray() << 405;
    QTest::newRow("bad time") << QByteArray("GET") << QByteArray("/api/v1/weighings?from=yesterday")
                              << QByteArray() << 400;
    QTest::newRow("bad scale") << QByteArray("GET") << QByteArray("/api/v1/weighings.csv?scale=3")
                               << QByteArray() << 400;
    QTest::newRow("limit too high")
        << QByteArray("GET") << QByteArray("/api/v1/weighings?limit=1001") << QByteArray() << 400;
    QTest::newRow("negative after")
        << QByteArray("GET") << QByteArray("/api/v1/weighings?after=-1") << QByteArray() << 400;
    QTest::newRow("date only") << QByteArray("GET")
                               << QByteArray("/api/v1/weighings?from=2026-01-01") << QByteArray()
                               << 200;
}

void TestWeighings::badRequestsAreRefused()
{
    QFETCH(QByteArray, metodo);
    QFETCH(QByteArray, caminho);
    QFETCH(QByteArray, corpo);
    QFETCH(int, status);
    Configura();
    FScale->Stream(FrameWeight1250);
    Inicia();
    QVERIFY(EsperaPeso(QStringLiteral("1250")));
    QCOMPARE(Pedido(FPortaWeb, metodo, caminho, {}, corpo).Status, status);
    // Whatever was stored reads back as it was hashed.
    QVERIFY(Get("/api/v1/weighings/verify").Json().value("ok").toBool());
}

// Only a plain number may begin with a sign in a cell; every other text that a spreadsheet
// would run as a formula is kept as text.
void TestWeighings::csvKeepsFormulasAsText_data()
{
    QTest::addColumn<QString>("referencia");
    QTest::addColumn<QByteArray>("campo");
    QTest::newRow("plain text") << "ticket 7" << QByteArray("ticket 7");
    QTest::newRow("equals") << "=1+1" << QByteArray("'=1+1");
    QTest::newRow("plus") << "+1" << QByteArray("'+1");
    QTest::newRow("at") << "@SUM(A1)" << QByteArray("'@SUM(A1)");
    QTest::newRow("minus, a command")
        << "-2+3+cmd|' /C calc'!A0" << QByteArray("'-2+3+cmd|' /C calc'!A0");
    QTest::newRow("minus, a sum") << "-1+1" << QByteArray("'-1+1");
    QTest::newRow("minus alone") << "-" << QByteArray("'-");
    QTest::newRow("minus, an exponent") << "-1e5" << QByteArray("'-1e5");
    QTest::newRow("minus, a point first") << "-.5" << QByteArray("'-.5");
    QTest::newRow("leading tab") << "\t=1+1" << QByteArray("'\t=1+1");
    QTest::newRow("leading carriage return") << "\r=1+1" << QByteArray("\"'\r=1+1\"");
    QTest::newRow("negative integer") << "-12" << QByteArray("-12");
    QTest::newRow("negative decimal") << "-0.35" << QByteArray("-0.35");
    QTest::newRow("integer") << "1250" << QByteArray("1250");
    QTest::newRow("sign inside") << "a=b" << QByteArray("a=b");
}

void TestWeighings::csvKeepsFormulasAsText()
{
    QFETCH(QString, referencia);
    QFETCH(QByteArray, campo);
    const TPesagem p = PesagemCom(referencia);
    const QByteArray linha = LinhaCsv(p);
    const QByteArray esperada = "1-000007,7,2026-12-13T10:15:00.000Z,1,-0.35,-0.35,kg,net,10.35,"
                                "toledo,serial:/dev/ttyUSB0,127.0.0.1,"
        + campo + ",0," + p.Hash + ",true,\r\n";
    QCOMPARE(linha, esperada);
}

// A scale whose format gives a tare: the tare is a number in the registration's answer, in
// every read-back and in the scale object, as the weight is; the CSV has no types and keeps the
// scale's text.
void TestWeighings::tareHasOneTypeOnEveryFace()
{
    Configura(QStringLiteral("Formato_BL1=toledo"));
    FScale->Stream(QByteArray("\x02,1 001250000500\r"));
    Inicia();
    QVERIFY(EsperaPeso(QStringLiteral("12.50")));
    const QJsonValue tara = Get("/api/v1/scales/1").Json().value("tare");
    QCOMPARE(tara, QJsonValue(5.0));
    const RespostaLida r = Registra();
    QCOMPARE(r.Status, 201);
    QCOMPARE(r.Json().value("tare"), tara);
    QCOMPARE(r.Json().value("grossNet").toString(), QStringLiteral("net"));
    QCOMPARE(Get("/api/v1/weighings/1-000001").Json().value("tare"), tara);
    QCOMPARE(Get("/api/v1/weighings").Json().value("weighings")[0].toObject().value("tare"), tara);
    QCOMPARE(Get("/api/v1/weighings.csv").Corpo.split('\n').value(1).split(',').value(8),
        QByteArray("5.00"));
    // The chain hashes the stored text, as before.
    QVERIFY(Get("/api/v1/weighings/verify").Json().value("ok").toBool());
}

// Four records, then changes made by hand with the sqlite3 tool: the check through the API
// and through the program's command line lists every bad record, and every record served (by
// its identification, in a listing, in the CSV) says whether it holds.
void TestWeighings::chainFindsEditsDeletionsAndSwaps_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<int>("primeiroRuim");
    QTest::addColumn<QString>("ruins");
    QTest::newRow("untouched") << QString() << 0 << QString();
    QTest::newRow("weight edited")
        << "UPDATE pesagens SET weight = '1200' WHERE seq = 2" << 2 << "2 mismatch";
    QTest::newRow("reference edited")
        << "UPDATE pesagens SET reference = 'x' WHERE seq = 3" << 3 << "3 mismatch";
    QTest::newRow("record deleted")
        << "DELETE FROM pesagens WHERE seq = 2" << 2 << "2-2 missing; 3 previous-missing";
    QTest::newRow("two records deleted")
        << "DELETE FROM pesagens WHERE seq IN (2, 3)" << 2 << "2-3 missing; 4 previous-missing";
    QTest::newRow("first record deleted")
        << "DELETE FROM pesagens WHERE seq = 1" << 1 << "1-1 missing; 2 previous-missing";
    QTest::newRow("last record deleted")
        << "DELETE FROM pesagens WHERE seq = 4" << 4 << "4-4 missing";
    QTest::newRow("two records swapped")
        << "UPDATE pesagens SET seq = -seq WHERE seq IN (2, 3);"
           "UPDATE pesagens SET seq = CASE seq WHEN -2 THEN 3 ELSE 2 END WHERE seq < 0"
        << 2 << "2 mismatch; 3 mismatch; 4 mismatch";
    QTest::newRow("hash recomputed by hand")
        << "UPDATE pesagens SET time = '2020-01-01T00:00:00.000Z', hash = 'ab' WHERE seq = 1" << 1
        << "1 mismatch; 2 mismatch";
    QTest::newRow("invalid UTF-8 stored, then a later record edited")
        << "UPDATE pesagens SET reference = CAST(X'EDA080' AS TEXT) WHERE seq = 2;"
           "UPDATE pesagens SET weight = '1' WHERE seq = 4"
        << 2 << "2 mismatch; 4 mismatch";
    QTest::newRow("head moved back") << "UPDATE estado SET valor = '3' WHERE chave = 'ultimo_seq'"
                                     << 3 << "3 mismatch; 4 beyond-head";
    QTest::newRow("signature removed")
        << "UPDATE pesagens SET signature = NULL WHERE seq = 2" << 2 << "2 unsigned";
    QTest::newRow("signature of another record copied")
        << "UPDATE pesagens SET signature = (SELECT signature FROM pesagens WHERE seq = 1) "
           "WHERE seq = 3"
        << 3 << "3 bad-signature";
    // Without an anchor kept elsewhere, a chain cut at its end with the head moved back along
    // holds: the documented limit.
    QTest::newRow("newest deleted, head copied from the one before")
        << "DELETE FROM pesagens WHERE seq = 4;"
           "UPDATE estado SET valor = (SELECT hash FROM pesagens WHERE seq = 3) "
           "WHERE chave = 'ultimo_hash';"
           "UPDATE estado SET valor = '3' WHERE chave = 'ultimo_seq'"
        << 0 << QString();
}

void TestWeighings::chainFindsEditsDeletionsAndSwaps()
{
    QFETCH(QString, sql);
    QFETCH(int, primeiroRuim);
    QFETCH(QString, ruins);
    Configura();
    FScale->Stream(FrameWeight1250);
    Inicia();
    QVERIFY(EsperaPeso(QStringLiteral("1250")));
    for (int i = 0; i < 4; ++i)
        QCOMPARE(Registra(1, "{\"reference\": \"r" + QByteArray::number(i) + "\"}").Status, 201);
    const QString arquivo = FDir->filePath(QStringLiteral("pesagens.sqlite"));
    if (!sql.isEmpty())
        QCOMPARE(Sqlite3(arquivo, sql), 0);

    const QJsonObject api = Get("/api/v1/weighings/verify").Json();
    QCOMPARE(api.value("ok").toBool(), primeiroRuim == 0);
    QCOMPARE(api.value("firstBad").toInt(), primeiroRuim);
    QVERIFY(api.value("firstBad").isNull() == (primeiroRuim == 0));
    QCOMPARE(Ruins(api), ruins);

    QProcess verificacao;
    verificacao.start(QStringLiteral(KV_SERVER_PROGRAM), { "--verify-weighings", arquivo });
    QVERIFY(verificacao.waitForFinished(30000));
    QCOMPARE(verificacao.exitCode(), primeiroRuim == 0 ? 0 : 1);
    const QJsonObject linha = QJsonDocument::fromJson(verificacao.readAllStandardOutput()).object();
    QCOMPARE(linha, api);

    // What each record served should say: the reason of its entry, none when it holds.
    QHash<int, QString> motivos;
    for (const QString &ruim : ruins.split(QStringLiteral("; "), Qt::SkipEmptyParts))
        if (ruim.section(QLatin1Char(' '), 1) != QLatin1String("missing"))
            motivos.insert(
                ruim.section(QLatin1Char(' '), 0, 0).toInt(), ruim.section(QLatin1Char(' '), 1));
    const QJsonArray lista = Get("/api/v1/weighings").Json().value("weighings").toArray();
    const QList<QByteArray> csv = Get("/api/v1/weighings.csv").Corpo.split('\n');
    QCOMPARE(csv.size(), lista.size() + 2);
    for (qsizetype i = 0; i < lista.size(); ++i) {
        const QJsonObject p = lista[i].toObject();
        const QString motivo = motivos.value(p.value("seq").toInt());
        QCOMPARE(p.value("verified").toBool(), motivo.isEmpty());
        QCOMPARE(p.value("reason").toString(), motivo);
        QVERIFY(p.value("reason").isNull() == motivo.isEmpty());
        const QList<QByteArray> campos = csv[i + 1].trimmed().split(',');
        QCOMPARE(campos.value(15), motivo.isEmpty() ? QByteArray("true") : QByteArray("false"));
        QCOMPARE(campos.value(16), motivo.toUtf8());
        // A record renumbered by hand is no longer found by its identification.
        const RespostaLida uma = Get("/api/v1/weighings/" + p.value("id").toString().toUtf8());
        if (uma.Status == 200)
            QCOMPARE(uma.Json(), p);
    }
}

// A state table dropped by hand is named in the answers, not hidden behind a fault of the
// statements that read it.
void TestWeighings::droppedStateTableIsNamed()
{
    Configura();
    FScale->Stream(FrameWeight1250);
    Inicia();
    QVERIFY(EsperaPeso(QStringLiteral("1250")));
    QCOMPARE(Registra().Status, 201);
    const QString arquivo = FDir->filePath(QStringLiteral("pesagens.sqlite"));
    QCOMPARE(Sqlite3(arquivo, QStringLiteral("DROP TABLE estado")), 0);

    const RespostaLida registro = Registra();
    QCOMPARE(registro.Status, 503);
    QVERIFY2(registro.Json().value("error").toString().contains("no such table: estado"),
        registro.Corpo.constData());
    const RespostaLida verifica = Get("/api/v1/weighings/verify");
    QCOMPARE(verifica.Status, 503);
    QVERIFY2(verifica.Json().value("error").toString().contains("no such table: estado"),
        verifica.Corpo.constData());
    QProcess verificacao;
    verificacao.start(QStringLiteral(KV_SERVER_PROGRAM), { "--verify-weighings", arquivo });
    QVERIFY(verificacao.waitForFinished(30000));
    QCOMPARE(verificacao.exitCode(), 2);
    QVERIFY(verificacao.readAllStandardError().contains("no such table: estado"));
}

// Someone rewrites the weight of record 2 and recomputes every hash after it and the head, as
// a script with the database's layout can. Without the key the signatures give it away; with
// the key only a head kept elsewhere does. The check runs on a copy in another folder with the
// public key that the about answer gives, as a verifier would run it.
void TestWeighings::rewrittenChainIsCaughtBySignatureOrHead_data()
{
    QTest::addColumn<bool>("reescreve");
    QTest::addColumn<bool>("comChave");
    QTest::addColumn<bool>("comCabeca");
    QTest::addColumn<QString>("ruins");
    QTest::newRow("untouched, head kept") << false << false << true << QString();
    QTest::newRow("rewritten without the key")
        << true << false << false << "2 bad-signature; 3 bad-signature; 4 bad-signature";
    QTest::newRow("rewritten without the key, head kept") << true << false << true
                                                          << "2 bad-signature; 3 bad-signature; "
                                                             "4 head-mismatch; 4 bad-signature";
    // Whoever holds the key can sign a rewrite: the documented limit of the signature.
    QTest::newRow("rewritten with the key") << true << true << false << QString();
    QTest::newRow("rewritten with the key, head kept") << true << true << true << "4 head-mismatch";
}

void TestWeighings::rewrittenChainIsCaughtBySignatureOrHead()
{
    QFETCH(bool, reescreve);
    QFETCH(bool, comChave);
    QFETCH(bool, comCabeca);
    QFETCH(QString, ruins);
    Configura();
    FScale->Stream(FrameWeight1250);
    Inicia();
    QVERIFY(EsperaPeso(QStringLiteral("1250")));
    for (int i = 0; i < 4; ++i)
        QCOMPARE(Registra().Status, 201);
    const QString arquivo = FDir->filePath(QStringLiteral("pesagens.sqlite"));
    QList<TPesagem> pesagens = TBancoPesagens(arquivo, TBancoPesagens::TModo::Leitura).Lista({});
    QCOMPARE(pesagens.size(), 4);
    const QByteArray cabeca = "4:" + pesagens.last().Hash;

    if (reescreve) {
        const auto chave = TAssinaturaRegistros::CarregaOuCria(ArquivoChaveRegistros(arquivo));
        pesagens[1].Peso = QStringLiteral("1200");
        QString sql;
        for (qsizetype i = 1; i < pesagens.size(); ++i) {
            TPesagem &p = pesagens[i];
            p.Hash = HashPesagem(pesagens[i - 1].Hash, p);
            if (comChave)
                p.Assinatura = chave->Assina(TextoAssinado(p));
            sql += QStringLiteral("UPDATE pesagens SET weight = '%1', hash = '%2', signature = "
                                  "'%3' WHERE seq = %4;")
                       .arg(p.Peso, QString::fromLatin1(p.Hash), QString::fromLatin1(p.Assinatura))
                       .arg(p.Seq);
        }
        sql += QStringLiteral("UPDATE estado SET valor = '%1' WHERE chave = 'ultimo_hash'")
                   .arg(QString::fromLatin1(pesagens.last().Hash));
        QCOMPARE(Sqlite3(arquivo, sql), 0);
    }
    if (!comCabeca) {
        const QJsonObject api = Get("/api/v1/weighings/verify").Json();
        QCOMPARE(Ruins(api), ruins);
    }

    QTemporaryDir outra;
    const QString copia = outra.filePath(QStringLiteral("copy.sqlite"));
    QCOMPARE(Sqlite3(arquivo, QStringLiteral("VACUUM INTO '%1'").arg(copia)), 0);
    const QString publica = outra.filePath(QStringLiteral("public.key"));
    QFile arquivoPublica(publica);
    QVERIFY(arquivoPublica.open(QIODevice::WriteOnly));
    arquivoPublica.write(Get("/api/v1/about").Json().value("publicKey").toString().toLatin1());
    arquivoPublica.close();
    QStringList argumentos { "--verify-weighings", copia, "--public-key", publica };
    if (comCabeca)
        argumentos << "--head" << QString::fromLatin1(cabeca);
    QProcess verificacao;
    verificacao.start(QStringLiteral(KV_SERVER_PROGRAM), argumentos);
    QVERIFY(verificacao.waitForFinished(30000));
    const QJsonObject linha = QJsonDocument::fromJson(verificacao.readAllStandardOutput()).object();
    QCOMPARE(Ruins(linha), ruins);
    QCOMPARE(verificacao.exitCode(), ruins.isEmpty() ? 0 : 1);

    // Without the public key, the copy's signatures cannot be told from forgeries.
    verificacao.start(QStringLiteral(KV_SERVER_PROGRAM), { "--verify-weighings", copia });
    QVERIFY(verificacao.waitForFinished(30000));
    QCOMPARE(verificacao.exitCode(), 2);
}

// The key is made at the first start into a file only this account can read, and read again
// at the next start; the about answer and the CSV export give its public half and the
// SHA-256 of it, and nothing served holds the private key.
void TestWeighings::keyIsMadeOnceAndOnlyItsPublicHalfIsShown()
{
    Configura();
    FScale->Stream(FrameWeight1250);
    Inicia();
    QVERIFY(EsperaPeso(QStringLiteral("1250")));
    QCOMPARE(Registra().Status, 201);
    const QFileInfo chave(FDir->filePath(QStringLiteral("pesagens.sqlite.key")));
    QVERIFY(chave.isFile());
    const QFileDevice::Permissions outros = QFileDevice::ReadGroup | QFileDevice::WriteGroup
        | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther
        | QFileDevice::ExeOther;
    QCOMPARE(chave.permissions() & outros, QFileDevice::Permissions());
    QVERIFY(chave.permissions().testFlag(QFileDevice::ReadOwner));

    const QJsonObject sobre = Get("/api/v1/about").Json();
    const QByteArray publica = sobre.value("publicKey").toString().toLatin1();
    QCOMPARE(publica.size(), 64);
    const QByteArray resumo
        = QCryptographicHash::hash(QByteArray::fromHex(publica), QCryptographicHash::Sha256)
              .toHex();
    QString impressao = sobre.value("keyFingerprint").toString();
    QCOMPARE(impressao.count(QLatin1Char(' ')), 15);
    QCOMPARE(impressao.remove(QLatin1Char(' ')).toLatin1(), resumo);
    const RespostaLida csv = Get("/api/v1/weighings.csv");
    QCOMPARE(csv.Campos.value("signing-key"), publica);
    QCOMPARE(csv.Campos.value("signing-key-fingerprint"),
        sobre.value("keyFingerprint").toString().toLatin1());
    QCOMPARE(FServidor->Registro.ImpressaoChave(), sobre.value("keyFingerprint").toString());

    QFile arquivoChave(chave.filePath());
    QVERIFY(arquivoChave.open(QIODevice::ReadOnly));
    const QByteArray privada = arquivoChave.readAll();
    QVERIFY(privada.contains("PRIVATE KEY"));
    for (const QByteArray &caminho : { QByteArray("/api/v1/about"), QByteArray("/api/v1/weighings"),
             QByteArray("/api/v1/weighings/1-000001") })
        QVERIFY(!Get(caminho).Corpo.contains("PRIVATE"));

    FServidor.reset();
    Inicia();
    QCOMPARE(Get("/api/v1/about").Json().value("publicKey").toString().toLatin1(), publica);
    QVERIFY(arquivoChave.seek(0));
    QCOMPARE(arquivoChave.readAll(), privada);
    QVERIFY(Get("/api/v1/weighings/verify").Json().value("ok").toBool());
}

// Records stored before records were signed (a file without the signature column) hold in the
// chain but are reported unsigned, never sound; once the server opens the file, the records it
// adds are signed and hold.
void TestWeighings::recordsOfAnOlderFileAreReportedUnsigned()
{
    Configura();
    FScale->Stream(FrameWeight1250);
    Inicia();
    QVERIFY(EsperaPeso(QStringLiteral("1250")));
    QCOMPARE(Registra().Status, 201);
    QCOMPARE(Registra().Status, 201);
    FServidor.reset();
    const QString arquivo = FDir->filePath(QStringLiteral("pesagens.sqlite"));
    QCOMPARE(Sqlite3(arquivo, QStringLiteral("ALTER TABLE pesagens DROP COLUMN signature")), 0);

    QProcess verificacao;
    verificacao.start(QStringLiteral(KV_SERVER_PROGRAM), { "--verify-weighings", arquivo });
    QVERIFY(verificacao.waitForFinished(30000));
    QCOMPARE(verificacao.exitCode(), 1);
    QCOMPARE(Ruins(QJsonDocument::fromJson(verificacao.readAllStandardOutput()).object()),
        QStringLiteral("1 unsigned; 2 unsigned"));

    Inicia();
    QVERIFY(EsperaPeso(QStringLiteral("1250")));
    QCOMPARE(Registra().Status, 201);
    const QJsonObject api = Get("/api/v1/weighings/verify").Json();
    QCOMPARE(Ruins(api), QStringLiteral("1 unsigned; 2 unsigned"));
    const QJsonArray lista = Get("/api/v1/weighings").Json().value("weighings").toArray();
    QCOMPARE(lista.size(), 3);
    QCOMPARE(lista[0].toObject().value("reason").toString(), QStringLiteral("unsigned"));
    QVERIFY(lista[2].toObject().value("verified").toBool());
}

// A client that did not get its answer sends the registration again under the same key: it
// gets the first answer with the same record, whether the first is stored already, still
// being written, or stored before the server was started again.
void TestWeighings::idempotencyKeyAnswersTheFirstRegistration()
{
    Configura();
    FScale->Stream(FrameWeight1250);
    ServidorPesagens &s = Inicia();
    QVERIFY(EsperaPeso(QStringLiteral("1250")));
    const auto registra = [this](const QByteArray &AChave, const QByteArray &ACorpo, int ABalanca) {
        return Pedido(FPortaWeb, "POST",
            "/api/v1/scales/" + QByteArray::number(ABalanca) + "/weighings",
            { { "Content-Type", "application/json" }, { "Idempotency-Key", AChave } }, ACorpo);
    };
    const QByteArray corpo = "{\"reference\": \"ticket 9\"}";
    const RespostaLida primeira = registra("k-1", corpo, 1);
    QCOMPARE(primeira.Status, 201);
    const RespostaLida repetida = registra("k-1", corpo, 1);
    QCOMPARE(repetida.Status, 201);
    QCOMPARE(repetida.Json(), primeira.Json());
    QCOMPARE(repetida.Campos.value("location"), primeira.Campos.value("location"));
    QCOMPARE(registra("k-1", "{\"reference\": \"ticket 10\"}", 1).Status, 422);
    QCOMPARE(registra("k-1", corpo, 2).Status, 422);
    QCOMPARE(Get("/api/v1/weighings").Json().value("count").toInt(), 1);
    const RespostaLida outra = registra("k-2", corpo, 1);
    QCOMPARE(outra.Status, 201);
    QCOMPARE(outra.Json().value("seq").toInt(), 2);
    for (const QByteArray &invalida : { QByteArray(256, 'k'), QByteArray("a\x01"), QByteArray() })
        QCOMPARE(registra(invalida, corpo, 1).Status, 400);

    // Sent again before the first is on disk: both get the one record.
    QList<TResultadoRegistro> respostas;
    for (int i = 0; i < 2; ++i)
        QVERIFY(!s.Registro.Registra(
            1, QStringLiteral("ticket 11"), QStringLiteral("10.0.0.9"),
            [&respostas](const TResultadoRegistro &AResultado) { respostas << AResultado; },
            QStringLiteral("k-3")));
    QVERIFY(WaitFor([&] { return respostas.size() == 2; }));
    QCOMPARE(respostas[0].Status, 201);
    QCOMPARE(respostas[1].Status, 201);
    QCOMPARE(respostas[1].Pesagem, respostas[0].Pesagem);
    // The key is the client's own: another client's same key is another registration.
    std::optional<TResultadoRegistro> outroCliente;
    QVERIFY(!s.Registro.Registra(
        1, QStringLiteral("ticket 11"), QStringLiteral("10.0.0.10"),
        [&outroCliente](const TResultadoRegistro &AResultado) { outroCliente = AResultado; },
        QStringLiteral("k-3")));
    QVERIFY(WaitFor([&] { return outroCliente.has_value(); }));
    QVERIFY(outroCliente->Pesagem.Seq > respostas[0].Pesagem.Seq);

    // The keys live in the database, and a repeat is answered whatever the scale does now.
    FServidor.reset();
    FScale->StopStreaming();
    Inicia();
    const RespostaLida depois = registra("k-1", corpo, 1);
    QCOMPARE(depois.Status, 201);
    QCOMPARE(depois.Json(), primeira.Json());
}

// A key is kept a day at least: a day-old key still answers its first registration, and one
// older than that is dropped when another is stored.
void TestWeighings::idempotencyKeysAreKeptADay()
{
    Configura();
    FScale->Stream(FrameWeight1250);
    ServidorPesagens &s = Inicia();
    QVERIFY(EsperaPeso(QStringLiteral("1250")));
    const auto registra = [&s](const QString &AChave) {
        std::optional<TResultadoRegistro> resultado;
        if (const std::optional<TResultadoRegistro> agora = s.Registro.Registra(
                1, {}, QStringLiteral("10.0.0.9"),
                [&resultado](const TResultadoRegistro &AResultado) { resultado = AResultado; },
                AChave))
            return int(agora->Pesagem.Seq);
        WaitFor([&] { return resultado.has_value(); });
        return resultado ? int(resultado->Pesagem.Seq) : -1;
    };
    const QString arquivo = FDir->filePath(QStringLiteral("pesagens.sqlite"));
    const auto envelhece = [&arquivo](int AHoras) {
        return Sqlite3(arquivo,
            QStringLiteral("UPDATE chaves_idempotencia SET time = strftime('%Y-%m-%dT%H:%M:%fZ', "
                           "'now', '-%1 hours') WHERE chave = 'velha'")
                .arg(AHoras));
    };
    QCOMPARE(registra(QStringLiteral("velha")), 1);
    QCOMPARE(envelhece(23), 0);
    QCOMPARE(registra(QStringLiteral("nova-1")), 2);
    QCOMPARE(registra(QStringLiteral("velha")), 1);
    QCOMPARE(envelhece(25), 0);
    QCOMPARE(registra(QStringLiteral("nova-2")), 3);
    QCOMPARE(registra(QStringLiteral("velha")), 4);
}

// Each client may register a burst at once and then a few a minute; beyond that it gets 429
// with the seconds to wait, whatever the scale's state.
void TestWeighings::registrationsBeyondTheClientsRateGet429()
{
    Configura({}, QStringLiteral("RajadaRegistros=3\nRegistrosPorMinuto=1"));
    FScale->Stream(FrameWeight1250);
    Inicia();
    QVERIFY(EsperaPeso(QStringLiteral("1250")));
    QCOMPARE(Registra().Status, 201);
    QCOMPARE(Registra(2).Status, 409);
    QCOMPARE(Registra().Status, 201);
    const RespostaLida r = Registra();
    QCOMPARE(r.Status, 429);
    QVERIFY2(r.Campos.value("retry-after").toInt() >= 59, r.Campos.value("retry-after"));
    QVERIFY(r.Json().value("error").toString().contains("too many registrations"));
    QCOMPARE(Get("/api/v1/weighings").Json().value("count").toInt(), 2);
    // Reading back is not limited.
    QCOMPARE(Get("/api/v1/weighings/1-000001").Status, 200);
}

void TestWeighings::unusableDatabaseAnswers503WithOneStatusLine_data()
{
    QTest::addColumn<QString>("arquivo");
    QTest::newRow("missing directory") << "sem/pasta/pesagens.sqlite";
    QTest::newRow("directory that is a file") << "ConfigSerial.ini/pesagens.sqlite";
    QTest::newRow("directory nobody may write") << "/proc/pesagens.sqlite";
    QTest::newRow("a file that is no database") << "ConfigSerial.ini";
}

void TestWeighings::unusableDatabaseAnswers503WithOneStatusLine()
{
    QFETCH(QString, arquivo);
    Configura({}, QStringLiteral("Arquivo=") + arquivo);
    FScale->Stream(FrameWeight1250);
    ServidorPesagens &s = Inicia();
    QVERIFY(EsperaPeso(QStringLiteral("1250")));
    for (int i = 0; i < 3; ++i) {
        const RespostaLida r = Registra();
        QCOMPARE(r.Status, 503);
        QVERIFY(r.Json().value("error").toString().startsWith(
            "the weighing database is not available"));
    }
    QCOMPARE(Get("/api/v1/weighings").Status, 503);
    QCOMPARE(LinhasRegistro().size(), 1);
    QVERIFY2(LinhasRegistro().first().contains(arquivo.section('/', -1)),
        qPrintable(LinhasRegistro().first()));
    // The other faces go on.
    QCOMPARE(PerguntaProtocolo(FPorta, "PSB1"), QByteArray("S1250"));
    QCOMPARE(Get("/api/v1/scales/1").Status, 200);
    QVERIFY(Get("/api/v1/about").Json().value("settingsCounter").isNull());
    QVERIFY(s.Base.Servico.Iniciado());
}

// Another program holds the file's write lock: registrations wait a short while, then answer
// 503 with one status line; once the lock is gone they are stored again.
void TestWeighings::databaseLockedByAnotherProgramAnswers503()
{
    Configura();
    FScale->Stream(FrameWeight1250);
    ServidorPesagens &s = Inicia();
    QVERIFY(EsperaPeso(QStringLiteral("1250")));
    QCOMPARE(Registra().Status, 201);

    QProcess sqlite;
    sqlite.start(QStringLiteral("sqlite3"), { FDir->filePath(QStringLiteral("pesagens.sqlite")) });
    QVERIFY(sqlite.waitForStarted());
    sqlite.write("BEGIN EXCLUSIVE;\nINSERT INTO estado VALUES ('x', 'y');\nSELECT 'locked';\n");
    QVERIFY(WaitFor([&] {
        return sqlite.readAllStandardOutput().contains("locked")
            || sqlite.state() != QProcess::Running;
    }));
    QCOMPARE(sqlite.state(), QProcess::Running);
    for (int i = 0; i < 2; ++i)
        QCOMPARE(Registra().Status, 503);
    QCOMPARE(LinhasRegistro().size(), 1);
    QVERIFY(LinhasRegistro().first().contains(QStringLiteral("locked")));

    sqlite.write("ROLLBACK;\n.quit\n");
    QVERIFY(sqlite.waitForFinished(15000));
    // The scale may have missed a cycle on a busy machine meanwhile: it is read again first.
    QVERIFY(EsperaPeso(QStringLiteral("1250")));
    const RespostaLida r = Registra();
    QCOMPARE(r.Status, 201);
    QCOMPARE(r.Json().value("seq").toInt(), 2);
    QVERIFY(s.Registro.Banco()->Verifica().Integra());
}

void TestWeighings::settingsCounterCountsWeightSettingsOnly()
{
    Configura();
    FScale->Stream(FrameWeight1250);
    ServidorPesagens &s = Inicia();
    const auto contador
        = [this] { return Get("/api/v1/about").Json().value("settingsCounter").toInt(-1); };
    QCOMPARE(contador(), 0);
    const QJsonObject sobre = Get("/api/v1/about").Json();
    QCOMPARE(sobre.value("version").toString(), QStringLiteral(KV_VERSION_TEST));
    QCOMPARE(sobre.value("executableSha256").toString().size(), 64);

    const auto salva = [&s](const std::function<void(TValoresConfigSerial &)> &AMuda) {
        TValoresConfigSerial v = s.Base.Servico.Valores();
        AMuda(v);
        GravaValoresConfigSerial(QStringLiteral("ConfigSerial.ini"), v);
        s.Base.Servico.CarregaConfiguracoes();
    };
    salva([](TValoresConfigSerial &v) { v.Geral.VisualizarLeituras = true; });
    salva([](TValoresConfigSerial &v) { v.Http.Token.clear(); });
    QCOMPARE(contador(), 0);
    salva([](TValoresConfigSerial &v) { v.Geral.ExpRegular = QStringLiteral("\\d{6}"); });
    QCOMPARE(contador(), 1);
    salva([](TValoresConfigSerial &v) { v.Geral.UtilizaTolerancia = 2; });
    salva([](TValoresConfigSerial &v) { v.Geral.UtilizaTolerancia = 2; });
    QCOMPARE(contador(), 2);
    QVERIFY(s.Base.Saida.Linhas.contains(QStringLiteral(
        "Registro ::> Configuración de pesaje modificada: contador de configuración 2")));

    QVERIFY(EsperaPeso(QStringLiteral("1250")));
    QCOMPARE(Registra().Json().value("settingsCounter").toInt(), 2);
    // The counter lives in the database: a new start keeps it.
    FServidor.reset();
    Inicia();
    QCOMPARE(contador(), 2);
}

// Each change of a weight setting becomes an event of the chain with its key, old and new value,
// where it came from and the counter after it: from the window while the server runs, from
// the file when it changed between starts. The events are listed newest first, a page at a
// time, and verify covers them.
void TestWeighings::settingsChangesAreEventsInTheChain()
{
    Configura();
    FScale->Stream(FrameWeight1250);
    ServidorPesagens &s = Inicia();
    QVERIFY(EsperaPeso(QStringLiteral("1250")));
    QCOMPARE(Registra().Status, 201);
    QCOMPARE(Get("/api/v1/events").Json().value("count").toInt(), 0);
    TValoresConfigSerial v = s.Base.Servico.Valores();
    v.Geral.ExpRegular = QStringLiteral("\\d{6}");
    v.Geral.VisualizarLeituras = true;
    GravaValoresConfigSerial(QStringLiteral("ConfigSerial.ini"), v);
    s.Base.Servico.CarregaConfiguracoes();
    // The reload starts the reading again: the weight is registered once it is stable again.
    QVERIFY(WaitFor([this] { return Registra().Status == 201; }));
    FServidor.reset();
    v.Geral.TempoLeituraCom = QStringLiteral("200");
    GravaValoresConfigSerial(QStringLiteral("ConfigSerial.ini"), v);
    Inicia();

    const QJsonObject pagina = Get("/api/v1/events?limit=1").Json();
    QCOMPARE(pagina.value("count").toInt(), 1);
    const QJsonObject arquivo = pagina.value("events")[0].toObject();
    QCOMPARE(arquivo.value("seq").toInt(), 4);
    QCOMPARE(arquivo.value("key").toString(), QStringLiteral("GERAL/TempoLeituraCom"));
    QCOMPARE(arquivo.value("old").toString(), QStringLiteral("100"));
    QCOMPARE(arquivo.value("new").toString(), QStringLiteral("200"));
    QCOMPARE(arquivo.value("origin").toString(), QStringLiteral("file"));
    QCOMPARE(arquivo.value("settingsCounter").toInt(), 2);
    QVERIFY(arquivo.value("verified").toBool());
    QCOMPARE(pagina.value("next").toInt(), 4);
    const QJsonObject seguinte = Get("/api/v1/events?before=4").Json();
    QCOMPARE(seguinte.value("count").toInt(), 1);
    QVERIFY(seguinte.value("next").isNull());
    const QJsonObject janela = seguinte.value("events")[0].toObject();
    QCOMPARE(janela.value("seq").toInt(), 2);
    QCOMPARE(janela.value("key").toString(), QStringLiteral("GERAL/ExpRegular"));
    QCOMPARE(janela.value("new").toString(), QStringLiteral("\\d{6}"));
    QCOMPARE(janela.value("origin").toString(), QStringLiteral("window"));
    QCOMPARE(janela.value("settingsCounter").toInt(), 1);
    QCOMPARE(janela.value("signature").toString().size(), 128);

    const QJsonObject verifica = Get("/api/v1/weighings/verify").Json();
    QVERIFY(verifica.value("ok").toBool());
    QCOMPARE(verifica.value("count").toInt(), 2);
    QCOMPARE(verifica.value("events").toInt(), 2);
    QStringList ids;
    for (const auto &p : Get("/api/v1/weighings").Json().value("weighings").toArray())
        ids << p.toObject().value("id").toString();
    QCOMPARE(ids, QStringList({ "1-000001", "1-000003" }));
}

// One weighing, a change of settings (event 2), another weighing; then edits by hand. The
// counter kept apart, an event's fields and a deleted event are all named by verify.
void TestWeighings::settingsEventsAndCounterCannotBeEditedUnseen_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("ruins");
    QTest::newRow("untouched") << QString() << QString();
    QTest::newRow("counter edited")
        << "UPDATE estado SET valor = '0' WHERE chave = 'contador_configuracao'"
        << "2 settings-counter-mismatch";
    QTest::newRow("event's new value edited")
        << "UPDATE eventos SET new_value = '\\d{5}' WHERE seq = 2"
        << "2 mismatch";
    QTest::newRow("event's signature removed")
        << "UPDATE eventos SET signature = NULL WHERE seq = 2"
        << "2 unsigned";
    QTest::newRow("event deleted") << "DELETE FROM eventos"
                                   << "0 settings-counter-mismatch; 2-2 missing; "
                                      "3 previous-missing";
}

void TestWeighings::settingsEventsAndCounterCannotBeEditedUnseen()
{
    QFETCH(QString, sql);
    QFETCH(QString, ruins);
    Configura();
    FScale->Stream(FrameWeight1250);
    ServidorPesagens &s = Inicia();
    QVERIFY(EsperaPeso(QStringLiteral("1250")));
    QCOMPARE(Registra().Status, 201);
    TValoresConfigSerial v = s.Base.Servico.Valores();
    v.Geral.ExpRegular = QStringLiteral("\\d{6}");
    GravaValoresConfigSerial(QStringLiteral("ConfigSerial.ini"), v);
    s.Base.Servico.CarregaConfiguracoes();
    // The reload starts the reading again: the weight is registered once it is stable again.
    QVERIFY(WaitFor([this] { return Registra().Status == 201; }));
    const QString arquivo = FDir->filePath(QStringLiteral("pesagens.sqlite"));
    if (!sql.isEmpty())
        QCOMPARE(Sqlite3(arquivo, sql), 0);

    QCOMPARE(Ruins(Get("/api/v1/weighings/verify").Json()), ruins);
    QProcess verificacao;
    verificacao.start(QStringLiteral(KV_SERVER_PROGRAM), { "--verify-weighings", arquivo });
    QVERIFY(verificacao.waitForFinished(30000));
    QCOMPARE(Ruins(QJsonDocument::fromJson(verificacao.readAllStandardOutput()).object()), ruins);
    QCOMPARE(verificacao.exitCode(), ruins.isEmpty() ? 0 : 1);
}

// Registrations made one right after another, faster than the disk takes them: each is
// answered only once its record can be read back from another connection to the file, in the
// order they were accepted, with the sequence and the chain in that order.
void TestWeighings::registrationsArrivingTogetherAreStoredInOrderBeforeTheirAnswer()
{
    constexpr int Quantas = 200;
    Configura();
    FScale->Stream(FrameWeight1250);
    ServidorPesagens &s = Inicia();
    QVERIFY(EsperaPeso(QStringLiteral("1250")));
    TBancoPesagens leitor(
        FDir->filePath(QStringLiteral("pesagens.sqlite")), TBancoPesagens::TModo::Leitura);
    QStringList anunciadas;
    connect(&s.Registro, &TRegistroPesagens::Registrou, this,
        [&anunciadas](const TPesagem &APesagem) { anunciadas << APesagem.Referencia; });

    QList<TResultadoRegistro> respostas;
    QStringList lidasAntesDaResposta;
    for (int i = 0; i < Quantas; ++i) {
        const std::optional<TResultadoRegistro> recusa
            = s.Registro.Registra(1, QStringLiteral("r%1").arg(i), QStringLiteral("10.0.0.9"),
                [&](const TResultadoRegistro &AResultado) {
                    respostas << AResultado;
                    if (const std::optional<TPesagem> p = leitor.Busca(AResultado.Pesagem.Id))
                        lidasAntesDaResposta << p->Referencia;
                });
        QVERIFY(!recusa);
    }
    QVERIFY(WaitFor([&] { return respostas.size() == Quantas; }));
    QStringList esperadas;
    for (int i = 0; i < Quantas; ++i) {
        esperadas << QStringLiteral("r%1").arg(i);
        QCOMPARE(respostas[i].Status, 201);
        QCOMPARE(respostas[i].Pesagem.Referencia, esperadas.last());
        QCOMPARE(respostas[i].Pesagem.Seq, i + 1);
    }
    QCOMPARE(lidasAntesDaResposta, esperadas);
    QCOMPARE(anunciadas, esperadas);
    const TVerificacaoCadeia cadeia = leitor.Verifica();
    QVERIFY(cadeia.Integra());
    QCOMPARE(cadeia.Registros, Quantas);
}

// The rules are decided when a registration is asked: while the first weighing of a
// pass-through-zero scale is still being written, a second one is refused at once.
void TestWeighings::acceptedRegistrationTakesTheZeroReturnAtOnce()
{
    Configura(QStringLiteral("PassaZero=1"));
    FScale->Stream(FrameWeight1250);
    ServidorPesagens &s = Inicia();
    QVERIFY(EsperaPeso(QStringLiteral("1250")));
    std::optional<TResultadoRegistro> primeira;
    QVERIFY(!s.Registro.Registra(
        1, {}, {}, [&](const TResultadoRegistro &AResultado) { primeira = AResultado; }));
    const std::optional<TResultadoRegistro> segunda
        = s.Registro.Registra(1, {}, {}, [](const TResultadoRegistro &) {});
    QVERIFY(segunda);
    QCOMPARE(segunda->Status, 409);
    QCOMPARE(segunda->Codigo, QStringLiteral("no-zero-return"));
    QVERIFY(WaitFor([&] { return primeira.has_value(); }));
    QCOMPARE(primeira->Status, 201);
    QCOMPARE(PerguntaProtocolo(FPorta, "PSB1"), QByteArray("N1250"));
    QCOMPARE(RegistraEEspera(s.Registro, 1).Codigo, QStringLiteral("no-zero-return"));
}

// A save that names another file lets the old one go only after the registrations queued for
// it are stored there and answered.
void TestWeighings::registrationsQueuedWhenTheFileChangesAreStoredAndAnswered()
{
    Configura();
    FScale->Stream(FrameWeight1250);
    ServidorPesagens &s = Inicia();
    QVERIFY(EsperaPeso(QStringLiteral("1250")));
    QList<int> respostas;
    for (int i = 0; i < 20; ++i)
        QVERIFY(!s.Registro.Registra(1, {}, {}, [&respostas](const TResultadoRegistro &AResultado) {
            respostas << AResultado.Status;
        }));
    TValoresConfigSerial v = s.Base.Servico.Valores();
    v.Registro.Arquivo = QStringLiteral("outro.sqlite");
    GravaValoresConfigSerial(QStringLiteral("ConfigSerial.ini"), v);
    s.Base.Servico.CarregaConfiguracoes();
    QCOMPARE(respostas, QList<int>(20, 201));
    QCOMPARE(
        VerificaArquivoPesagens(FDir->filePath(QStringLiteral("pesagens.sqlite"))).Registros, 20);
    QVERIFY(EsperaPeso(QStringLiteral("1250")));
    const TResultadoRegistro nova = RegistraEEspera(s.Registro, 1);
    QCOMPARE(nova.Status, 201);
    QCOMPARE(nova.Pesagem.Seq, 1);
}

// A web application of another origin reads its registration's answer, which comes once the
// record is stored, as it reads any other answer, and may send an idempotency key.
void TestWeighings::answerGivenOnceStoredCarriesTheCrossOriginFields()
{
    Configura({}, {}, QStringLiteral("OrigensPermitidas=http://erp.local"));
    FScale->Stream(FrameWeight1250);
    Inicia();
    QVERIFY(EsperaPeso(QStringLiteral("1250")));
    const RespostaLida r = Pedido(FPortaWeb, "POST", "/api/v1/scales/1/weighings",
        { { "Origin", "http://erp.local" }, { "Content-Type", "application/json" } });
    QCOMPARE(r.Status, 201);
    QCOMPARE(r.Campos.value("access-control-allow-origin"), QByteArray("http://erp.local"));
    QCOMPARE(r.Campos.value("vary"), QByteArray("Origin"));
    // Its browser may send the registration's idempotency key.
    const RespostaLida preflight = Pedido(FPortaWeb, "OPTIONS", "/api/v1/scales/1/weighings",
        { { "Origin", "http://erp.local" }, { "Access-Control-Request-Method", "POST" },
            { "Access-Control-Request-Headers", "content-type, idempotency-key" } });
    QCOMPARE(preflight.Status, 204);
    QVERIFY(preflight.Campos.value("access-control-allow-headers").contains("Idempotency-Key"));
}

void TestWeighings::streamCarriesEachRegistration()
{
    Configura();
    FScale->Stream(FrameWeight1250);
    Inicia();
    QVERIFY(EsperaPeso(QStringLiteral("1250")));
    QList<QJsonObject> mensagens;
    QWebSocket cliente;
    connect(&cliente, &QWebSocket::textMessageReceived, this, [&mensagens](const QString &m) {
        mensagens << QJsonDocument::fromJson(m.toUtf8()).object();
    });
    cliente.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/api/v1/stream").arg(FPortaWeb)));
    QVERIFY(WaitFor([&] { return !mensagens.isEmpty(); }));
    const RespostaLida r = Registra(1, "{\"reference\": \"via stream\"}");
    QCOMPARE(r.Status, 201);
    QJsonObject esperada = r.Json();
    esperada.insert(QStringLiteral("type"), QStringLiteral("weighing"));
    QVERIFY(WaitFor([&] { return mensagens.contains(esperada); }));
}

// The live page in headless Chromium: a "Registrar" button on the scale's card and the
// registrations made so far in its list, newest first.
void TestWeighings::livePageListsRegistrationsWithButtons()
{
    const QString chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
    if (chromium.isEmpty())
        QSKIP("chromium is not installed (scripts/install-deps.sh installs it)");
    Configura();
    FScale->Stream(FrameWeight1250);
    Inicia();
    QVERIFY(EsperaPeso(QStringLiteral("1250")));
    QCOMPARE(Registra(1, "{\"reference\": \"<b>lote</b>\"}").Status, 201);
    QCOMPARE(Registra().Status, 201);

    // A busy machine may end the browser's time before the page has its list: it loads the
    // page again then.
    QString dom;
    for (int tentativa = 0; tentativa < 4 && !dom.contains(QStringLiteral("1-000002"));
         ++tentativa) {
        QProcess navegador;
        navegador.start(chromium,
            { "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
                "--user-data-dir=" + FDir->filePath("chromium"), "--virtual-time-budget=8000",
                "--dump-dom", QStringLiteral("http://127.0.0.1:%1/").arg(FPortaWeb) });
        WaitFor([&] { return navegador.state() == QProcess::NotRunning; }, 120000);
        dom = QString::fromUtf8(navegador.readAllStandardOutput());
    }
    const QString tabela
        = dom.section(QStringLiteral("<tbody>"), 1).section(QStringLiteral("</tbody>"), 0, 0);
    QVERIFY2(tabela.indexOf(QStringLiteral("1-000002")) >= 0, qPrintable(dom.right(1500)));
    QVERIFY(
        tabela.indexOf(QStringLiteral("1-000002")) < tabela.indexOf(QStringLiteral("1-000001")));
    // The reference is shown as text, never run as markup.
    QVERIFY(tabela.contains(QStringLiteral("&lt;b&gt;lote&lt;/b&gt;")));
    QVERIFY(dom.section(QStringLiteral("id=\"balanca1\""), 1)
                .contains(QStringLiteral(">Registrar</button>")));
}

QTEST_GUILESS_MAIN(TestWeighings)
#include "tst_weighings.moc"
