#include "TFluxoBalancas.h"

#include "QuadroWebSocket.h"
#include "SendNow.h"
#include "THttpMensagem.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonDocument>
#include <QTcpSocket>

namespace
{

// Clients only listen: a message larger than this from one of them ends its stream.
constexpr qint64 TamanhoMaximoEntrada = 4096;
// The longest frame header: two bytes, eight of length, four of mask.
constexpr qint64 CabecaMaxima = 14;
// Bytes the system may hold unsent for one client besides the queue counted here.
constexpr int BufferEnvioSistema = 64 * 1024;
// A client whose stream was closed gets this long to take the close frame.
constexpr int PrazoFechamentoMs = 2000;
// The status of a close answering the client's own close without a status.
constexpr quint16 FechamentoNormal = 1000;

QByteArray Quadro(const QJsonObject &AMensagem)
{
    return QuadroTextoWebSocket(QJsonDocument(AMensagem).toJson(QJsonDocument::Compact));
}

// The reply that opens the stream (RFC 6455, 4.2.2).
QByteArray RespostaAperto(const QByteArray &AChave)
{
    const QByteArray aceite = QCryptographicHash::hash(
        AChave + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11", QCryptographicHash::Sha1)
                                  .toBase64();
    return "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
           "Sec-WebSocket-Accept: "
        + aceite + "\r\n\r\n";
}

} // namespace

TFluxoBalancas::TFluxoBalancas(
    std::function<QJsonObject()> AInstantaneo, const TLimitesWeb &ALimites, QObject *parent)
    : QObject(parent)
    , FInstantaneo(std::move(AInstantaneo))
    , FLimites(ALimites)
{
    FDesdeInicio.start();
    FBatimento.setInterval(FLimites.IntervaloBatimentoMs);
    connect(&FBatimento, &QTimer::timeout, this, &TFluxoBalancas::Bate);
}

TFluxoBalancas::~TFluxoBalancas()
{
    FechaTodos();
}

void TFluxoBalancas::Recebe(QTcpSocket *ASocket)
{
    ASocket->setParent(this);
    ASocket->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, BufferEnvioSistema);
    // Each message is written whole at once: none waits for the acknowledgement of the last.
    ASocket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    // The answerer accepted the request, so its whole head is there.
    THttpRequisicao pedido;
    const TLeituraCabecalho leitura = LeCabecalho(ASocket->peek(TamanhoMaximoCabecalho), pedido);
    ASocket->skip(leitura.Tamanho);

    FClientes.insert(
        ASocket, { FDesdeInicio.elapsed(), TLeitorQuadrosCliente(TamanhoMaximoEntrada) });
    connect(ASocket, &QTcpSocket::readyRead, this, [this, ASocket] { Le(ASocket); });
    connect(ASocket, &QTcpSocket::disconnected, this, [this, ASocket] {
        Esquece(ASocket);
        ASocket->deleteLater();
    });
    Envia(ASocket, RespostaAperto(pedido.Campo("sec-websocket-key")));
    QJsonObject instantaneo = FInstantaneo();
    instantaneo.insert(QStringLiteral("type"), QStringLiteral("snapshot"));
    instantaneo.insert(QStringLiteral("heartbeatMs"), FLimites.IntervaloBatimentoMs);
    Envia(ASocket, Quadro(instantaneo));
    if (!FBatimento.isActive())
        FBatimento.start();
    // Frames the client sent right behind its request raise no signal of their own.
    Le(ASocket);
}

int TFluxoBalancas::ClientesDe(const QHostAddress &AEndereco) const
{
    int clientes = 0;
    for (auto it = FClientes.keyBegin(); it != FClientes.keyEnd(); ++it)
        clientes += (*it)->peerAddress() == AEndereco;
    return clientes;
}

