// The broker face against a real mosquitto started by the test: retained status and scale
// objects, a broker restarted mid-run, brokers that refuse or are missing, and the commands.
#include "MqttTestSupport.h"
#include "ScaleTestSupport.h"
#include "TConexaoMqtt.h"
#include "TConfiguracoesDoArquivo.h"
#include "TNucleoServidor.h"
#include "TObjetoBalanca.h"
#include "TPublicadorMqtt.h"
#include "TRegistroPesagens.h"
#include "TServicoBalancas.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace
{

// The operator side of a service run without a window: its status lines, recorded.
class SaidaGravada : public TSaidaServico
{
public:
    void AdicionaLinha(const QString &line) override { Linhas << line; }
    void MostraMensagem(const QString &texto, const QString &, TIconeMensagem) override
    {
        Linhas << texto;
    }
    bool Tem(const QString &ATrecho) const { return Linhas.join(u'\n').contains(ATrecho); }
    QStringList Linhas;
};

QByteArray Quadro(int APeso)
{
    const QByteArray leitura = QByteArray::number(APeso).rightJustified(6, '0') + '\r';
    return leitura.repeated(4);
}

QJsonObject Objeto(const MensagemMqtt &AMensagem)
{
    return QJsonDocument::fromJson(AMensagem.Conteudo).object();
}

// The object without the time of the last stable step, which repeated steps of the same
// weight move on without publishing.
QJsonObject SemHora(QJsonObject AObjeto)
{
    AObjeto.remove(QStringLiteral("stableAt"));
    return AObjeto;
}

// Registers a weighing and waits for the answer, which comes once the record is on disk.
TResultadoRegistro RegistraEEspera(
    TRegistroPesagens &ARegistro, int ABalanca, const QString &AReferencia)
{
    auto resultado = std::make_shared<std::optional<TResultadoRegistro>>();
    if (const std::optional<TResultadoRegistro> agora
        = ARegistro.Registra(ABalanca, AReferencia, QStringLiteral("10.0.0.9"),
            [resultado](const TResultadoRegistro &AResultado) { *resultado = AResultado; }))
        return *agora;
    WaitFor([&] { return resultado->has_value(); });
    return resultado->value_or(TResultadoRegistro { 0, {}, {}, {} });
}

// An MQTT 3.1.1 PUBLISH (QoS 0) of APayload on ATopic whose header declares ADeclared bytes of
// payload, which may be more than APayload holds.
QByteArray Publicacao(const QByteArray &ATopic, const QByteArray &APayload, qint64 ADeclared)
{
    QByteArray pacote(1, char(0x30));
    qint64 restante = 2 + ATopic.size() + ADeclared;
    do {
        char digito = char(restante % 128);
        restante /= 128;
        if (restante > 0)
            digito = char(digito | 0x80);
        pacote += digito;
    } while (restante > 0);
    pacote += char(ATopic.size() >> 8);
    pacote += char(ATopic.size() & 0xff);
    return pacote + ATopic + APayload;
}

} // namespace

class TestFleet : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void oversizeMessageEndsTheLinkUnread();
    void publishesRetainedStatusAndScaleObjects_data();
    void publishesRetainedStatusAndScaleObjects();
    void brokerRestartGetsOnlyLatestState();
    void fastScaleIsPublishedAtMostOncePerInterval();
    void brokerProblemIsOnlyAStatusLine_data();
    void brokerProblemIsOnlyAStatusLine();
    void commandsClearTheFlagOnlyWhenAccepted_data();
    void commandsClearTheFlagOnlyWhenAccepted();
    void scaleCommandsPublishTheirOutcome_data();
    void scaleCommandsPublishTheirOutcome();
    void tlsChecksTheBrokerWithTheCaFile_data();
    void tlsChecksTheBrokerWithTheCaFile();
    void eachRegistrationIsPublishedOnceNotRetained();
    void newestHeadIsPublishedRetained();
    void cleanStopWaitsBrieflyForTheOfflineAcknowledgement_data();
    void cleanStopWaitsBrieflyForTheOfflineAcknowledgement();

private:
    // ConfigSerial.ini with one serial scale on APty and the [MQTT] lines.
    void Configura(const ScalePty &APty, const QString &AMqtt, const QString &AGeral = QString());
    // The service, its query server and the broker face, as the service mode wires them.
    TServicoBalancas &Inicia();
    QByteArray Pergunta(const QByteArray &AComando);

    std::unique_ptr<QTemporaryDir> FDir;
    QString FOldDir;
    quint16 FPortaConsultas = 0;
    SaidaGravada FSaida;
    std::unique_ptr<TConfiguracoesDoArquivo> FFonte;
    std::unique_ptr<TNucleoServidor> FNucleo;
    TServidorProtocolo *FServidor = nullptr;
    TServicoBalancas *FServico = nullptr;
    std::unique_ptr<TPublicadorMqtt> FPublicador;
};

