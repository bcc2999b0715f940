/*
 * Test helpers for MQTT, with four parts. BrokerRoteiro is a scripted in-process broker on a
 * loopback socket. Its worker thread serves one client at a time, answers the basic packets and
 * records each event. It can delay or withhold the PUBACK for one chosen payload. BrokerMqtt
 * writes a configuration file and runs an external mosquitto process. CriaCertificados makes TLS
 * files with openssl. ClienteMqttTeste wraps a libmosquitto client whose callbacks, run on the
 * library's network thread, update counters and a message list that the blocking calls wait on
 * through WaitFor.
 */
#include "MqttTestSupport.h"

#include "FreePort.h"
#include "ScaleTestSupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <arpa/inet.h>
#include <fcntl.h>
#include <mosquitto.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{

// Ties libmosquitto's global init to construction and its cleanup to destruction.
struct BibliotecaMosquitto {
    BibliotecaMosquitto() { mosquitto_lib_init(); }
    ~BibliotecaMosquitto() { mosquitto_lib_cleanup(); }
};

void IniciaBiblioteca()
{
    // A function-local static, so the first call initializes the library once and later calls do
    // nothing.
    static const BibliotecaMosquitto biblioteca;
}

bool AceitaConexoes(quint16 APorta)
{
    QTcpSocket sonda;
    sonda.connectToHost(QHostAddress::LocalHost, APorta);
    // True only if a connection to the local port succeeds within 200 ms.
    return sonda.waitForConnected(200);
}

// One whole MQTT packet taken from the front of ABuffer: its first byte and its body; false
// while the packet is not complete.
bool TiraPacote(QByteArray &ABuffer, quint8 &ATipo, QByteArray &ACorpo)
{
    // The remaining length is a variable-length integer in bytes 1 to 4, with 7 bits each and the
    // low group first; a set high bit means another byte follows. For example, 0xC1 0x02 gives
    // 0x41 + (2 << 7) = 321, with a 3-byte header.
    qsizetype tamanho = 0;
    int deslocamento = 0;
    for (int i = 1;; ++i) {
        // Returns false while a length byte has not arrived, or if a fifth length byte would be
        // needed, leaving the buffer untouched.
        if (i >= ABuffer.size() || i > 4)
            return false;
        const auto byte = quint8(ABuffer[i]);
        tamanho |= qsizetype(byte & 0x7F) << (7 * (i - 1));
        if ((byte & 0x80) == 0) {
            deslocamento = i + 1;
            break;
        }
    }
    // A partial body stays in the buffer until a later recv completes it.
    if (ABuffer.size() < deslocamento + tamanho)
        return false;
    ATipo = quint8(ABuffer[0]);
    ACorpo = ABuffer.mid(deslocamento, tamanho);
    // Removes only this packet, so any packet after it is parsed on the next call.
    ABuffer.remove(0, deslocamento + tamanho);
    return true;
}

quint16 Numero16(const QByteArray &ABytes, qsizetype APosicao)
{
    // Big-endian read, as MQTT encodes lengths and packet ids; the caller must make sure both
    // bytes exist.
    return quint16((quint8(ABytes[APosicao]) << 8) | quint8(ABytes[APosicao + 1]));
}

void Envia(int ASocket, const QByteArray &ABytes)
{
    qsizetype enviados = 0;
    // Repeats until every byte is sent, because send may write only part of them. It gives up
    // silently on error, and MSG_NOSIGNAL stops a vanished peer from raising SIGPIPE.
    while (enviados < ABytes.size()) {
        const ssize_t n = ::send(
            ASocket, ABytes.constData() + enviados, size_t(ABytes.size() - enviados), MSG_NOSIGNAL);
        if (n <= 0)
            return;
        enviados += n;
    }
}

QByteArray Confirmacao(quint8 ATipo, quint16 AId)
{
    // Type byte, remaining length 2, then the packet id high byte first. It serves as PUBACK
    // (0x40) and as the head of a SUBACK (0x90).
    const char bytes[] { char(ATipo), 2, char(AId >> 8), char(AId & 0xFF) };
    return QByteArray(bytes, sizeof bytes);
}

} // namespace

