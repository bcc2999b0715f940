#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <functional>

class QTcpSocket;
class QWebSocket;
class QWebSocketServer;

// The WebSocket stream: every client gets {"type": "snapshot", ...} first, then each message
// published. A client whose unsent messages pass the queue limit is dropped, so a slow client
// never holds up the others or the program's memory. Messages from clients are ignored.
class TFluxoBalancas : public QObject
{
    Q_OBJECT

public:
    // AInstantaneo builds the snapshot message of a new client.
    TFluxoBalancas(
        std::function<QJsonObject()> AInstantaneo, qint64 AFilaMaxima, QObject *parent = nullptr);
    ~TFluxoBalancas() override;

    // Takes a socket whose WebSocket request head is still unread and answers its handshake.
    void Recebe(QTcpSocket *ASocket);
    void Publica(const QJsonObject &AMensagem);
    void FechaTodos();
    int Clientes() const { return static_cast<int>(FClientes.size()); }

private:
    void NovosClientes();
    void Envia(QWebSocket *ACliente, const QString &ATexto);
    void Remove(QWebSocket *ACliente);

    std::function<QJsonObject()> FInstantaneo;
    qint64 FFilaMaxima;
    QWebSocketServer *FServidor;
    QList<QWebSocket *> FClientes;
};
