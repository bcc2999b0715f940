#include "MqttTestSupport.h"

#include "FreePort.h"
#include "ScaleTestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <mosquitto.h>
#include <pwd.h>
#include <unistd.h>

namespace
{

struct BibliotecaMosquitto {
    BibliotecaMosquitto() { mosquitto_lib_init(); }
    ~BibliotecaMosquitto() { mosquitto_lib_cleanup(); }
};

void IniciaBiblioteca()
{
    static const BibliotecaMosquitto biblioteca;
}

bool AceitaConexoes(quint16 APorta)
{
    QTcpSocket sonda;
    sonda.connectToHost(QHostAddress::LocalHost, APorta);
    return sonda.waitForConnected(200);
}

} // namespace

QByteArray JsonCompacto(const QJsonObject &AObjeto)
{
    return QJsonDocument(AObjeto).toJson(QJsonDocument::Compact);
}

BrokerMqtt::BrokerMqtt(const QString &AUsuario, const QString &ASenha, const QString &AListener)
    : FPorta(FreePort())
{
    // Only the broker's errors reach the test's output.
    QString configuracao = QStringLiteral("listener %1 127.0.0.1\n%2\nlog_dest stderr\n"
                                          "log_type error\n")
                               .arg(FPorta)
                               .arg(AListener);
    // Run as root, the broker would change to its own user and lose access to this directory.
    if (const passwd *usuario = ::getpwuid(::geteuid()))
        configuracao += QStringLiteral("user %1\n").arg(QString::fromLocal8Bit(usuario->pw_name));
    if (AUsuario.isEmpty()) {
        configuracao += QStringLiteral("allow_anonymous true\n");
    } else {
        const QString senhas = FDir.filePath(QStringLiteral("passwords"));
        QFile(senhas).open(QIODevice::WriteOnly);
        QProcess::execute(
            QStringLiteral("mosquitto_passwd"), { QStringLiteral("-b"), senhas, AUsuario, ASenha });
        configuracao += QStringLiteral("allow_anonymous false\npassword_file %1\n").arg(senhas);
    }
    QFile arquivo(FDir.filePath(QStringLiteral("mosquitto.conf")));
    if (arquivo.open(QIODevice::WriteOnly))
        arquivo.write(configuracao.toUtf8());
    FProcesso.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    FProcesso.setStandardOutputFile(QProcess::nullDevice());
}

