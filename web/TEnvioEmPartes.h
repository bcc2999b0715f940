#pragma once

#include <QByteArray>
#include <QObject>
#include <functional>

class QTcpSocket;
class QTimer;

// Sends a reply's body made in pieces to one connection as the client reads it: the next
// piece is made only while the connection holds fewer unsent bytes than the cap, so what a
// connection holds stays bounded however long the body is and whether or not the client reads.
// Chunked, or plain for an HTTP/1.0 client. A client that takes nothing for the idle time, or
// a piece that cannot be made, ends the connection at once, the body cut short.
class TEnvioEmPartes : public QObject
{
    Q_OBJECT

public:
    // Unsent bytes below which the next piece is made.
    static constexpr qint64 LimitePendente = qint64(64) * 1024;

    // Starts at once; belongs to ASocket. AAoTerminar is called once, when the whole body has
    // been handed to the socket; it is not called when the connection ends first.
    TEnvioEmPartes(QTcpSocket &ASocket, std::function<QByteArray()> APartes, bool AEmPedacos,
        int ATempoOciosoMs, std::function<void()> AAoTerminar);

private:
    void Continua();
    void Falha();

    QTcpSocket &FSocket;
    std::function<QByteArray()> FPartes;
    bool FEmPedacos;
    std::function<void()> FAoTerminar;
    QTimer *FOcioso;
};