void TestFleet::init()
{
    FDir = std::make_unique<QTemporaryDir>();
    FOldDir = QDir::currentPath();
    QDir::setCurrent(FDir->path());
    FPortaConsultas = FreePort();
    FSaida = SaidaGravada();
}

void TestFleet::cleanup()
{
    FPublicador.reset();
    FServico = nullptr;
    FServidor = nullptr;
    FNucleo.reset();
    FFonte.reset();
    QDir::setCurrent(FOldDir);
    FDir.reset();
}

void TestFleet::Configura(const ScalePty &APty, const QString &AMqtt, const QString &AGeral)
{
    WriteSettings(QStringLiteral("[GERAL]\nPortaHost=%1\nTempoLeituraCom=100\n"
                                 "TipoLeituraOrigem_BL1=S\n%2\n"
                                 "[frameConfiguracaoSerialBL1]\nPort=%3\n[MQTT]\nAtivo=1\n%4\n")
                      .arg(FPortaConsultas)
                      .arg(AGeral, APty.DevicePath(), AMqtt));
}

TServicoBalancas &TestFleet::Inicia()
{
    FFonte = std::make_unique<TConfiguracoesDoArquivo>();
    FNucleo = std::make_unique<TNucleoServidor>(FSaida, *FFonte);
    FServidor = &FNucleo->ServidorProtocolo();
    FServico = &FNucleo->Servico();
    FPublicador = std::make_unique<TPublicadorMqtt>(*FServico, FSaida);
    FServico->IniciaServidor();
    return *FServico;
}

QByteArray TestFleet::Pergunta(const QByteArray &AComando)
{
    QTcpSocket cliente;
    cliente.connectToHost(QHostAddress::LocalHost, FPortaConsultas);
    cliente.write(AComando);
    QByteArray resposta;
    WaitFor([&] {
        resposta += cliente.readAll();
        return resposta.size() >= 2;
    });
    return resposta;
}

// A broker played by the test accepts the link, sends a message just within the size limit
// and then the head and part of one that declares 64 MB and never comes whole: the first is
// received, the second ends the link once the limit's worth of it has been read.
void TestFleet::oversizeMessageEndsTheLinkUnread()
{
    const qint64 limite = TConexaoMqtt::TamanhoMaximoMensagem;
    const QByteArray cabe(limite - 16, 'a');
    const QByteArray envio = QByteArray::fromHex("20020000") + Publicacao("t/a", cabe, cabe.size())
        + Publicacao("t/b", QByteArray(limite + 64 * 1024, 'b'), 64 * 1024 * 1024);
    QTcpServer broker;
    QVERIFY(broker.listen(QHostAddress::LocalHost));
    connect(&broker, &QTcpServer::newConnection, this, [&broker, envio] {
        QTcpSocket *cliente = broker.nextPendingConnection();
        connect(cliente, &QTcpSocket::readyRead, cliente, [cliente, envio] {
            cliente->readAll();
            if (!cliente->property("respondido").toBool())
                cliente->write(envio);
            cliente->setProperty("respondido", true);
        });
    });
    TParametrosMqtt parametros;
    parametros.Servidor = QStringLiteral("127.0.0.1");
    parametros.Porta = broker.serverPort();
    parametros.ClienteId = QStringLiteral("mesa");
    TConexaoMqtt conexao(parametros);
    QSignalSpy recebidas(&conexao, &TConexaoMqtt::Recebida);
    QSignalSpy caiu(&conexao, &TConexaoMqtt::Caiu);
    conexao.Abre();
    QVERIFY(WaitFor([&] { return !caiu.isEmpty(); }));
    QCOMPARE(
        caiu.first().first().toString(), QStringLiteral("mensaje de más de %1 bytes").arg(limite));
    QCOMPARE(recebidas.size(), 1);
    QCOMPARE(recebidas.first().at(0).toString(), QStringLiteral("t/a"));
    QCOMPARE(recebidas.first().at(1).toByteArray(), cabe);
}

void TestFleet::publishesRetainedStatusAndScaleObjects_data()
{
    QTest::addColumn<QString>("topic");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("expectedTopic");
    QTest::newRow("defaults, anonymous")
        << ""
        << "" << QStringLiteral("balancas/") + QSysInfo::machineHostName();
    QTest::newRow("own topic, account") << "planta1/mesa7"
                                        << "mesa7"
                                        << "planta1/mesa7";
}

