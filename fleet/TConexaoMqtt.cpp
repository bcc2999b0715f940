#include "TConexaoMqtt.h"

#include "TDiagnosticoTls.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QHostAddress>
#include <QHostInfo>
#include <cerrno>
#include <cstring>
#include <mosquitto.h>
#include <sys/ioctl.h>
#include <vector>

namespace
{

constexpr int KeepAliveSegundos = 30;
constexpr int EsperaInicialMs = 1000;
constexpr int EsperaMaximaMs = 30000;
// An attempt (name lookup, TCP, TLS and the broker's answer) that takes longer is given up.
constexpr int LimiteTentativaMs = 10000;
constexpr int LimiteFechamentoMs = 2000;
// At a clean end, the broker's acknowledgements of the last publications are awaited this long.
constexpr int LimiteConfirmacaoMs = 1000;
// A link that stays up this long counts as sound: the next failure waits 1 s again.
constexpr int EnlaceEstavelMs = 30000;

// Bytes received on the socket and not read yet.
qint64 BytesAEspera(int ASocket)
{
    int bytes = 0;
    return ::ioctl(ASocket, FIONREAD, &bytes) == 0 ? bytes : 0;
}

// The library is set up once per process and released at its end.
void IniciaBiblioteca()
{
    static const struct Biblioteca {
        Biblioteca() { mosquitto_lib_init(); }
        ~Biblioteca() { mosquitto_lib_cleanup(); }
    } biblioteca;
}

QString MotivoErrno(int AErro)
{
    switch (AErro) {
    case ECONNREFUSED:
        return QStringLiteral("conexión rechazada");
    case ETIMEDOUT:
        return QStringLiteral("tiempo de espera agotado");
    case ECONNRESET:
    case EPIPE:
        return QStringLiteral("el broker cerró la conexión");
    case EHOSTUNREACH:
    case ENETUNREACH:
        return QStringLiteral("broker inalcanzable");
    default:
        return QString::fromLocal8Bit(std::strerror(AErro));
    }
}

QString MotivoCodigo(int ACodigo, int AErro)
{
    switch (ACodigo) {
    case MOSQ_ERR_ERRNO:
        return MotivoErrno(AErro);
    case MOSQ_ERR_CONN_LOST:
        return QStringLiteral("el broker cerró la conexión");
    case MOSQ_ERR_KEEPALIVE:
        return QStringLiteral("el broker no responde");
    case MOSQ_ERR_TLS:
        return MotivoTlsDesconhecido;
    case MOSQ_ERR_EAI:
        return QStringLiteral("no se encontró la dirección del broker");
    case MOSQ_ERR_PROTOCOL:
        return QStringLiteral("error de protocolo MQTT");
    default:
        return QString::fromUtf8(mosquitto_strerror(ACodigo));
    }
}

// The broker's answer to a connection it refuses.
QString MotivoRecusa(int ACodigo)
{
    switch (ACodigo) {
    case 1:
        return QStringLiteral("el broker no acepta MQTT 3.1.1");
    case 2:
        return QStringLiteral("el broker rechazó el identificador de cliente (ClienteId)");
    case 3:
        return QStringLiteral("broker no disponible");
    case 4:
        return QStringLiteral("usuario o contraseña incorrectos");
    case 5:
        return QStringLiteral("usuario o contraseña no autorizados");
    default:
        return QString::fromUtf8(mosquitto_connack_string(ACodigo));
    }
}

// Codes of a publication or a loop step that mean the link is gone.
bool PerdeuEnlace(int ACodigo)
{
    switch (ACodigo) {
    case MOSQ_ERR_NO_CONN:
    case MOSQ_ERR_CONN_LOST:
    case MOSQ_ERR_CONN_REFUSED:
    case MOSQ_ERR_ERRNO:
    case MOSQ_ERR_KEEPALIVE:
    case MOSQ_ERR_TLS:
    case MOSQ_ERR_PROTOCOL:
        return true;
    default:
        return false;
    }
}

TConexaoMqtt *Conexao(void *AObjeto)
{
    return static_cast<TConexaoMqtt *>(AObjeto);
}

} // namespace

