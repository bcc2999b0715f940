#pragma once

#include "TLimitesWeb.h"

#include <QElapsedTimer>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>

class QHostAddress;
class QTcpSocket;
class QWebSocket;
class QWebSocketServer;

// The WebSocket stream: every client gets {"type": "snapshot", ...} first, then each message
// published, and a heartbeat message with a ping at every interval. A client whose unsent
// bytes pass the queue limit is dropped, whatever made them (messages, pongs to its pings), so
// a client that does not read never holds up the others or the program's memory; so is a
// client that answers no ping in time. Messages from clients are ignored.
class TFluxoBalancas : public QObject
{
    Q_OBJECT

public:
    // AInstantaneo builds the snapshot message of a new client.
    TFluxoBalancas(std::function<QJsonObject()> AInstantaneo, const TLimitesWeb &ALimites,
        QObject *parent = nullptr);
    ~TFluxoBalancas() override;

    // Takes a socket whose WebSocket request head is still unread and answers its handshake.
    void Recebe(QTcpSocket *ASocket);
    void Publica(const QJsonObject &AMensagem);
    void FechaTodos();
    int Clientes() const { return static_cast<int>(FClientes.size()); }
    int ClientesDe(const QHostAddress &AEndereco) const;

private:
    // A client of the stream: the time of its last pong (or of its arrival) and the connection
    // its messages are written to.
    struct TClienteFluxo {
        qint64 UltimoPong = 0;
        QPointer<QTcpSocket> Conexao;
    };

    void NovosClientes();
    QTcpSocket *ConexaoDe(const QWebSocket *ACliente);
    void Envia(QWebSocket *ACliente, const QByteArray &AQuadro);
    void Bate();
    void Remove(QWebSocket *ACliente);
    void Derruba(QWebSocket *ACliente);

    std::function<QJsonObject()> FInstantaneo;
    TLimitesWeb FLimites;
    QWebSocketServer *FServidor;
    QHash<QWebSocket *, TClienteFluxo> FClientes;
    // Connections handed to the WebSocket server whose handshake has not ended yet.
    QList<QPointer<QTcpSocket>> FEmAcordo;
    QElapsedTimer FDesdeInicio;
    QTimer FBatimento;
};