// A subscriber that comes later gets the retained status and each scale's latest object,
// published with QoS 1; a new weight arrives as it happens; a clean end leaves "offline".
void TestFleet::publishesRetainedStatusAndScaleObjects()
{
    QFETCH(QString, topic);
    QFETCH(QString, user);
    QFETCH(QString, expectedTopic);
    const QString senha = QStringLiteral("pw-of-mesa7");
    BrokerMqtt broker(user, senha);
    QVERIFY(broker.Inicia());
    ScalePty scale;
    scale.Stream(Quadro(1250));
    // Every change at once: the late subscriber's retained object is the latest one.
    Configura(scale,
        QStringLiteral("Servidor=127.0.0.1\nPorta=%1\nTopico=%2\nUsuario=%3\nSenha=%4\n"
                       "IntervaloPublicacao=0\n")
            .arg(broker.Porta())
            .arg(topic, user, user.isEmpty() ? QString() : senha));
    TServicoBalancas &servico = Inicia();
    QVERIFY(WaitFor([&] { return FPublicador->Conectado(); }));
    QVERIFY(FSaida.Tem(QStringLiteral("MQTT ::> Conectado al broker 127.0.0.1:%1, tópico %2")
                           .arg(broker.Porta())
                           .arg(expectedTopic)));
    QVERIFY(WaitFor([&] { return servico.Instantaneo(1).PesoEstavel == "1250"; }));

    const QString status = expectedTopic + "/status";
    const QString scale1 = expectedTopic + "/scale/1";
    ClienteMqttTeste tarde(broker.Porta(), user, senha);
    QVERIFY(tarde.Conectado());
    QVERIFY(tarde.Assina(expectedTopic + "/#"));
    QVERIFY(WaitFor([&] {
        return tarde.Ultima(status) && tarde.Ultima(scale1)
            && tarde.Ultima(expectedTopic + "/scale/2");
    }));
    QCOMPARE(tarde.Ultima(status)->Conteudo, QByteArray("online"));
    QVERIFY(tarde.Ultima(status)->Retida);
    const MensagemMqtt objeto = *tarde.Ultima(scale1);
    QVERIFY(objeto.Retida);
    QCOMPARE(objeto.Qos, 1);
    QCOMPARE(objeto.Conteudo, JsonCompacto(Objeto(objeto)));
    QVERIFY(Objeto(objeto).value("stableAt").isString());
    QCOMPARE(SemHora(Objeto(objeto)), SemHora(ObjetoBalanca(servico.Instantaneo(1))));
    QCOMPARE(Objeto(objeto).value("weight").toInt(), 1250);
    QCOMPARE(Objeto(*tarde.Ultima(expectedTopic + "/scale/2")).value("configured").toBool(), false);

    scale.Stream(Quadro(2480));
    QVERIFY(WaitFor([&] {
        const auto ultima = tarde.Ultima(scale1);
        return ultima && Objeto(*ultima).value("weight").toInt() == 2480;
    }));
    QCOMPARE(
        SemHora(Objeto(*tarde.Ultima(scale1))), SemHora(ObjetoBalanca(servico.Instantaneo(1))));

    servico.ParaServidor();
    QVERIFY(!FPublicador->Conectado());
    QVERIFY(FSaida.Tem(
        QStringLiteral("MQTT ::> Desconectado del broker 127.0.0.1:%1").arg(broker.Porta())));
    ClienteMqttTeste depois(broker.Porta(), user, senha);
    QVERIFY(depois.Assina(status));
    QVERIFY(WaitFor([&] { return depois.Ultima(status).has_value(); }));
    QCOMPARE(depois.Ultima(status)->Conteudo, QByteArray("offline"));
    QVERIFY(!FSaida.Tem(senha));
}