TConexaoMqtt::TConexaoMqtt(const TParametrosMqtt &AParametros, QObject *parent)
    : QObject(parent)
    , FParametros(AParametros)
{
    IniciaBiblioteca();
    FManutencao.setInterval(1000);
    connect(&FManutencao, &QTimer::timeout, this, [this] {
        if (FMosq)
            Acompanha(mosquitto_loop_misc(FMosq));
    });
    FLimiteConexao.setSingleShot(true);
    connect(&FLimiteConexao, &QTimer::timeout, this,
        [this] { Termina(QStringLiteral("tiempo de espera agotado")); });
    FReconexao.setSingleShot(true);
    connect(&FReconexao, &QTimer::timeout, this, &TConexaoMqtt::Tenta);
    FEstavel.setSingleShot(true);
    connect(&FEstavel, &QTimer::timeout, this, [this] { FEsperaMs = EsperaInicialMs; });
}

// Without the clean disconnect: a connection that is still up when the object goes is left to
// the broker, which then publishes the last will.
TConexaoMqtt::~TConexaoMqtt()
{
    FConectada = false;
    Fecha();
}

void TConexaoMqtt::Abre()
{
    FAberta = true;
    FEsperaMs = EsperaInicialMs;
    Tenta();
}

// One attempt. A host name is looked up off the main thread first, so that a slow or dead
// name server never holds the event loop; TLS keeps the name, which the certificate must
// carry.
void TConexaoMqtt::Tenta()
{
    if (!FAberta)
        return;
    const quint64 tentativa = ++FTentativa;
    FMotivo.clear();
    FLimiteConexao.start(LimiteTentativaMs);
    if (!QHostAddress(FParametros.Servidor).isNull()) {
        Conecta(FParametros.Servidor);
        return;
    }
    QHostInfo::lookupHost(FParametros.Servidor, this, [this, tentativa](const QHostInfo &AInfo) {
        if (tentativa != FTentativa || !FAberta)
            return;
        if (AInfo.error() != QHostInfo::NoError || AInfo.addresses().isEmpty()) {
            Termina(QStringLiteral("no se encontró la dirección del broker"));
            return;
        }
        Conecta(FParametros.CAArquivo.isEmpty() ? AInfo.addresses().constFirst().toString()
                                                : FParametros.Servidor);
    });
}

