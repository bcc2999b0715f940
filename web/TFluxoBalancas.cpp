#include "TFluxoBalancas.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QTcpSocket>
#include <QWebSocket>
#include <QWebSocketServer>

namespace
{

// Clients only listen: a frame or message larger than this from one of them is refused.
constexpr quint64 TamanhoMaximoEntrada = 4096;
// Bytes the system may hold unsent for one client besides the queue counted here.
constexpr int BufferEnvioSistema = 64 * 1024;

QString Texto(const QJsonObject &AMensagem)
{
    return QString::fromUtf8(QJsonDocument(AMensagem).toJson(QJsonDocument::Compact));
}

} // namespace

TFluxoBalancas::TFluxoBalancas(
    std::function<QJsonObject()> AInstantaneo, const TLimitesWeb &ALimites, QObject *parent)
    : QObject(parent)
    , FInstantaneo(std::move(AInstantaneo))
    , FLimites(ALimites)
    , FServidor(new QWebSocketServer(
          QStringLiteral("VarnockSerialServer"), QWebSocketServer::NonSecureMode, this))
{
    FDesdeInicio.start();
    FServidor->setMaxPendingConnections(1024);
    connect(FServidor, &QWebSocketServer::newConnection, this, &TFluxoBalancas::NovosClientes);
    FBatimento.setInterval(FLimites.IntervaloBatimentoMs);
    connect(&FBatimento, &QTimer::timeout, this, &TFluxoBalancas::Bate);
}

TFluxoBalancas::~TFluxoBalancas()
{
    FechaTodos();
}

void TFluxoBalancas::Recebe(QTcpSocket *ASocket)
{
    ASocket->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, BufferEnvioSistema);
    // Checked after the WebSocket has handled what arrived: the pongs it writes for a client's
    // pings count against the client's queue like the messages sent to it.
    const qint64 filaMaxima = FLimites.FilaMaximaFluxo;
    connect(
        ASocket, &QTcpSocket::readyRead, ASocket,
        [ASocket, filaMaxima] {
            if (ASocket->bytesToWrite() > filaMaxima)
                ASocket->abort();
        },
        Qt::QueuedConnection);
    FServidor->handleConnection(ASocket);
}

int TFluxoBalancas::ClientesDe(const QHostAddress &AEndereco) const
{
    int clientes = 0;
    for (auto it = FClientes.cbegin(); it != FClientes.cend(); ++it)
        clientes += it.key()->peerAddress() == AEndereco;
    return clientes;
}

void TFluxoBalancas::NovosClientes()
{
    while (QWebSocket *cliente = FServidor->nextPendingConnection()) {
        cliente->setParent(this);
        cliente->setMaxAllowedIncomingFrameSize(TamanhoMaximoEntrada);
        cliente->setMaxAllowedIncomingMessageSize(TamanhoMaximoEntrada);
        FClientes.insert(cliente, FDesdeInicio.elapsed());
        connect(cliente, &QWebSocket::disconnected, this, [this, cliente] { Remove(cliente); });
        connect(cliente, &QWebSocket::pong, this, [this, cliente] {
            if (FClientes.contains(cliente))
                FClientes[cliente] = FDesdeInicio.elapsed();
        });
        QJsonObject instantaneo = FInstantaneo();
        instantaneo.insert(QStringLiteral("type"), QStringLiteral("snapshot"));
        instantaneo.insert(QStringLiteral("heartbeatMs"), FLimites.IntervaloBatimentoMs);
        Envia(cliente, Texto(instantaneo));
    }
    if (!FClientes.isEmpty() && !FBatimento.isActive())
        FBatimento.start();
}

void TFluxoBalancas::Publica(const QJsonObject &AMensagem)
{
    const QString texto = Texto(AMensagem);
    const QList<QWebSocket *> clientes = FClientes.keys();
    for (QWebSocket *cliente : clientes)
        Envia(cliente, texto);
}

// A heartbeat tells a page that the server and its link are alive; the ping finds clients
// that are gone without a close (a machine switched off, a network cable pulled).
void TFluxoBalancas::Bate()
{
    const QString batimento = Texto({ { QStringLiteral("type"), QStringLiteral("heartbeat") },
        { QStringLiteral("at"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs) } });
    const qint64 agora = FDesdeInicio.elapsed();
    const QList<QWebSocket *> clientes = FClientes.keys();
    for (QWebSocket *cliente : clientes) {
        if (agora - FClientes.value(cliente) > FLimites.PrazoPingMs) {
            Derruba(cliente);
            continue;
        }
        Envia(cliente, batimento);
        if (FClientes.contains(cliente))
            cliente->ping();
    }
    if (FClientes.isEmpty())
        FBatimento.stop();
}

void TFluxoBalancas::Envia(QWebSocket *ACliente, const QString &ATexto)
{
    ACliente->sendTextMessage(ATexto);
    // Handed to the system now rather than at the next pass of the event loop: a change
    // reaches every client within the same pass.
    ACliente->flush();
    if (ACliente->bytesToWrite() > FLimites.FilaMaximaFluxo)
        Derruba(ACliente);
}

void TFluxoBalancas::Derruba(QWebSocket *ACliente)
{
    Remove(ACliente);
    ACliente->abort();
}

void TFluxoBalancas::Remove(QWebSocket *ACliente)
{
    if (FClientes.remove(ACliente)) {
        ACliente->disconnect(this);
        ACliente->deleteLater();
    }
}

void TFluxoBalancas::FechaTodos()
{
    const QList<QWebSocket *> clientes = FClientes.keys();
    for (QWebSocket *cliente : clientes)
        Derruba(cliente);
}