BrokerRoteiro::BrokerRoteiro(const QByteArray &AConteudoRetido, int AAtrasoMs)
    : FConteudoRetido(AConteudoRetido)
    , FAtrasoMs(AAtrasoMs)
{
    // The address is zeroed, so port 0 lets the kernel choose a free loopback port, and
    // getsockname reads it back. If any step fails, FPorta is left unchanged.
    FEscuta = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in endereco {};
    endereco.sin_family = AF_INET;
    endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t tamanho = sizeof endereco;
    if (::bind(FEscuta, reinterpret_cast<sockaddr *>(&endereco), sizeof endereco) == 0
        && ::listen(FEscuta, 4) == 0
        && ::getsockname(FEscuta, reinterpret_cast<sockaddr *>(&endereco), &tamanho) == 0)
        FPorta = ntohs(endereco.sin_port);
    // Self-pipe: a byte written to it wakes the worker's poll. The thread starts only when the
    // pipe exists.
    if (::pipe2(FDespertador, O_CLOEXEC) == 0)
        FThread = std::thread([this] { Executa(); });
}

BrokerRoteiro::~BrokerRoteiro()
{
    // Wakes the thread before joining, because its poll has no timeout and would otherwise block
    // forever.
    if (FThread.joinable()) {
        const char fim = 0;
        [[maybe_unused]] const ssize_t n = ::write(FDespertador[1], &fim, 1);
        FThread.join();
    }
    for (const int fd : { FEscuta, FDespertador[0], FDespertador[1] })
        if (fd >= 0)
            ::close(fd);
}

QStringList BrokerRoteiro::Eventos() const
{
    // The worker appends and the test thread reads, so both take FTrava; the caller gets a copy.
    const QMutexLocker trava(&FTrava);
    return FEventos;
}

void BrokerRoteiro::Anota(const QString &AEvento)
{
    const QMutexLocker trava(&FTrava);
    FEventos << AEvento;
}

void BrokerRoteiro::Executa()
{
    for (;;) {
        pollfd espera[2] { { FEscuta, POLLIN, 0 }, { FDespertador[0], POLLIN, 0 } };
        // Any activity on the pipe, or a poll error, ends the worker.
        if (::poll(espera, 2, -1) < 0 || espera[1].revents != 0)
            return;
        // The next client is accepted only after Atende returns.
        const int cliente = ::accept4(FEscuta, nullptr, nullptr, SOCK_CLOEXEC);
        if (cliente < 0)
            continue;
        Atende(cliente);
        ::close(cliente);
    }
}