// While the broker is down the scale changes twice; the restarted broker (which kept nothing)
// gets the status and only the latest object, not the changes of the outage.
void TestFleet::brokerRestartGetsOnlyLatestState()
{
    BrokerMqtt broker;
    QVERIFY(broker.Inicia());
    ScalePty scale;
    scale.Stream(Quadro(1250));
    Configura(
        scale, QStringLiteral("Servidor=127.0.0.1\nPorta=%1\nTopico=mesa\n").arg(broker.Porta()));
    TServicoBalancas &servico = Inicia();
    QVERIFY(WaitFor([&] { return FPublicador->Conectado(); }));
    QVERIFY(WaitFor([&] { return servico.Instantaneo(1).PesoEstavel == "1250"; }));
    const quint64 antes = servico.Instantaneo(1).Sequencia;

    broker.Para();
    const QString destino = QStringLiteral("127.0.0.1:%1").arg(broker.Porta());
    QVERIFY(WaitFor(
        [&] { return FSaida.Tem("MQTT ::> Conexión con el broker " + destino + " perdida: "); }));
    QVERIFY(!FPublicador->Conectado());
    for (const int peso : { 2480, 3710 }) {
        scale.Stream(Quadro(peso));
        QVERIFY(
            WaitFor([&] { return servico.Instantaneo(1).PesoEstavel == QString::number(peso); }));
    }
    // The first retry has failed; the next one comes two seconds later, after the subscriber.
    QVERIFY(WaitFor([&] {
        return FSaida.Tem(
            "MQTT ::> No se pudo conectar al broker " + destino + ": conexión rechazada");
    }));
    QVERIFY(broker.Inicia());
    ClienteMqttTeste assinante(broker.Porta());
    QVERIFY(assinante.Assina("mesa/#"));
    QVERIFY(!FPublicador->Conectado());

    QVERIFY(WaitFor([&] {
        return FSaida.Tem("MQTT ::> Conexión con el broker " + destino + " restablecida");
    }));
    QVERIFY(WaitFor([&] { return assinante.Ultima("mesa/scale/1").has_value(); }));
    QCOMPARE(assinante.Ultima("mesa/status")->Conteudo, QByteArray("online"));
    QCOMPARE(Pergunta("PSB1"), QByteArray("S3710"));
    // Time for anything else the server might have kept to arrive.
    QTest::qWait(500);
    const QList<MensagemMqtt> objetos = assinante.Mensagens("mesa/scale/1");
    QCOMPARE(objetos.size(), 1);
    QVERIFY(!objetos.first().Retida);
    QCOMPARE(Objeto(objetos.first()).value("weight").toInt(), 3710);
    // Its sequence number shows the changes that were never published.
    const qint64 seq = Objeto(objetos.first()).value("seq").toInteger(-1);
    QCOMPARE(seq, qint64(servico.Instantaneo(1).Sequencia));
    QVERIFY2(
        seq >= qint64(antes) + 2, qPrintable(QStringLiteral("%1 after %2").arg(seq).arg(antes)));
}

// A scale whose weight changes at every reading is published at most once per interval, and
// its latest weight is the last object published.
void TestFleet::fastScaleIsPublishedAtMostOncePerInterval()
{
    BrokerMqtt broker;
    QVERIFY(broker.Inicia());
    ScalePty scale;
    WriteSettings(QStringLiteral("[GERAL]\nPortaHost=%1\nTempoLeituraCom=1\nPassaZero=1\n"
                                 "TipoLeituraOrigem_BL1=S\n[frameConfiguracaoSerialBL1]\nPort=%2\n"
                                 "[MQTT]\nAtivo=1\nServidor=127.0.0.1\nPorta=%3\nTopico=mesa\n"
                                 "IntervaloPublicacao=300\n")
                      .arg(FPortaConsultas)
                      .arg(scale.DevicePath())
                      .arg(broker.Porta()));
    TServicoBalancas &servico = Inicia();
    QVERIFY(WaitFor([&] { return FPublicador->Conectado(); }));
    ClienteMqttTeste assinante(broker.Porta());
    QVERIFY(assinante.Assina("mesa/scale/1"));

    QTimer alterna;
    bool par = false;
    QObject::connect(
        &alterna, &QTimer::timeout, [&] { scale.Write(Quadro((par = !par) ? 1250 : 2480)); });
    alterna.start(2);
    const quint64 inicio = servico.Instantaneo(1).Sequencia;
    QElapsedTimer janela;
    janela.start();
    const int antes = assinante.Mensagens("mesa/scale/1").size();
    QVERIFY(WaitFor([&] { return servico.Instantaneo(1).Sequencia >= inicio + 40; }, 60000));
    const qint64 decorrido = janela.elapsed();
    alterna.stop();
    const int publicadas = assinante.Mensagens("mesa/scale/1").size() - antes;
    QVERIFY2(publicadas <= decorrido / 300 + 2,
        qPrintable(QStringLiteral("%1 objects in %2 ms").arg(publicadas).arg(decorrido)));

    // A reading every millisecond also makes silent cycles between the frames, so the state
    // keeps changing while the scale sends (its weight, 0 in a silent cycle, and its state).
    scale.Stream(Quadro(3710));
    QVERIFY(WaitFor([&] { return servico.Instantaneo(1).PesoEstavel == "3710"; }));
    // Once the scale stops changing, its newest state is the last object published.
    scale.StopStreaming();
    QVERIFY(WaitFor([&] {
        const auto ultima = assinante.Ultima("mesa/scale/1");
        const TInstantaneoBalanca agora = servico.Instantaneo(1);
        return ultima && agora.Estado == TEstadoBalanca::Silencioso
            && Objeto(*ultima).value("seq").toInteger() == qint64(agora.Sequencia);
    }));
}

