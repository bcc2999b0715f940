#include "TEnvioEmPartes.h"

#include <QTcpSocket>
#include <QTimer>

TEnvioEmPartes::TEnvioEmPartes(QTcpSocket &ASocket, std::function<QByteArray()> APartes,
    bool AEmPedacos, int ATempoOciosoMs, std::function<void()> AAoTerminar)
    : QObject(&ASocket)
    , FSocket(ASocket)
    , FPartes(std::move(APartes))
    , FEmPedacos(AEmPedacos)
    , FAoTerminar(std::move(AAoTerminar))
    , FOcioso(new QTimer(this))
{
    FOcioso->setSingleShot(true);
    FOcioso->setInterval(ATempoOciosoMs);
    connect(FOcioso, &QTimer::timeout, this, &TEnvioEmPartes::Falha);
    connect(&FSocket, &QTcpSocket::bytesWritten, this, &TEnvioEmPartes::Continua);
    QTimer::singleShot(0, this, &TEnvioEmPartes::Continua);
}

// Each time the client has taken bytes; pieces are made until the cap is reached again.
void TEnvioEmPartes::Continua()
{
    FOcioso->start();
    while (FSocket.bytesToWrite() < LimitePendente) {
        QByteArray parte;
        try {
            parte = FPartes();
        } catch (const std::exception &) {
            Falha();
            return;
        }
        if (parte.isEmpty()) {
            if (FEmPedacos)
                FSocket.write("0\r\n\r\n");
            deleteLater();
            disconnect(&FSocket, nullptr, this, nullptr);
            FOcioso->stop();
            std::exchange(FAoTerminar, {})();
            return;
        }
        if (FEmPedacos)
            FSocket.write(QByteArray::number(parte.size(), 16) + "\r\n" + parte + "\r\n");
        else
            FSocket.write(parte);
    }
}

void TEnvioEmPartes::Falha()
{
    deleteLater();
    disconnect(&FSocket, nullptr, this, nullptr);
    FOcioso->stop();
    FSocket.abort();
}