// Takes every whole frame the client has sent, in order. Pongs to its pings count against its
// queue like the messages sent to it.
void TFluxoBalancas::Le(QTcpSocket *ACliente)
{
    for (auto cliente = FClientes.find(ACliente); cliente != FClientes.end();
         cliente = FClientes.find(ACliente)) {
        const TQuadroCliente quadro
            = cliente->Leitor.Le(ACliente->peek(CabecaMaxima + TamanhoMaximoEntrada));
        switch (quadro.Tipo) {
        case TQuadroCliente::TTipo::Incompleto:
            return;
        case TQuadroCliente::TTipo::Erro:
            Encerra(ACliente, QuadroFechamentoWebSocket(quadro.Status));
            return;
        case TQuadroCliente::TTipo::Fechamento:
            Encerra(ACliente,
                quadro.Carga.isEmpty() ? QuadroFechamentoWebSocket(FechamentoNormal)
                                       : QuadroWebSocket(OpcodeFechamento, quadro.Carga.left(2)));
            return;
        case TQuadroCliente::TTipo::Ping:
            ACliente->skip(quadro.Tamanho);
            Envia(ACliente, QuadroWebSocket(OpcodePong, quadro.Carga));
            break;
        case TQuadroCliente::TTipo::Pong:
            ACliente->skip(quadro.Tamanho);
            cliente->UltimoPong = FDesdeInicio.elapsed();
            break;
        case TQuadroCliente::TTipo::Dados:
            ACliente->skip(quadro.Tamanho);
            break;
        }
    }
}

// The message is framed once; every client gets the same bytes.
void TFluxoBalancas::Publica(const QJsonObject &AMensagem)
{
    const QByteArray quadro = Quadro(AMensagem);
    const QList<QTcpSocket *> clientes = FClientes.keys();
    for (QTcpSocket *cliente : clientes)
        Envia(cliente, quadro);
}

// A heartbeat tells a page that the server and its link are alive; the ping finds clients
// that are gone without a close (a machine switched off, a network cable pulled).
void TFluxoBalancas::Bate()
{
    const QByteArray batimento = Quadro({ { QStringLiteral("type"), QStringLiteral("heartbeat") },
        { QStringLiteral("at"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs) } });
    const QByteArray ping = QuadroWebSocket(OpcodePing, {});
    const qint64 agora = FDesdeInicio.elapsed();
    const QList<QTcpSocket *> clientes = FClientes.keys();
    for (QTcpSocket *cliente : clientes) {
        const auto registro = FClientes.constFind(cliente);
        if (registro == FClientes.cend())
            continue;
        if (agora - registro->UltimoPong > FLimites.PrazoPingMs) {
            Derruba(cliente);
            continue;
        }
        Envia(cliente, batimento);
        Envia(cliente, ping);
    }
    if (FClientes.isEmpty())
        FBatimento.stop();
}

// The frame is handed to the system now rather than at the next pass of the event loop, so a
// change reaches every client within the same pass; what the system does not take waits in
// the connection's queue, whole frames only, so the stream stays well formed.
void TFluxoBalancas::Envia(QTcpSocket *ACliente, const QByteArray &AQuadro)
{
    if (!FClientes.contains(ACliente) || ACliente->state() != QAbstractSocket::ConnectedState)
        return;
    if (SendNowOrQueue(*ACliente, AQuadro) > FLimites.FilaMaximaFluxo)
        Derruba(ACliente);
}

// Ends a client's stream with a close frame behind what it was sent; the connection closes
// once that has left, or after the time limit for a client that does not read.
void TFluxoBalancas::Encerra(QTcpSocket *ACliente, const QByteArray &AFechamento)
{
    Envia(ACliente, AFechamento);
    if (!FClientes.contains(ACliente))
        return;
    Esquece(ACliente);
    connect(ACliente, &QTcpSocket::disconnected, ACliente, &QObject::deleteLater);
    QTimer::singleShot(PrazoFechamentoMs, ACliente, [ACliente] { ACliente->abort(); });
    ACliente->disconnectFromHost();
}

void TFluxoBalancas::Derruba(QTcpSocket *ACliente)
{
    Esquece(ACliente);
    ACliente->abort();
    ACliente->deleteLater();
}

void TFluxoBalancas::Esquece(QTcpSocket *ACliente)
{
    FClientes.remove(ACliente);
    ACliente->disconnect(this);
}

void TFluxoBalancas::FechaTodos()
{
    const QList<QTcpSocket *> clientes = FClientes.keys();
    for (QTcpSocket *cliente : clientes)
        Derruba(cliente);
}