// Serves one client until it closes or the broker ends. The late acknowledgement waits in
// "pendente" while whatever the client sends meanwhile is read and recorded.
void BrokerRoteiro::Atende(int ASocket)
{
    QByteArray buffer;
    std::optional<QPair<QDeadlineTimer, QByteArray>> pendente;
    QString pendenteEvento;
    for (;;) {
        // Waits until the held acknowledgement is due, or indefinitely when none is held.
        const int espera = pendente ? int(pendente->first.remainingTime()) : -1;
        pollfd eventos[2] { { ASocket, POLLIN, 0 }, { FDespertador[0], POLLIN, 0 } };
        if (::poll(eventos, 2, espera) < 0 || eventos[1].revents != 0)
            return;
        // Checked after every wakeup, whether by timeout or by data, so a due acknowledgement goes
        // out before new input is handled.
        if (pendente && pendente->first.hasExpired()) {
            Envia(ASocket, pendente->second);
            Anota(pendenteEvento);
            pendente.reset();
        }
        // Woken only by the timeout, so there is nothing to read.
        if (eventos[0].revents == 0)
            continue;
        char bloco[4096];
        const ssize_t n = ::recv(ASocket, bloco, sizeof bloco, 0);
        // A return of 0 means the peer closed; an error is also recorded as "closed".
        if (n <= 0) {
            Anota(QStringLiteral("closed"));
            return;
        }
        buffer.append(bloco, n);
        quint8 tipo = 0;
        QByteArray corpo;
        // One recv may carry several packets or only part of one, so every complete packet is
        // drained.
        while (TiraPacote(buffer, tipo, corpo)) {
            switch (tipo >> 4) {
            case 1: // CONNECT
                // CONNACK with session-present 0 and return code 0, accepted.
                Envia(ASocket, QByteArray::fromHex("20020000"));
                Anota(QStringLiteral("connect"));
                break;
            case 3: { // PUBLISH
                const quint16 tamanhoTopico = Numero16(corpo, 0);
                const QString topico = QString::fromUtf8(corpo.mid(2, tamanhoTopico));
                // QoS sits in bits 1 and 2 of the first byte, and a packet id follows the topic
                // only when QoS > 0. For example, topic "a/b" at QoS 1 puts the id at bytes 5 and
                // 6 and the payload from 7.
                const int qos = (tipo >> 1) & 3;
                const qsizetype inicio = 2 + tamanhoTopico + (qos > 0 ? 2 : 0);
                const QByteArray conteudo = corpo.mid(inicio);
                Anota(QStringLiteral("publish %1 %2").arg(topico, QString::fromUtf8(conteudo)));
                if (qos == 0)
                    break;
                const QByteArray confirmacao
                    = Confirmacao(0x40, Numero16(corpo, 2 + tamanhoTopico));
                const QString evento
                    = QStringLiteral("puback %1 %2").arg(topico, QString::fromUtf8(conteudo));
                // For the payload equal to FConteudoRetido, a non-negative FAtrasoMs holds the
                // PUBACK that many ms, and a negative one never sends it. A second held payload
                // replaces the first, whose acknowledgement is dropped.
                if (conteudo != FConteudoRetido) {
                    Envia(ASocket, confirmacao);
                } else if (FAtrasoMs >= 0) {
                    pendente.emplace(QDeadlineTimer(FAtrasoMs), confirmacao);
                    pendenteEvento = evento;
                }
                break;
            }
            case 8: { // SUBSCRIBE: one granted QoS 1 per filter
                QByteArray resposta = Confirmacao(0x90, Numero16(corpo, 0));
                // Each filter is a 2-byte length, the filter, then one options byte, hence the
                // step of 2 + length + 1. For example, a body of id, 00 01 'a' 01 grants one
                // filter.
                for (qsizetype i = 2; i + 2 <= corpo.size(); i += 2 + Numero16(corpo, i) + 1)
                    resposta.append(char(1));
                // Rewrites the remaining length after adding the grants; one filter gives 3.
                resposta[1] = char(resposta.size() - 2);
                Envia(ASocket, resposta);
                break;
            }
            case 12: // PINGREQ
                // PINGRESP.
                Envia(ASocket, QByteArray::fromHex("d000"));
                break;
            case 14: // DISCONNECT
                // Only recorded: the loop goes on until the client closes the socket.
                Anota(QStringLiteral("disconnect"));
                break;
            default:
                break;
            }
        }
    }
}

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
    // An empty user name allows anonymous clients. Otherwise an empty password file is created,
    // then mosquitto_passwd adds the user, and its exit code is not checked.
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
    // The broker's stderr goes to the test output and its stdout is discarded.
    FProcesso.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    FProcesso.setStandardOutputFile(QProcess::nullDevice());
}