void TConexaoMqtt::Conecta(const QString &AEndereco)
{
    FMosq = mosquitto_new(FParametros.ClienteId.toUtf8().constData(), true, this);
    if (!FMosq) {
        Termina(QStringLiteral("el identificador de cliente (ClienteId) no es válido"));
        return;
    }
    mosquitto_int_option(FMosq, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    mosquitto_int_option(FMosq, MOSQ_OPT_TCP_NODELAY, 1);
    mosquitto_connect_callback_set(FMosq, &TConexaoMqtt::AoConectar);
    mosquitto_disconnect_callback_set(FMosq, &TConexaoMqtt::AoDesconectar);
    mosquitto_publish_callback_set(FMosq, &TConexaoMqtt::AoPublicar);
    mosquitto_message_callback_set(FMosq, &TConexaoMqtt::AoReceber);
    mosquitto_subscribe_callback_set(FMosq, &TConexaoMqtt::AoAssinar);
    if (!FParametros.Usuario.isEmpty()) {
        const QByteArray senha = FParametros.Senha.toUtf8();
        mosquitto_username_pw_set(FMosq, FParametros.Usuario.toUtf8().constData(),
            senha.isEmpty() ? nullptr : senha.constData());
    }
    if (!FParametros.TopicoTestamento.isEmpty()) {
        mosquitto_will_set(FMosq, FParametros.TopicoTestamento.toUtf8().constData(),
            int(FParametros.Testamento.size()), FParametros.Testamento.constData(), 1, true);
    }
    if (!FParametros.CAArquivo.isEmpty()
        && mosquitto_tls_set(FMosq, QFile::encodeName(FParametros.CAArquivo).constData(), nullptr,
               nullptr, nullptr, nullptr)
            != MOSQ_ERR_SUCCESS) {
        Termina(QStringLiteral("no se puede leer el archivo CA ") + FParametros.CAArquivo);
        return;
    }
    const int codigo = mosquitto_connect_async(
        FMosq, AEndereco.toUtf8().constData(), FParametros.Porta, KeepAliveSegundos);
    const int erro = errno;
    if (codigo != MOSQ_ERR_SUCCESS) {
        Termina(MotivoCodigo(codigo, erro));
        return;
    }
    Vigia();
    FManutencao.start();
    Acompanha(MOSQ_ERR_SUCCESS);
}

// Watches the socket of the current client: always for reading, for writing only while the
// library has bytes to send (see Acompanha).
void TConexaoMqtt::Vigia()
{
    const int socket = mosquitto_socket(FMosq);
    FLeitura = new QSocketNotifier(socket, QSocketNotifier::Read, this);
    connect(FLeitura, &QSocketNotifier::activated, this, &TConexaoMqtt::Le);
    FEscrita = new QSocketNotifier(socket, QSocketNotifier::Write, this);
    connect(FEscrita, &QSocketNotifier::activated, this, [this] {
        if (FMosq)
            Acompanha(mosquitto_loop_write(FMosq, 1));
    });
}

// The library reads a packet whole, however long its header says it is, a part at every call.
// What each call took off the socket is counted until a packet is complete (a callback ran);
// a packet that passes the limit ends the link there. Bytes arriving during the call are not
// counted, so the count never exceeds what was read.
void TConexaoMqtt::Le()
{
    if (!FMosq)
        return;
    const int socket = mosquitto_socket(FMosq);
    const qint64 antes = BytesAEspera(socket);
    FPacoteCompleto = false;
    const int codigo = mosquitto_loop_read(FMosq, 1);
    if (!FMosq)
        return;
    if (FPacoteCompleto)
        FLidosDoPacote = 0;
    else if (mosquitto_socket(FMosq) == socket)
        FLidosDoPacote += qMax<qint64>(0, antes - BytesAEspera(socket));
    if (FLidosDoPacote > TamanhoMaximoMensagem) {
        Termina(QStringLiteral("mensaje de más de %1 bytes").arg(TamanhoMaximoMensagem));
        return;
    }
    Acompanha(codigo);
}

// The notifiers go at once: the library closes the socket they watch.
void TConexaoMqtt::Desarma()
{
    for (QPointer<QSocketNotifier> *notificador : { &FLeitura, &FEscrita }) {
        if (*notificador) {
            (*notificador)->setEnabled(false);
            (*notificador)->deleteLater();
        }
        notificador->clear();
    }
}

// After every call into the library: a closed socket or a lost link ends the attempt,
// otherwise the socket is watched for writing while bytes wait.
void TConexaoMqtt::Acompanha(int ACodigo)
{
    const int erro = errno;
    if (!FMosq)
        return;
    if (mosquitto_socket(FMosq) < 0 || PerdeuEnlace(ACodigo)) {
        Termina(FMotivo.isEmpty() ? MotivoCodigo(ACodigo, erro) : FMotivo);
        return;
    }
    if (FEscrita)
        FEscrita->setEnabled(mosquitto_want_write(FMosq));
}

// Ends the current attempt or link and plans the next attempt. The client is freed later:
// this may run inside one of its callbacks.
void TConexaoMqtt::Termina(const QString &AMotivo)
{
    ++FTentativa;
    Desarma();
    FManutencao.stop();
    FLimiteConexao.stop();
    FEstavel.stop();
    if (FMosq) {
        FDescartados.append(std::exchange(FMosq, nullptr));
        QMetaObject::invokeMethod(this, &TConexaoMqtt::Descarta, Qt::QueuedConnection);
    }
    FNaoConfirmadas = 0;
    FLidosDoPacote = 0;
    FMotivo.clear();
    const bool estavaConectada = std::exchange(FConectada, false);
    if (FAberta) {
        FReconexao.start(FEsperaMs);
        FEsperaMs = qMin(FEsperaMs * 2, EsperaMaximaMs);
    }
    // The library only says that TLS failed: a handshake of its own names the cause, and the
    // failure is reported then.
    if (AMotivo == MotivoTlsDesconhecido && !FParametros.CAArquivo.isEmpty()) {
        if (!FDiagnostico) {
            FDiagnostico = new TDiagnosticoTls(
                FParametros.Servidor, FParametros.Porta, FParametros.CAArquivo, this);
            connect(FDiagnostico, &TDiagnosticoTls::Concluido, this,
                [this, estavaConectada](const QString &AMotivoTls) {
                    FDiagnostico->deleteLater();
                    Relata(estavaConectada, AMotivoTls);
                });
        }
        return;
    }
    Relata(estavaConectada, AMotivo);
}

void TConexaoMqtt::Relata(bool AEstavaConectada, const QString &AMotivo)
{
    if (AEstavaConectada)
        emit Caiu(AMotivo);
    else
        emit TentativaFalhou(AMotivo);
}

void TConexaoMqtt::Descarta()
{
    for (mosquitto *cliente : std::as_const(FDescartados))
        mosquitto_destroy(cliente);
    FDescartados.clear();
}

bool TConexaoMqtt::Publica(const QString &ATopico, const QByteArray &AConteudo, bool ARetida)
{
    if (!FConectada || !FMosq)
        return false;
    const int codigo = mosquitto_publish(FMosq, nullptr, ATopico.toUtf8().constData(),
        int(AConteudo.size()), AConteudo.constData(), 1, ARetida);
    if (codigo == MOSQ_ERR_SUCCESS)
        ++FNaoConfirmadas;
    Acompanha(codigo);
    return codigo == MOSQ_ERR_SUCCESS;
}

bool TConexaoMqtt::Assina(const QStringList &AFiltros)
{
    if (!FConectada || !FMosq)
        return false;
    QList<QByteArray> textos;
    std::vector<char *> filtros;
    for (const QString &filtro : AFiltros)
        textos.append(filtro.toUtf8());
    for (QByteArray &texto : textos)
        filtros.push_back(texto.data());
    const int codigo = mosquitto_subscribe_multiple(
        FMosq, nullptr, int(filtros.size()), filtros.data(), 1, 0, nullptr);
    Acompanha(codigo);
    return codigo == MOSQ_ERR_SUCCESS;
}

void TConexaoMqtt::Fecha()
{
    FAberta = false;
    FReconexao.stop();
    FLimiteConexao.stop();
    FManutencao.stop();
    FEstavel.stop();
    Desarma();
    if (FMosq && std::exchange(FConectada, false)) {
        // The socket is driven here, without the event loop: the program may be ending. The
        // last publications ("offline") are acknowledged before the disconnection.
        const QDeadlineTimer confirmacao(LimiteConfirmacaoMs);
        while (FNaoConfirmadas > 0 && mosquitto_socket(FMosq) >= 0 && !confirmacao.hasExpired()) {
            if (mosquitto_loop(FMosq, int(qMin<qint64>(confirmacao.remainingTime(), 100)), 1)
                != MOSQ_ERR_SUCCESS)
                break;
        }
        mosquitto_disconnect(FMosq);
        const QDeadlineTimer prazo(LimiteFechamentoMs);
        while (mosquitto_socket(FMosq) >= 0 && !prazo.hasExpired()) {
            if (mosquitto_loop(FMosq, int(qMin<qint64>(prazo.remainingTime(), 100)), 1)
                != MOSQ_ERR_SUCCESS)
                break;
        }
    }
    if (FMosq)
        mosquitto_destroy(std::exchange(FMosq, nullptr));
    FConectada = false;
    Descarta();
}

void TConexaoMqtt::AoConectar(mosquitto *, void *AObjeto, int ACodigo)
{
    TConexaoMqtt *conexao = Conexao(AObjeto);
    conexao->FPacoteCompleto = true;
    if (ACodigo != 0) {
        conexao->FMotivo = MotivoRecusa(ACodigo);
        return;
    }
    conexao->FConectada = true;
    conexao->FLimiteConexao.stop();
    conexao->FEstavel.start(EnlaceEstavelMs);
    emit conexao->Conectou();
}

void TConexaoMqtt::AoDesconectar(mosquitto *, void *AObjeto, int ACodigo)
{
    const int erro = errno;
    TConexaoMqtt *conexao = Conexao(AObjeto);
    if (conexao->FMotivo.isEmpty())
        conexao->FMotivo = ACodigo == MOSQ_ERR_SUCCESS ? QStringLiteral("desconectado")
                                                       : MotivoCodigo(ACodigo, erro);
}

void TConexaoMqtt::AoPublicar(mosquitto *, void *AObjeto, int)
{
    TConexaoMqtt *conexao = Conexao(AObjeto);
    conexao->FPacoteCompleto = true;
    conexao->FNaoConfirmadas = qMax(0, conexao->FNaoConfirmadas - 1);
    emit conexao->Confirmada();
}

void TConexaoMqtt::AoAssinar(mosquitto *, void *AObjeto, int, int, const int *)
{
    Conexao(AObjeto)->FPacoteCompleto = true;
    emit Conexao(AObjeto)->Assinou();
}

void TConexaoMqtt::AoReceber(mosquitto *, void *AObjeto, const mosquitto_message *AMensagem)
{
    Conexao(AObjeto)->FPacoteCompleto = true;
    emit Conexao(AObjeto)->Recebida(QString::fromUtf8(AMensagem->topic),
        QByteArray(static_cast<const char *>(AMensagem->payload), AMensagem->payloadlen),
        AMensagem->retain);
}