void TestFleet::brokerProblemIsOnlyAStatusLine_data()
{
    // "mosquitto": a broker that only knows mesa7's right password; "silent": a port that
    // accepts connections and never answers; "none": nothing listens.
    QTest::addColumn<QString>("broker");
    QTest::addColumn<QString>("mqtt");
    QTest::addColumn<QString>("line");
    QTest::newRow("wrong password")
        << "mosquitto"
        << "Servidor=127.0.0.1\nPorta=%1\nUsuario=mesa7\nSenha=Wr0ng-Pa55"
        << "MQTT ::> No se pudo conectar al broker 127.0.0.1:%1: usuario o contraseña";
    QTest::newRow("no broker listening")
        << "none"
        << "Servidor=127.0.0.1\nPorta=%1\nUsuario=mesa7\nSenha=Wr0ng-Pa55"
        << "MQTT ::> No se pudo conectar al broker 127.0.0.1:%1: conexión rechazada";
    QTest::newRow("broker never answers")
        << "silent"
        << "Servidor=127.0.0.1\nPorta=%1\nUsuario=mesa7\nSenha=Wr0ng-Pa55"
        << "MQTT ::> No se pudo conectar al broker 127.0.0.1:%1: tiempo de espera agotado";
    QTest::newRow("no broker address")
        << "none"
        << "Servidor=\nPorta=%1\nSenha=Wr0ng-Pa55"
        << "MQTT ::> Configuración no válida: falta el Servidor del broker";
    QTest::newRow("wildcard in topic")
        << "none"
        << "Servidor=127.0.0.1\nPorta=%1\nTopico=balancas/#\nSenha=Wr0ng-Pa55"
        << "MQTT ::> Configuración no válida: Topico 'balancas/#' no válido";
}

// The weighing service and the query protocol go on as if there were no broker face; the
// operator reads why in one status line, which never shows the password.
void TestFleet::brokerProblemIsOnlyAStatusLine()
{
    QFETCH(QString, broker);
    QFETCH(QString, mqtt);
    QFETCH(QString, line);
    BrokerMqtt mosquitto(QStringLiteral("mesa7"), QStringLiteral("right-one"));
    QTcpServer mudo;
    if (broker == "mosquitto")
        QVERIFY(mosquitto.Inicia());
    if (broker == "silent")
        QVERIFY(mudo.listen(QHostAddress::LocalHost));
    const QString porta
        = QString::number(broker == "silent" ? mudo.serverPort() : mosquitto.Porta());
    ScalePty scale;
    scale.Stream(Quadro(1250));
    Configura(scale, mqtt.arg(porta));
    TServicoBalancas &servico = Inicia();
    QVERIFY(servico.Iniciado());
    QVERIFY(WaitFor([&] { return FSaida.Tem(QString(line).replace("%1", porta)); }, 30000));
    QVERIFY(WaitFor([&] { return servico.Instantaneo(1).PesoEstavel == "1250"; }));
    QCOMPARE(Pergunta("PSB1"), QByteArray("S1250"));
    QVERIFY(!FPublicador->Conectado());
    QVERIFY2(!FSaida.Tem(QStringLiteral("Wr0ng-Pa55")), qPrintable(FSaida.Linhas.join('\n')));
    QCOMPARE(FSaida.Linhas.filter(QStringLiteral("MQTT ::>")).size(), 1);
}

void TestFleet::commandsClearTheFlagOnlyWhenAccepted_data()
{
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<bool>("retainedBefore");
    QTest::newRow("accepted") << true << false;
    QTest::newRow("not accepted") << false << false;
    QTest::newRow("accepted, old retained command ignored") << true << true;
}

