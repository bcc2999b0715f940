// The weight query protocol: the listening socket, the client connections and the command
// dispatch of the main form.
#include "TFormServidor.h"
#include "ui_TFormServidor.h"

#include "Errors.h"
#include "ProtocoloPeso.h"
#include "TPacote.h"
#include "TPesoEstavel.h"

#include <QTcpServer>
#include <QTcpSocket>

namespace
{

// The flag letter and the stable weight of a scale with a source, otherwise the default reply.
QByteArray RespostaPeso(bool ATemOrigem, const TPesoEstavel *APeso)
{
    if (!ATemOrigem || !APeso)
        return ProtocoloPeso::RespostaPadrao;
    return (APeso->GetPassouZero() + APeso->PesoEstavel()).toLatin1();
}

void LimpaPassouZero(TPesoEstavel *APeso)
{
    if (APeso && APeso->UtilizaPassaZero())
        APeso->SetPassouZero(false);
}

} // namespace

void TFormServidor::AtivaServidor(quint16 APorta)
{
    S_Server->setListenBacklogSize(ProtocoloPeso::FilaDeConexoes);
    if (!S_Server->listen(QHostAddress::AnyIPv4, APorta))
        throw EInOutError(S_Server->errorString());
    S_ServerListen();
}

// Closes the listening socket and every client connection; connections closed this way
// write no disconnect line.
void TFormServidor::DesativaServidor()
{
    S_Server->close();
    for (QTcpSocket *cliente : S_Server->findChildren<QTcpSocket *>()) {
        disconnect(cliente, nullptr, this, nullptr);
        cliente->abort();
        cliente->deleteLater();
    }
}

void TFormServidor::AceitaConexoes()
{
    while (QTcpSocket *cliente = S_Server->nextPendingConnection()) {
        const QString ip = cliente->peerAddress().toString();
        connect(cliente, &QTcpSocket::readyRead, this,
            [this, cliente, ip] { S_ServerClientRead(cliente, ip); });
        connect(cliente, &QTcpSocket::disconnected, this, [this, cliente, ip] {
            S_ServerClientDisconnect(ip);
            cliente->deleteLater();
        });
        connect(cliente, &QTcpSocket::errorOccurred, this, &TFormServidor::S_ServerClientError);
        S_ServerClientConnect(cliente, ip);
    }
}

void TFormServidor::S_ServerListen()
{
    AdicionaLinha(QStringLiteral("Servidor ::> Servidor em Listen!"));
}

void TFormServidor::S_ServerClientConnect(QTcpSocket *, const QString &AIP)
{
    AdicionaLinha(QStringLiteral("Servidor ::> Varnock Conectado => ") + AIP);
}

void TFormServidor::S_ServerClientDisconnect(const QString &AIP)
{
    AdicionaLinha(QStringLiteral("Servidor ::> Varnock Desconectado => ") + AIP);
}

// A client closing its connection, normally or by a reset, is no error.
void TFormServidor::S_ServerClientError(QAbstractSocket::SocketError AErro)
{
    if (AErro != QAbstractSocket::RemoteHostClosedError)
        AdicionaLinha(QStringLiteral("asynchronous socket error"));
}

void TFormServidor::S_ServerClientRead(QTcpSocket *ASocket, const QString &AIP)
{
    FPacote = std::make_unique<TPacote>(AIP, QString::fromLatin1(ASocket->readAll()), ASocket);
    if (ui->chbVisualizarComandosCliente->isChecked())
        AdicionaLinha(QStringLiteral("Cmd => ") + FPacote->Comando());

    const QString comando = FPacote->Comando();
    QByteArray resposta;
    if (comando == ProtocoloPeso::PSB1)
        resposta = RespostaPeso(FTcom1 || FTsok1, FPesoB1.get());
    else if (comando == ProtocoloPeso::PSB2)
        resposta = RespostaPeso(FTcom2 || FTsok2, FPesoB2.get());
    else if (comando == ProtocoloPeso::PSL1)
        LimpaPassouZero(FPesoB1.get());
    else if (comando == ProtocoloPeso::PSL2)
        LimpaPassouZero(FPesoB2.get());
    else if (comando == ProtocoloPeso::CFGB)
        resposta = QByteArray::number(NBalanca());
    if (resposta.isEmpty())
        return;

    // The reply leaves at once: a client that half-closes after its command has its end of
    // stream read next, and that closes the connection with whatever is still queued.
    QTcpSocket *destino = FPacote->Socket();
    destino->write(resposta);
    destino->flush();
    if (destino->bytesToWrite() > ProtocoloPeso::LimiteRespostasPendentes)
        destino->abort();
}
