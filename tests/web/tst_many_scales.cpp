#include "MqttTestSupport.h"
#include "TPublicadorMqtt.h"
#include "TRegistroPesagens.h"
#include "WebFixture.h"
#include "WebTestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>
#include <QWebSocket>
#include <algorithm>
#include <list>
#include <memory>

// Many scales of mixed kinds (serial digit runs, serial in a format, Ethernet) through every
// face at once: the query protocol, the web API, the stream, the broker and the registered
// weighings.

namespace
{

// The kind of scale n: serial digit runs, serial in the sics format, Ethernet digit runs, in
// turn.
enum class TTipo { SerialDigitos, SerialFormato, Ethernet };
TTipo TipoDa(int ABalanca)
{
    return TTipo((ABalanca - 1) % 3);
}

// Each scale has its own weight, so that no face can mix two of them up: 1000 + n for digit
// runs, n + 0.25 kg for the format.
QString DisplayDa(int ABalanca)
{
    return TipoDa(ABalanca) == TTipo::SerialFormato ? QStringLiteral("%1.25").arg(ABalanca)
                                                    : QString::number(1000 + ABalanca);
}

QByteArray QuadroDa(int ABalanca)
{
    if (TipoDa(ABalanca) == TTipo::SerialFormato)
        return QStringLiteral("S S %1 kg\r\n").arg(DisplayDa(ABalanca), 10).toLatin1();
    return QStringLiteral("00%1\r").arg(DisplayDa(ABalanca)).toLatin1().repeated(4);
}

// The service, the query protocol, the web face, the broker face and the record of weighings,
// wired as the program wires them.
struct ServidorCompleto {
    ServidorCompleto() { Base.Web.SetRegistro(&Registro); }
    ServidorWeb Base;
    TRegistroPesagens Registro { Base.Servico, Base.Saida };
    TPublicadorMqtt Mqtt { Base.Servico, Base.Saida };
};

// A stream client that keeps the newest object of each scale.
class ClienteFluxo
{
public:
    explicit ClienteFluxo(quint16 APorta)
    {
        QObject::connect(&FSocket, &QWebSocket::textMessageReceived, [this](const QString &m) {
            const QJsonObject objeto = QJsonDocument::fromJson(m.toUtf8()).object();
            if (objeto.value("type") == "scale")
                Ultimos.insert(objeto.value("scale").toInt(), objeto);
            for (const QJsonValue &v : objeto.value("scales").toArray())
                Ultimos.insert(v["scale"].toInt(), v.toObject());
        });
        FSocket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/api/v1/stream").arg(APorta)));
    }
    QMap<int, QJsonObject> Ultimos;

private:
    QWebSocket FSocket;
};

} // namespace

class TestManyScales : public QObject, private WebFixture<ServidorCompleto>
{
    Q_OBJECT

private slots:
    void init() { SetUpWebTest(); }
    void cleanup() { TearDownWebTest(); }

    void everyFaceServesEveryScale_data();
    void everyFaceServesEveryScale();
    void queryProtocolNamesConfiguredScalesOnly_data();
    void queryProtocolNamesConfiguredScalesOnly();

private:
    // Writes the settings of ACount scales and starts their simulated scales and the server.
    void IniciaBalancas(int ACount, const QString &AMqtt = QString());

    std::list<ScalePty> FSeriais;
    std::list<ScaleTcp> FEthernet;
};