// "clear-zero" does what PSL1 does, only with AceitarComandos; a retained command left on the
// broker is no command.
void TestFleet::commandsClearTheFlagOnlyWhenAccepted()
{
    QFETCH(bool, accepted);
    QFETCH(bool, retainedBefore);
    BrokerMqtt broker;
    QVERIFY(broker.Inicia());
    ClienteMqttTeste operador(broker.Porta());
    const QString comando = QStringLiteral("mesa/scale/1/clear-zero");
    if (retainedBefore)
        QVERIFY(operador.Publica(comando, QByteArray("1"), true));
    QVERIFY(operador.Assina("mesa/scale/1"));
    ScalePty scale;
    scale.Stream(Quadro(1250));
    Configura(scale,
        QStringLiteral("Servidor=127.0.0.1\nPorta=%1\nTopico=mesa\nAceitarComandos=%2\n")
            .arg(broker.Porta())
            .arg(int(accepted)),
        QStringLiteral("PassaZero=1"));
    TServicoBalancas &servico = Inicia();
    QVERIFY(WaitFor([&] { return FPublicador->Conectado(); }));
    const QString aceitando
        = QStringLiteral("MQTT ::> Aceptando comandos en mesa/scale/+/clear-zero");
    QVERIFY(WaitFor([&] { return FSaida.Tem(aceitando); }, accepted ? 15000 : 1000) == accepted);
    QVERIFY(WaitFor([&] { return servico.Instantaneo(1).PesoEstavel == "1250"; }));
    // Time for a wrongly obeyed command to show.
    QTest::qWait(500);
    QCOMPARE(Pergunta("PSB1"), QByteArray("S1250"));

    QVERIFY(operador.Publica(comando, QByteArray("1"), false));
    if (accepted) {
        QVERIFY(WaitFor([&] { return Pergunta("PSB1") == "N1250"; }));
        QVERIFY(WaitFor([&] {
            const auto ultima = operador.Ultima("mesa/scale/1");
            return ultima && !Objeto(*ultima).value("passedZero").toBool();
        }));
    } else {
        QTest::qWait(1000);
        QCOMPARE(Pergunta("PSB1"), QByteArray("S1250"));
    }
}

void TestFleet::scaleCommandsPublishTheirOutcome_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("result");
    QTest::newRow("sics zero confirmed") << "sics" << true << "zero"
                                         << "confirmed";
    QTest::newRow("toledo tare sent, no reply") << "toledo" << true << "tare"
                                                << "sent";
    QTest::newRow("ascii has no clear-tare") << "ascii" << true << "clear-tare"
                                             << "unsupported";
    QTest::newRow("commands off") << "sics" << false << "zero"
                                  << "forbidden";
}

// With AceitarComandos, <Topico>/scale/<n>/zero, /tare and /clear-tare send the command to
// the scale, under the same ComandosBalanca rule as the web face, and the outcome is
// published on the command's "/result" topic: the scale object when it went well, the error
// otherwise.
void TestFleet::scaleCommandsPublishTheirOutcome()
{
    QFETCH(QString, format);
    QFETCH(bool, enabled);
    QFETCH(QString, command);
    QFETCH(QString, result);
    BrokerMqtt broker;
    QVERIFY(broker.Inicia());
    ClienteMqttTeste operador(broker.Porta());
    const QString resultado = QStringLiteral("mesa/scale/1/%1/result").arg(command);
    QVERIFY(operador.Assina(resultado));
    QProcess simulator;
    simulator.start(QStringLiteral(KV_SCALE_SIMULATOR),
        { "--format", format, "--fps", "20", "--weight", "1250", "--decimals", "2" });
    const auto ending = qScopeGuard([&] {
        simulator.kill();
        simulator.waitForFinished();
    });
    QVERIFY(simulator.waitForReadyRead(15000));
    WriteSettings(QStringLiteral("[GERAL]\nPortaHost=%1\nTempoLeituraCom=100\n"
                                 "TipoLeituraOrigem_BL1=S\nFormato_BL1=%2\nComandosBalanca=%3\n"
                                 "[frameConfiguracaoSerialBL1]\nPort=%4\n[MQTT]\nAtivo=1\n"
                                 "Servidor=127.0.0.1\nPorta=%5\nTopico=mesa\nAceitarComandos=1\n")
                      .arg(FPortaConsultas)
                      .arg(format)
                      .arg(int(enabled))
                      .arg(QString::fromLocal8Bit(simulator.readLine()).trimmed())
                      .arg(broker.Porta()));
    TServicoBalancas &servico = Inicia();
    QVERIFY(WaitFor([&] { return servico.Contadores(1).PassosEstaveis > 0; }));
    QVERIFY(WaitFor([&] {
        return FSaida.Tem(QStringLiteral("Aceptando comandos en mesa/scale/+/clear-zero, "
                                         "mesa/scale/+/zero, mesa/scale/+/tare, "
                                         "mesa/scale/+/clear-tare"));
    }));

    QVERIFY(operador.Publica(QStringLiteral("mesa/scale/1/") + command, QByteArray(), false));
    QVERIFY(WaitFor([&] { return operador.Ultima(resultado).has_value(); }));
    const MensagemMqtt mensagem = *operador.Ultima(resultado);
    QVERIFY(!mensagem.Retida);
    const QJsonObject objeto = Objeto(mensagem);
    QCOMPARE(objeto.value("command").toString(), command);
    QCOMPARE(objeto.value("result").toString(), result);
    const bool correu = result == "confirmed" || result == "sent";
    QCOMPARE(
        objeto.value("scale").toObject().value("format").toString(), correu ? format : QString());
    QCOMPARE(objeto.value("error").toString().isEmpty(), correu);
}

