#include "TServidorProtocolo.h"

#include "Errors.h"
#include "PeerAddress.h"
#include "ProtocoloPeso.h"
#include "SendNow.h"
#include "TPacote.h"
#include "TServicoBalancas.h"

#include <QTcpServer>
#include <QTcpSocket>

TServidorProtocolo::TServidorProtocolo(
    TSaidaServico &ASaida, TServicoBalancas &AServico, QObject *parent)
    : QObject(parent)
    , FSaida(ASaida)
    , FServico(AServico)
    , S_Server(new QTcpServer(this))
{
    S_Server->setObjectName(QStringLiteral("S_Server"));
    connect(S_Server, &QTcpServer::newConnection, this, &TServidorProtocolo::AceitaConexoes);
    // An error of the listening socket itself has no handler of its own: its text is shown.
    connect(S_Server, &QTcpServer::acceptError, this, [this] {
        FSaida.MostraMensagem(S_Server->errorString(), TituloAplicacao, TIconeMensagem::Erro);
    });
}

TServidorProtocolo::~TServidorProtocolo()
{
    Desativa();
}

bool TServidorProtocolo::Ativo() const
{
    return S_Server->isListening();
}

void TServidorProtocolo::Ativa(quint16 APorta)
{
    S_Server->setListenBacklogSize(ProtocoloPeso::FilaDeConexoes);
    if (!S_Server->listen(QHostAddress::AnyIPv4, APorta))
        throw EInOutError(S_Server->errorString());
    S_ServerListen();
}

// Closes the listening socket and every client connection; connections closed this way
// write no disconnect line.
void TServidorProtocolo::Desativa()
{
    S_Server->close();
    for (QTcpSocket *cliente : S_Server->findChildren<QTcpSocket *>()) {
        disconnect(cliente, nullptr, this, nullptr);
        cliente->abort();
        cliente->deleteLater();
    }
}

int TServidorProtocolo::Clientes() const
{
    int conectados = 0;
    for (const QTcpSocket *cliente : S_Server->findChildren<QTcpSocket *>())
        conectados += cliente->state() == QAbstractSocket::ConnectedState;
    return conectados;
}

void TServidorProtocolo::AceitaConexoes()
{
    while (QTcpSocket *cliente = S_Server->nextPendingConnection()) {
        // A client that reset the connection at once has no peer address for Qt any more.
        QString ip = cliente->peerAddress().toString();
        if (ip.isEmpty())
            ip = PeerAddress(cliente->socketDescriptor());
        // Replies are a few bytes that the client waits for: send them without delay.
        cliente->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        connect(cliente, &QTcpSocket::readyRead, this,
            [this, cliente, ip] { S_ServerClientRead(cliente, ip); });
        connect(cliente, &QTcpSocket::disconnected, this, [this, cliente, ip] {
            S_ServerClientDisconnect(ip);
            cliente->deleteLater();
        });
        connect(
            cliente, &QTcpSocket::errorOccurred, this, &TServidorProtocolo::S_ServerClientError);
        S_ServerClientConnect(cliente, ip);
    }
}

void TServidorProtocolo::S_ServerListen()
{
    FSaida.AdicionaLinha(QStringLiteral("Servidor ::> Servidor em Listen!"));
}

void TServidorProtocolo::S_ServerClientConnect(QTcpSocket *, const QString &AIP)
{
    FSaida.AdicionaLinha(QStringLiteral("Servidor ::> Varnock Conectado => ") + AIP);
}

void TServidorProtocolo::S_ServerClientDisconnect(const QString &AIP)
{
    FSaida.AdicionaLinha(QStringLiteral("Servidor ::> Varnock Desconectado => ") + AIP);
}

// A client closing its connection, normally or by a reset, is no error.
void TServidorProtocolo::S_ServerClientError(QAbstractSocket::SocketError AErro)
{
    if (AErro != QAbstractSocket::RemoteHostClosedError)
        FSaida.AdicionaLinha(QStringLiteral("asynchronous socket error"));
}

int TServidorProtocolo::IndiceComando(const QByteArray &AComando)
{
    int i = 0;
    while (i < int(ProtocoloPeso::Comandos.size())
        && QByteArrayView(AComando) != ProtocoloPeso::Comandos[i])
        ++i;
    return i;
}

QMap<QString, quint64> TServidorProtocolo::ComandosAtendidos() const
{
    QMap<QString, quint64> atendidos;
    for (size_t i = 0; i < FComandosAtendidos.size(); ++i)
        if (FComandosAtendidos[i] > 0)
            atendidos.insert(i < ProtocoloPeso::Comandos.size()
                    ? QString::fromLatin1(ProtocoloPeso::Comandos[i])
                    : QStringLiteral("other"),
                FComandosAtendidos[i]);
    return atendidos;
}

// Runs for every piece of data; it reuses the packet's buffer and compares bytes, so a
// command costs no allocation besides its reply.
void TServidorProtocolo::S_ServerClientRead(QTcpSocket *ASocket, const QString &AIP)
{
    FPacote.Recebe(AIP, ASocket);
    const QByteArray &comando = FPacote.Comando();
    if (FMostraComandos)
        FSaida.AdicionaLinha(QStringLiteral("Cmd => ") + QString::fromLatin1(comando));

    const int indice = IndiceComando(comando);
    ++FComandosAtendidos[size_t(indice)];
    QByteArray resposta;
    switch (indice) {
    case ProtocoloPeso::PSB1:
        resposta = FServico.RespostaPeso(1);
        break;
    case ProtocoloPeso::PSB2:
        resposta = FServico.RespostaPeso(2);
        break;
    case ProtocoloPeso::PSL1:
        FServico.LimpaPassouZero(1);
        break;
    case ProtocoloPeso::PSL2:
        FServico.LimpaPassouZero(2);
        break;
    case ProtocoloPeso::CFGB:
        resposta = QByteArray::number(FServico.NBalanca());
        break;
    }
    if (!resposta.isEmpty())
        EnviaResposta(FPacote.Socket(), resposta);
}

// The reply leaves at once: a client that half-closes after its command has its end of stream
// read next, and that closes the connection with whatever is still queued.
void TServidorProtocolo::EnviaResposta(QTcpSocket *ADestino, const QByteArray &AResposta)
{
    if (SendNowOrQueue(*ADestino, AResposta) > ProtocoloPeso::LimiteRespostasPendentes)
        ADestino->abort();
}