void TestManyScales::IniciaBalancas(int ACount, const QString &AMqtt)
{
    FSeriais.clear();
    FEthernet.clear();
    QString geral = QStringLiteral("[GERAL]\nPortaHost=%1\nNBalanca=%2\nTempoLeituraCom=100\n")
                        .arg(FPorta)
                        .arg(ACount);
    QString secoes;
    for (int n = 1; n <= ACount; ++n) {
        if (TipoDa(n) == TTipo::Ethernet) {
            const ScaleTcp &escala = FEthernet.emplace_back(QuadroDa(n));
            geral += QStringLiteral("TipoLeituraOrigem_BL%1=E\n").arg(n);
            secoes += QStringLiteral("[frameConfiguracaoSocketBl%1]\nIpOrigem=127.0.0.1\n"
                                     "PortaOrigem=%2\n")
                          .arg(n)
                          .arg(escala.Port());
            continue;
        }
        ScalePty &escala = FSeriais.emplace_back();
        escala.Stream(QuadroDa(n));
        geral += QStringLiteral("TipoLeituraOrigem_BL%1=S\n").arg(n);
        if (TipoDa(n) == TTipo::SerialFormato)
            geral += QStringLiteral("Formato_BL%1=sics\n").arg(n);
        secoes += QStringLiteral("[frameConfiguracaoSerialBL%1]\nPort=%2\nBaudRate=9600\n")
                      .arg(n)
                      .arg(escala.DevicePath());
    }
    WriteSettings(geral + secoes + QStringLiteral("[HTTP]\nPorta=%1\n").arg(FPortaWeb) + AMqtt);
    FServidor = std::make_unique<ServidorCompleto>();
    FServidor->Base.Inicia();
}

void TestManyScales::everyFaceServesEveryScale_data()
{
    QTest::addColumn<int>("count");
    QTest::newRow("3 scales") << 3;
    QTest::newRow("16 scales") << 16;
}

// Every scale's own weight reaches every face, under its own number.
void TestManyScales::everyFaceServesEveryScale()
{
    QFETCH(int, count);
    BrokerMqtt broker;
    QVERIFY(broker.Inicia());
    ClienteMqttTeste assinante(broker.Porta());
    QVERIFY(assinante.Assina("mesa/#"));
    IniciaBalancas(count,
        QStringLiteral("[MQTT]\nAtivo=1\nServidor=127.0.0.1\nPorta=%1\nTopico=mesa\n"
                       "IntervaloPublicacao=0\n")
            .arg(broker.Porta()));
    TServicoBalancas &servico = FServidor->Base.Servico;
    QCOMPARE(servico.QuantidadeBalancas(), count);
    QSignalSpy passos(&servico, &TServicoBalancas::NovoPeso);
    ClienteFluxo fluxo(FPortaWeb);
    QVERIFY(WaitFor([&] {
        const QJsonArray escalas
            = Pedido(FPortaWeb, "GET", "/api/v1/scales").Json().value("scales").toArray();
        for (int n = 1; n <= count; ++n)
            if (escalas.at(n - 1)["display"] != DisplayDa(n))
                return false;
        return true;
    }));

    const QJsonObject lista = Pedido(FPortaWeb, "GET", "/api/v1/scales").Json();
    QCOMPARE(lista.value("count").toInt(), count);
    QCOMPARE(lista.value("scales").toArray().size(), count);
    QCOMPARE(PerguntaProtocolo(FPorta, "CFGB"), QByteArray::number(count));
    for (int n = 1; n <= count; ++n) {
        const QString display = DisplayDa(n);
        const QJsonObject escala
            = Pedido(FPortaWeb, "GET", "/api/v1/scales/" + QByteArray::number(n)).Json();
        QCOMPARE(escala.value("scale").toInt(), n);
        QCOMPARE(escala.value("display").toString(), display);
        QCOMPARE(escala.value("source")["kind"].toString(),
            TipoDa(n) == TTipo::Ethernet ? QStringLiteral("ethernet") : QStringLiteral("serial"));
        QCOMPARE(escala.value("format").toString(),
            TipoDa(n) == TTipo::SerialFormato ? QStringLiteral("sics") : QString());
        if (n <= 9)
            QCOMPARE(PerguntaProtocolo(FPorta, "PSB" + QByteArray::number(n)),
                escala.value("reply").toString().toLatin1());
        QVERIFY2(WaitFor([&] { return fluxo.Ultimos.value(n).value("display") == display; }),
            qPrintable(QStringLiteral("stream, scale %1").arg(n)));
        const QString topico = QStringLiteral("mesa/scale/%1").arg(n);
        QVERIFY2(WaitFor([&] {
            const std::optional<MensagemMqtt> m = assinante.Ultima(topico);
            return m && QJsonDocument::fromJson(m->Conteudo)["display"] == display;
        }),
            qPrintable(topico));
    }

    // Every scale's stable steps are announced with its own number and weight.
    for (int n = 1; n <= count; ++n) {
        const QString peso = servico.Instantaneo(n).PesoEstavel;
        QVERIFY2(WaitFor([&] {
            return std::any_of(passos.cbegin(), passos.cend(), [&](const QList<QVariant> &p) {
                return p.at(0).toInt() == n && p.at(1).toString() == peso;
            });
        }),
            qPrintable(QStringLiteral("stable step of scale %1").arg(n)));
    }

    const RespostaLida registro
        = Pedido(FPortaWeb, "POST", "/api/v1/scales/" + QByteArray::number(count) + "/weighings");
    QVERIFY2(registro.Status == 201, registro.Corpo.constData());
    QCOMPARE(registro.Json().value("scale").toInt(), count);
    QCOMPARE(registro.Json().value("display").toString(), DisplayDa(count));
    const QJsonArray pesagens
        = Pedido(FPortaWeb, "GET", "/api/v1/weighings?scale=" + QByteArray::number(count))
              .Json()
              .value("weighings")
              .toArray();
    QCOMPARE(pesagens.size(), 1);
}

