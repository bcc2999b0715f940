#pragma once

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QTcpSocket>

// One piece of data received from a client: who sent it, the text as received (8-bit
// characters, one byte each) and the connection the reply goes to. The server keeps one
// packet and refills it for every piece of data, so its text buffer is reused instead of
// allocated anew for each command.
class TPacote
{
public:
    TPacote() = default;
    TPacote(const QString &AIP, const QByteArray &AComando, QTcpSocket *ASocket)
        : FIP(AIP)
        , FComando(AComando)
        , FSocket(ASocket)
    {
    }

    QString IP() const { return FIP; }
    const QByteArray &Comando() const { return FComando; }
    QTcpSocket *Socket() const { return FSocket; }

    // Takes every byte waiting on ASocket as the new command text, from the client at AIP.
    void Recebe(const QString &AIP, QTcpSocket *ASocket)
    {
        FIP = AIP;
        FSocket = ASocket;
        FComando.resize(ASocket->bytesAvailable());
        FComando.resize(qMax<qint64>(0, ASocket->read(FComando.data(), FComando.size())));
    }

private:
    QString FIP;
    QByteArray FComando;
    QPointer<QTcpSocket> FSocket;
};
