#include "TFluxoBalancas.h"

#include "QuadroWebSocket.h"
#include "SendNow.h"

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

QByteArray Quadro(const QJsonObject &AMensagem)
{
    return QuadroTextoWebSocket(QJsonDocument(AMensagem).toJson(QJsonDocument::Compact));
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
    // Each message is written whole at once: none waits for the acknowledgement of the last.
    ASocket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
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
    // Connections whose handshake failed are forgotten here, so that a flood of failed
    // handshakes never makes the list grow.
    FEmAcordo.removeIf([](const QPointer<QTcpSocket> &s) {
        return !s || s->state() != QAbstractSocket::ConnectedState;
    });
    FEmAcordo.append(ASocket);
    FServidor->handleConnection(ASocket);
}

int TFluxoBalancas::ClientesDe(const QHostAddress &AEndereco) const
{
    int clientes = 0;
    for (auto it = FClientes.keyBegin(); it != FClientes.keyEnd(); ++it)
        clientes += (*it)->peerAddress() == AEndereco;
    return clientes;
}

void TFluxoBalancas::NovosClientes()
{
    while (QWebSocket *cliente = FServidor->nextPendingConnection()) {
        cliente->setParent(this);
        QTcpSocket *conexao = ConexaoDe(cliente);
        // Its messages could not be written: it goes rather than waiting for nothing.
        if (!conexao) {
            cliente->abort();
            cliente->deleteLater();
            continue;
        }
        cliente->setMaxAllowedIncomingFrameSize(TamanhoMaximoEntrada);
        cliente->setMaxAllowedIncomingMessageSize(TamanhoMaximoEntrada);
        FClientes.insert(cliente, { FDesdeInicio.elapsed(), conexao });
        connect(cliente, &QWebSocket::disconnected, this, [this, cliente] { Remove(cliente); });
        connect(cliente, &QWebSocket::pong, this, [this, cliente] {
            if (const auto it = FClientes.find(cliente); it != FClientes.end())
                it->UltimoPong = FDesdeInicio.elapsed();
        });
        QJsonObject instantaneo = FInstantaneo();
        instantaneo.insert(QStringLiteral("type"), QStringLiteral("snapshot"));
        instantaneo.insert(QStringLiteral("heartbeatMs"), FLimites.IntervaloBatimentoMs);
        Envia(cliente, Quadro(instantaneo));
    }
    if (!FClientes.isEmpty() && !FBatimento.isActive())
        FBatimento.start();
}

// The connection a new client's handshake came on, taken from those still in their
// handshake: a TCP connection is one pair of addresses and ports.
QTcpSocket *TFluxoBalancas::ConexaoDe(const QWebSocket *ACliente)
{
    for (qsizetype i = 0; i < FEmAcordo.size(); ++i) {
        QTcpSocket *s = FEmAcordo.at(i);
        if (s && s->peerPort() == ACliente->peerPort() && s->localPort() == ACliente->localPort()
            && s->peerAddress() == ACliente->peerAddress()
            && s->localAddress() == ACliente->localAddress()) {
            FEmAcordo.removeAt(i);
            return s;
        }
    }
    return nullptr;
}

// The message is framed once; every client gets the same bytes.
void TFluxoBalancas::Publica(const QJsonObject &AMensagem)
{
    const QByteArray quadro = Quadro(AMensagem);
    const QList<QWebSocket *> clientes = FClientes.keys();
    for (QWebSocket *cliente : clientes)
        Envia(cliente, quadro);
}

// A heartbeat tells a page that the server and its link are alive; the ping finds clients
// that are gone without a close (a machine switched off, a network cable pulled).
void TFluxoBalancas::Bate()
{
    const QByteArray batimento = Quadro({ { QStringLiteral("type"), QStringLiteral("heartbeat") },
        { QStringLiteral("at"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs) } });
    const qint64 agora = FDesdeInicio.elapsed();
    const QList<QWebSocket *> clientes = FClientes.keys();
    for (QWebSocket *cliente : clientes) {
        if (agora - FClientes.value(cliente).UltimoPong > FLimites.PrazoPingMs) {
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

// The frame is handed to the system now rather than at the next pass of the event loop, so a
// change reaches every client within the same pass. Written on the client's connection behind
// whatever the WebSocket queued there (pongs, pings), whole frames only, so the stream stays
// well formed.
void TFluxoBalancas::Envia(QWebSocket *ACliente, const QByteArray &AQuadro)
{
    const auto cliente = FClientes.constFind(ACliente);
    if (cliente == FClientes.cend() || !cliente->Conexao
        || ACliente->state() != QAbstractSocket::ConnectedState)
        return;
    if (SendNowOrQueue(*cliente->Conexao, AQuadro) > FLimites.FilaMaximaFluxo)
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