bool CriaCertificados(const QString &ADir)
{
    const QDir dir(ADir);
    // Runs in ADir so relative file names land there. Success means it finished within 30 s with
    // exit code 0.
    const auto openssl = [&](const QStringList &AArgumentos) {
        QProcess processo;
        processo.setWorkingDirectory(ADir);
        processo.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        processo.setStandardOutputFile(QProcess::nullDevice());
        processo.start(QStringLiteral("openssl"), AArgumentos);
        return processo.waitForFinished(30000) && processo.exitCode() == 0;
    };
    // Self-signed CA with an unencrypted P-256 key, valid for two days.
    const auto autoridade = [&](const QString &AChave, const QString &ACertificado) {
        return openssl(
            { "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                "-days", "2", "-subj", "/CN=Test CA", "-keyout", AChave, "-out", ACertificado });
    };
    QFile extensoes(dir.filePath(QStringLiteral("server.ext")));
    if (!extensoes.open(QIODevice::WriteOnly))
        return false;
    // Gives the server certificate the name localhost, so hostname checks against localhost can
    // pass.
    extensoes.write("subjectAltName=DNS:localhost\n");
    extensoes.close();
    // ca.pem signs the server certificate; other-ca.pem signs nothing here. The && chain stops at
    // the first failed step.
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
    // Ready only when the process is still running and its port accepts connections.
    return WaitFor(
        [this] { return FProcesso.state() == QProcess::Running && AceitaConexoes(FPorta); });
}

void BrokerMqtt::Para()
{
    if (FProcesso.state() == QProcess::NotRunning)
        return;
    // SIGTERM first, then SIGKILL if the process has not exited within 10 s.
    FProcesso.terminate();
    if (!FProcesso.waitForFinished(10000)) {
        FProcesso.kill();
        FProcesso.waitForFinished(10000);
    }
}

ClienteMqttTeste::ClienteMqttTeste(quint16 APorta, const QString &AUsuario, const QString &ASenha)
{
    IniciaBiblioteca();
    // Passes this as userdata so the static callbacks can reach the object; clean session is on.
    FMosq = mosquitto_new(nullptr, true, this);
    mosquitto_int_option(FMosq, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    if (!AUsuario.isEmpty())
        mosquitto_username_pw_set(
            FMosq, AUsuario.toUtf8().constData(), ASenha.toUtf8().constData());
    mosquitto_connect_callback_set(FMosq, &ClienteMqttTeste::AoConectar);
    mosquitto_subscribe_callback_set(FMosq, &ClienteMqttTeste::AoAssinar);
    mosquitto_publish_callback_set(FMosq, &ClienteMqttTeste::AoPublicar);
    mosquitto_message_callback_set(FMosq, &ClienteMqttTeste::AoReceber);
    // The network thread, which runs every callback, starts only if connect succeeds. The result
    // of WaitFor is ignored, so a failed connection leaves FConectado false.
    if (mosquitto_connect(FMosq, "127.0.0.1", APorta, 30) == MOSQ_ERR_SUCCESS)
        mosquitto_loop_start(FMosq);
    WaitFor([this] { return FConectado.load(); });
}

ClienteMqttTeste::~ClienteMqttTeste()
{
    // Disconnects first, so loop_stop without force can let the network thread finish; destroy
    // comes last.
    mosquitto_disconnect(FMosq);
    mosquitto_loop_stop(FMosq, false);
    mosquitto_destroy(FMosq);
}

bool ClienteMqttTeste::Assina(const QString &AFiltro)
{
    // The counter rises on the network thread. Any SUBACK after this snapshot counts, as its id is
    // not matched.
    const int antes = FAssinaturas;
    if (mosquitto_subscribe(FMosq, nullptr, AFiltro.toUtf8().constData(), 1) != MOSQ_ERR_SUCCESS)
        return false;
    return WaitFor([&] { return FAssinaturas > antes; });
}

bool ClienteMqttTeste::Publica(const QString &ATopico, const QByteArray &AConteudo, bool ARetida)
{
    const int antes = FPublicacoes;
    // QoS 1: the publish callback runs on the PUBACK, so true means the broker acknowledged the
    // message.
    if (mosquitto_publish(FMosq, nullptr, ATopico.toUtf8().constData(), int(AConteudo.size()),
            AConteudo.constData(), 1, ARetida)
        != MOSQ_ERR_SUCCESS)
        return false;
    return WaitFor([&] { return FPublicacoes > antes; });
}

QList<MensagemMqtt> ClienteMqttTeste::Mensagens(const QString &ATopico) const
{
    // Same lock as AoReceber, which appends from the network thread.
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
    // The most recent message in arrival order.
    return mensagens.constLast();
}

void ClienteMqttTeste::AoConectar(mosquitto *, void *AObjeto, int ACodigo)
{
    // Only return code 0 counts as connected.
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
    // Copies the topic and payload into Qt types owned by the list.
    cliente->FMensagens.append({ QString::fromUtf8(AMensagem->topic),
        QByteArray(static_cast<const char *>(AMensagem->payload), AMensagem->payloadlen),
        AMensagem->retain, AMensagem->qos });
}
