#include "TFluxoBalancas.h"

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

} // namespace

TFluxoBalancas::TFluxoBalancas(
    std::function<QJsonObject()> AInstantaneo, qint64 AFilaMaxima, QObject *parent)
    : QObject(parent)
    , FInstantaneo(std::move(AInstantaneo))
    , FFilaMaxima(AFilaMaxima)
    , FServidor(new QWebSocketServer(
          QStringLiteral("VarnockSerialServer"), QWebSocketServer::NonSecureMode, this))
{
    FServidor->setMaxPendingConnections(1024);
    connect(FServidor, &QWebSocketServer::newConnection, this, &TFluxoBalancas::NovosClientes);
}

TFluxoBalancas::~TFluxoBalancas()
{
    FechaTodos();
}

void TFluxoBalancas::Recebe(QTcpSocket *ASocket)
{
    ASocket->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, BufferEnvioSistema);
    FServidor->handleConnection(ASocket);
}

void TFluxoBalancas::NovosClientes()
{
    while (QWebSocket *cliente = FServidor->nextPendingConnection()) {
        cliente->setParent(this);
        cliente->setMaxAllowedIncomingFrameSize(TamanhoMaximoEntrada);
        cliente->setMaxAllowedIncomingMessageSize(TamanhoMaximoEntrada);
        FClientes.append(cliente);
        connect(cliente, &QWebSocket::disconnected, this, [this, cliente] { Remove(cliente); });
        QJsonObject instantaneo = FInstantaneo();
        instantaneo.insert(QStringLiteral("type"), QStringLiteral("snapshot"));
        Envia(
            cliente, QString::fromUtf8(QJsonDocument(instantaneo).toJson(QJsonDocument::Compact)));
    }
}

void TFluxoBalancas::Publica(const QJsonObject &AMensagem)
{
    const QString texto
        = QString::fromUtf8(QJsonDocument(AMensagem).toJson(QJsonDocument::Compact));
    const QList<QWebSocket *> clientes = FClientes;
    for (QWebSocket *cliente : clientes)
        Envia(cliente, texto);
}

void TFluxoBalancas::Envia(QWebSocket *ACliente, const QString &ATexto)
{
    ACliente->sendTextMessage(ATexto);
    // Handed to the system now rather than at the next pass of the event loop: a change
    // reaches every client within the same pass.
    ACliente->flush();
    if (ACliente->bytesToWrite() > FFilaMaxima) {
        Remove(ACliente);
        ACliente->abort();
    }
}

void TFluxoBalancas::Remove(QWebSocket *ACliente)
{
    if (FClientes.removeOne(ACliente)) {
        ACliente->disconnect(this);
        ACliente->deleteLater();
    }
}

void TFluxoBalancas::FechaTodos()
{
    const QList<QWebSocket *> clientes = FClientes;
    for (QWebSocket *cliente : clientes) {
        Remove(cliente);
        cliente->abort();
    }
}