void TestFleet::tlsChecksTheBrokerWithTheCaFile_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("caFile");
    QTest::addColumn<QString>("line");
    QTest::newRow("the broker's CA") << "localhost"
                                     << "ca.pem"
                                     << "MQTT ::> Conectado al broker localhost:%1";
    QTest::newRow("another CA") << "localhost"
                                << "other-ca.pem"
                                << "MQTT ::> No se pudo conectar al broker localhost:%1: "
                                   "certificado del broker no confiable";
    QTest::newRow("name not in the certificate")
        << "127.0.0.1"
        << "ca.pem"
        << "MQTT ::> No se pudo conectar al broker 127.0.0.1:%1: el certificado del broker no "
           "corresponde al nombre 127.0.0.1";
    QTest::newRow("missing CA file") << "localhost"
                                     << "no-such-ca.pem"
                                     << "MQTT ::> No se pudo conectar al broker localhost:%1: no "
                                        "se puede leer el archivo CA ";
}

// With CAArquivo the link is TLS to the broker's host name, checked against that CA only.
void TestFleet::tlsChecksTheBrokerWithTheCaFile()
{
    QFETCH(QString, server);
    QFETCH(QString, caFile);
    QFETCH(QString, line);
    QTemporaryDir certificados;
    QVERIFY(CriaCertificados(certificados.path()));
    const QDir dir(certificados.path());
    BrokerMqtt broker(QString(), QString(),
        QStringLiteral("certfile %1\nkeyfile %2\n")
            .arg(dir.filePath("server.crt"), dir.filePath("server.key")));
    QVERIFY(broker.Inicia());
    ScalePty scale;
    Configura(scale,
        QStringLiteral("Servidor=%1\nPorta=%2\nTopico=mesa\nCAArquivo=%3\n")
            .arg(server)
            .arg(broker.Porta())
            .arg(dir.filePath(caFile)));
    TServicoBalancas &servico = Inicia();
    QVERIFY2(WaitFor([&] { return FSaida.Tem(line.arg(broker.Porta())); }),
        qPrintable(FSaida.Linhas.join('\n')));
    QCOMPARE(FPublicador->Conectado(), line.contains(QStringLiteral("Conectado")));
    QVERIFY(servico.Iniciado());
}

// Registrations go to <Topico>/scale/<n>/weighing, one message each, QoS 1, not retained: a
// subscriber that comes later gets none of them.
void TestFleet::eachRegistrationIsPublishedOnceNotRetained()
{
    BrokerMqtt broker;
    QVERIFY(broker.Inicia());
    ScalePty scale;
    scale.Stream(Quadro(1250));
    Configura(
        scale, QStringLiteral("Servidor=127.0.0.1\nPorta=%1\nTopico=mesa7\n").arg(broker.Porta()));
    TServicoBalancas &servico = Inicia();
    TRegistroPesagens registro(servico, FSaida);
    FPublicador->SetRegistro(&registro);
    ClienteMqttTeste cliente(broker.Porta());
    QVERIFY(cliente.Assina(QStringLiteral("mesa7/scale/+/weighing")));
    QVERIFY(WaitFor([&] { return FPublicador->Conectado(); }));
    QVERIFY(WaitFor([&] { return servico.Instantaneo(1).EstavelEm.isValid(); }));

    QList<TPesagem> pesagens;
    for (const QString &referencia : { QStringLiteral("a"), QStringLiteral("b") }) {
        // A reading cycle of a loaded machine may come back empty (a silent scale): try again.
        TResultadoRegistro r;
        QVERIFY(WaitFor([&] {
            r = RegistraEEspera(registro, 1, referencia);
            return r.Status == 201;
        }));
        pesagens << r.Pesagem;
    }
    const QString topico = QStringLiteral("mesa7/scale/1/weighing");
    QVERIFY(WaitFor([&] { return cliente.Mensagens(topico).size() == 2; }));
    for (int i = 0; i < 2; ++i) {
        const MensagemMqtt m = cliente.Mensagens(topico)[i];
        QCOMPARE(m.Qos, 1);
        QVERIFY(!m.Retida);
        QCOMPARE(Objeto(m), ObjetoPesagem(pesagens[i]));
    }
    ClienteMqttTeste tarde(broker.Porta());
    QVERIFY(tarde.Assina(QStringLiteral("mesa7/#")));
    QVERIFY(WaitFor([&] { return tarde.Ultima(QStringLiteral("mesa7/status")).has_value(); }));
    QVERIFY(tarde.Mensagens(topico).isEmpty());
    QCOMPARE(cliente.Mensagens(topico).size(), 2);
}