void TestManyScales::queryProtocolNamesConfiguredScalesOnly_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<bool>("answered");
    QTest::newRow("PSB3 of 3") << 3 << QByteArray("PSB3") << true;
    QTest::newRow("PSB4 of 3") << 3 << QByteArray("PSB4") << false;
    QTest::newRow("PSB9 of 16") << 16 << QByteArray("PSB9") << true;
    QTest::newRow("PSB2 of 1") << 1 << QByteArray("PSB2") << true;
    QTest::newRow("PSB3 of 1") << 1 << QByteArray("PSB3") << false;
    QTest::newRow("PSB0 of 16") << 16 << QByteArray("PSB0") << false;
    QTest::newRow("PSL4 of 3") << 3 << QByteArray("PSL4") << false;
    QTest::newRow("PSL3 of 3") << 3 << QByteArray("PSL3") << true;
}

// "PSB<n>" and "PSL<n>" name scales 1 to 9 within the count; any other is no command, counted
// as "other", and gets no reply. The "CFGB" that follows on the same connection shows whether a
// reply came before it.
void TestManyScales::queryProtocolNamesConfiguredScalesOnly()
{
    QFETCH(int, count);
    QFETCH(QByteArray, command);
    QFETCH(bool, answered);
    IniciaBalancas(count);
    QTcpSocket cliente;
    cliente.connectToHost(QHostAddress::LocalHost, FPorta);
    QVERIFY(cliente.waitForConnected(10000));
    cliente.write(command);
    const QString contador = QStringLiteral("varnock_commands_total{command=\"%1\"} 1")
                                 .arg(answered ? QString::fromLatin1(command) : "other");
    QVERIFY(WaitFor([&] {
        return QString::fromUtf8(Pedido(FPortaWeb, "GET", "/metrics").Corpo).contains(contador);
    }));
    cliente.write("CFGB");
    QByteArray resposta;
    QVERIFY(WaitFor([&] {
        resposta += cliente.readAll();
        return resposta.endsWith(QByteArray::number(qMax(count, 1)));
    }));
    const bool pesoRespondido = command.startsWith("PSB") && answered;
    QCOMPARE(resposta.size() > QByteArray::number(count).size(), pesoRespondido);
}

QTEST_GUILESS_MAIN(TestManyScales)
#include "tst_many_scales.moc"
