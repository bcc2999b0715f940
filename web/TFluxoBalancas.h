#pragma once

#include "TLeitorQuadrosCliente.h"
#include "TLimitesWeb.h"

#include <QElapsedTimer>
#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QTimer>
#include <functional>

class QHostAddress;
class QTcpSocket;

// The WebSocket stream: every client gets {"type": "snapshot", ...} first, then each message
// published, and a heartbeat message with a ping at every interval. A client whose unsent
// bytes pass the queue limit is dropped, whatever made them (messages, pongs to its pings), so
// a client that does not read never holds up the others or the program's memory; so is a
// client that answers no ping in time. Clients only listen: their frames are read as RFC 6455
// asks of a server (a ping answered, a pong noted, a close answered and the connection
// closed) and their messages dropped; a frame that breaks the protocol (an unmasked one among
// them) ends the stream with the close status 1002, a message over 4 KiB with 1009.
class TFluxoBalancas : public QObject
{
    Q_OBJECT

public:
    // AInstantaneo builds the snapshot message of a new client.
    TFluxoBalancas(std::function<QJsonObject()> AInstantaneo, const TLimitesWeb &ALimites,
        QObject *parent = nullptr);
    ~TFluxoBalancas() override;

    // Takes a connection whose WebSocket request the answerer has accepted, its head still
    // unread, and answers its handshake.
    void Recebe(QTcpSocket *ASocket);
    void Publica(const QJsonObject &AMensagem);
    void FechaTodos();
    int Clientes() const { return static_cast<int>(FClientes.size()); }
    int ClientesDe(const QHostAddress &AEndereco) const;

private:
    // A client of the stream: the time of its last pong (or of its arrival) and the reader of
    // its frames.
    struct TClienteFluxo {
        qint64 UltimoPong = 0;
        TLeitorQuadrosCliente Leitor;
    };

    void Le(QTcpSocket *ACliente);
    void Envia(QTcpSocket *ACliente, const QByteArray &AQuadro);
    void Bate();
    void Encerra(QTcpSocket *ACliente, const QByteArray &AFechamento);
    void Derruba(QTcpSocket *ACliente);
    void Esquece(QTcpSocket *ACliente);

    std::function<QJsonObject()> FInstantaneo;
    TLimitesWeb FLimites;
    QHash<QTcpSocket *, TClienteFluxo> FClientes;
    QElapsedTimer FDesdeInicio;
    QTimer FBatimento;
};