bool CriaCertificados(const QString &ADir)
{
    const QDir dir(ADir);
    const auto openssl = [&](const QStringList &AArgumentos) {
        QProcess processo;
        processo.setWorkingDirectory(ADir);
        processo.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        processo.setStandardOutputFile(QProcess::nullDevice());
        processo.start(QStringLiteral("openssl"), AArgumentos);
        return processo.waitForFinished(30000) && processo.exitCode() == 0;
    };
    const auto autoridade = [&](const QString &AChave, const QString &ACertificado) {
        return openssl(
            { "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                "-days", "2", "-subj", "/CN=Test CA", "-keyout", AChave, "-out", ACertificado });
    };
    QFile extensoes(dir.filePath(QStringLiteral("server.ext")));
    if (!extensoes.open(QIODevice::WriteOnly))
        return false;
    extensoes.write("subjectAltName=DNS:localhost\n");
    extensoes.close();
    return autoridade("ca.key", "ca.pem") && autoridade("other-ca.key", "other-ca.pem")
        && openssl({ "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
            "-subj", "/CN=localhost", "-keyout", "server.key", "-out", "server.csr" })
        && openssl({ "x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
            "-CAcreateserial", "-days", "2", "-extfile", "server.ext", "-out", "server.crt" });
}

BrokerMqtt::~BrokerMqtt()
{
    Para();
}

bool BrokerMqtt::Inicia()
{
    FProcesso.start(QStringLiteral("mosquitto"),
        { QStringLiteral("-c"), FDir.filePath(QStringLiteral("mosquitto.conf")) });
    if (!FProcesso.waitForStarted(10000))
        return false;
    return WaitFor(
        [this] { return FProcesso.state() == QProcess::Running && AceitaConexoes(FPorta); });
}

void BrokerMqtt::Para()
{
    if (FProcesso.state() == QProcess::NotRunning)
        return;
    FProcesso.terminate();
    if (!FProcesso.waitForFinished(10000)) {
        FProcesso.kill();
        FProcesso.waitForFinished(10000);
    }
}

ClienteMqttTeste::ClienteMqttTeste(quint16 APorta, const QString &AUsuario, const QString &ASenha)
{
    IniciaBiblioteca();
    FMosq = mosquitto_new(nullptr, true, this);
    mosquitto_int_option(FMosq, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    if (!AUsuario.isEmpty())
        mosquitto_username_pw_set(
            FMosq, AUsuario.toUtf8().constData(), ASenha.toUtf8().constData());
    mosquitto_connect_callback_set(FMosq, &ClienteMqttTeste::AoConectar);
    mosquitto_subscribe_callback_set(FMosq, &ClienteMqttTeste::AoAssinar);
    mosquitto_publish_callback_set(FMosq, &ClienteMqttTeste::AoPublicar);
    mosquitto_message_callback_set(FMosq, &ClienteMqttTeste::AoReceber);
    if (mosquitto_connect(FMosq, "127.0.0.1", APorta, 30) == MOSQ_ERR_SUCCESS)
        mosquitto_loop_start(FMosq);
    WaitFor([this] { return FConectado.load(); });
}

ClienteMqttTeste::~ClienteMqttTeste()
{
    mosquitto_disconnect(FMosq);
    mosquitto_loop_stop(FMosq, false);
    mosquitto_destroy(FMosq);
}

bool ClienteMqttTeste::Assina(const QString &AFiltro)
{
    const int antes = FAssinaturas;
    if (mosquitto_subscribe(FMosq, nullptr, AFiltro.toUtf8().constData(), 1) != MOSQ_ERR_SUCCESS)
        return false;
    return WaitFor([&] { return FAssinaturas > antes; });
}

bool ClienteMqttTeste::Publica(const QString &ATopico, const QByteArray &AConteudo, bool ARetida)
{
    const int antes = FPublicacoes;
    if (mosquitto_publish(FMosq, nullptr, ATopico.toUtf8().constData(), int(AConteudo.size()),
            AConteudo.constData(), 1, ARetida)
        != MOSQ_ERR_SUCCESS)
        return false;
    return WaitFor([&] { return FPublicacoes > antes; });
}

QList<MensagemMqtt> ClienteMqttTeste::Mensagens(const QString &ATopico) const
{
    const QMutexLocker trava(&FTrava);
    QList<MensagemMqtt> mensagens;
    for (const MensagemMqtt &mensagem : FMensagens) {
        if (mensagem.Topico == ATopico)
            mensagens.append(mensagem);
    }
    return mensagens;
}

std::optional<MensagemMqtt> ClienteMqttTeste::Ultima(const QString &ATopico) const
{
    const QList<MensagemMqtt> mensagens = Mensagens(ATopico);
    if (mensagens.isEmpty())
        return std::nullopt;
    return mensagens.constLast();
}

void ClienteMqttTeste::AoConectar(mosquitto *, void *AObjeto, int ACodigo)
{
    static_cast<ClienteMqttTeste *>(AObjeto)->FConectado = ACodigo == 0;
}

void ClienteMqttTeste::AoAssinar(mosquitto *, void *AObjeto, int, int, const int *)
{
    ++static_cast<ClienteMqttTeste *>(AObjeto)->FAssinaturas;
}

void ClienteMqttTeste::AoPublicar(mosquitto *, void *AObjeto, int)
{
    ++static_cast<ClienteMqttTeste *>(AObjeto)->FPublicacoes;
}

void ClienteMqttTeste::AoReceber(mosquitto *, void *AObjeto, const mosquitto_message *AMensagem)
{
    auto *cliente = static_cast<ClienteMqttTeste *>(AObjeto);
    const QMutexLocker trava(&cliente->FTrava);
    cliente->FMensagens.append({ QString::fromUtf8(AMensagem->topic),
        QByteArray(static_cast<const char *>(AMensagem->payload), AMensagem->payloadlen),
        AMensagem->retain, AMensagem->qos });
}
