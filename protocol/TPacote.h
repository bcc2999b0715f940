#pragma once

#include <QPointer>
#include <QString>
#include <QTcpSocket>

// One piece of data received from a client: who sent it, the text as received, and the
// connection the reply goes to.
class TPacote
{
public:
    TPacote(const QString &AIP, const QString &AComando, QTcpSocket *ASocket)
        : FIP(AIP)
        , FComando(AComando)
        , FSocket(ASocket)
    {
    }

    QString IP() const { return FIP; }
    QString Comando() const { return FComando; }
    QTcpSocket *Socket() const { return FSocket; }

private:
    QString FIP;
    QString FComando;
    QPointer<QTcpSocket> FSocket;
};