// Each registration moves the chain's head, which goes retained to <Topico>/head as
// "SEQ:HASH": a subscriber that comes later gets the newest, and the file checks against it.
void TestFleet::newestHeadIsPublishedRetained()
{
    BrokerMqtt broker;
    QVERIFY(broker.Inicia());
    ScalePty scale;
    scale.Stream(Quadro(1250));
    Configura(
        scale, QStringLiteral("Servidor=127.0.0.1\nPorta=%1\nTopico=mesa7\n").arg(broker.Porta()));
    TServicoBalancas &servico = Inicia();
    TRegistroPesagens registro(servico, FSaida);
    FPublicador->SetRegistro(&registro);
    QVERIFY(WaitFor([&] { return FPublicador->Conectado(); }));
    QVERIFY(WaitFor([&] { return servico.Instantaneo(1).EstavelEm.isValid(); }));
    TPesagem ultima;
    for (int i = 0; i < 2; ++i) {
        TResultadoRegistro r;
        QVERIFY(WaitFor([&] {
            r = RegistraEEspera(registro, 1, QStringLiteral("r"));
            return r.Status == 201;
        }));
        ultima = r.Pesagem;
    }
    const QByteArray cabeca = QByteArray::number(ultima.Seq) + ':' + ultima.Hash;
    ClienteMqttTeste tarde(broker.Porta());
    QVERIFY(tarde.Assina(QStringLiteral("mesa7/head")));
    QVERIFY(WaitFor([&] {
        const std::optional<MensagemMqtt> m = tarde.Ultima(QStringLiteral("mesa7/head"));
        return m && m->Conteudo == cabeca;
    }));
    QVERIFY(tarde.Ultima(QStringLiteral("mesa7/head"))->Retida);
    QVERIFY(VerificaArquivoPesagens(
        registro.Banco()->Arquivo(), {}, TCabecaCadeia { ultima.Seq, ultima.Hash })
                .Integra());

    // A change of a setting that affects weights is an event of the chain: the head it makes
    // goes to the broker at once, not only with the next registration.
    Configura(scale,
        QStringLiteral("Servidor=127.0.0.1\nPorta=%1\nTopico=mesa7\n").arg(broker.Porta()),
        QStringLiteral("UtilizaTolerancia=0.5"));
    servico.CarregaConfiguracoes();
    const TCabecaCadeia evento = registro.Banco()->Cabeca();
    QVERIFY(evento.Seq > ultima.Seq);
    QVERIFY(WaitFor([&] {
        const std::optional<MensagemMqtt> m = tarde.Ultima(QStringLiteral("mesa7/head"));
        return m && m->Conteudo == QByteArray::number(evento.Seq) + ':' + evento.Hash;
    }));
}

// A clean stop publishes "offline" and waits for the broker's acknowledgement before it
// disconnects, but never longer than a second: a broker that acknowledges late gets the
// disconnection only after its acknowledgement, one that never does gets it all the same.
void TestFleet::cleanStopWaitsBrieflyForTheOfflineAcknowledgement_data()
{
    QTest::addColumn<int>("atrasoMs");
    QTest::newRow("acknowledged after 300 ms") << 300;
    QTest::newRow("never acknowledged") << -1;
}

void TestFleet::cleanStopWaitsBrieflyForTheOfflineAcknowledgement()
{
    QFETCH(int, atrasoMs);
    BrokerRoteiro broker("offline", atrasoMs);
    QVERIFY(broker.Porta() != 0);
    ScalePty scale;
    Configura(
        scale, QStringLiteral("Servidor=127.0.0.1\nPorta=%1\nTopico=mesa7\n").arg(broker.Porta()));
    TServicoBalancas &servico = Inicia();
    QVERIFY(WaitFor([&] { return FPublicador->Conectado(); }));

    QElapsedTimer parada;
    parada.start();
    servico.ParaServidor();
    const qint64 duracao = parada.elapsed();
    QVERIFY2(duracao < 3000, qPrintable(QString::number(duracao)));
    QVERIFY(WaitFor([&] { return broker.Eventos().contains(QStringLiteral("closed")); }));

    const QStringList eventos = broker.Eventos();
    const qsizetype offline = eventos.indexOf(QStringLiteral("publish mesa7/status offline"));
    const qsizetype desconexao = eventos.indexOf(QStringLiteral("disconnect"));
    QVERIFY2(offline >= 0 && desconexao > offline, qPrintable(eventos.join(u'|')));
    const qsizetype confirmacao = eventos.indexOf(QStringLiteral("puback mesa7/status offline"));
    if (atrasoMs >= 0)
        QVERIFY2(confirmacao > offline && confirmacao < desconexao, qPrintable(eventos.join(u'|')));
    else
        QCOMPARE(confirmacao, -1);
}

QTEST_GUILESS_MAIN(TestFleet)
#include "tst_fleet.moc"
