#include "TServidorHttp.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace
{

// Reply bytes a connection may hold unsent before its next requests wait.
constexpr qint64 RespostasPendentesMaximas = 256 * 1024;

} // namespace

TServidorHttp::TServidorHttp(const TLimitesWeb &ALimites, TAtendimento AAtendimento,
    std::function<void(QTcpSocket *)> AAtualizacao, QObject *parent)
    : QObject(parent)
    , FLimites(ALimites)
    , FAtendimento(std::move(AAtendimento))
    , FAtualizacao(std::move(AAtualizacao))
    , FServidor(new QTcpServer(this))
{
    FServidor->setListenBacklogSize(128);
    connect(FServidor, &QTcpServer::newConnection, this, &TServidorHttp::AceitaConexoes);
}

TServidorHttp::~TServidorHttp()
{
    Fecha();
}

bool TServidorHttp::Escuta(const QHostAddress &AEndereco, quint16 APorta, QString &AErro)
{
    if (FServidor->listen(AEndereco, APorta))
        return true;
    AErro = FServidor->errorString();
    return false;
}

void TServidorHttp::Fecha()
{
    FServidor->close();
    const QSet<QTcpSocket *> conexoes = FConexoes;
    for (QTcpSocket *socket : conexoes) {
        Esquece(socket);
        socket->abort();
        socket->deleteLater();
    }
}

bool TServidorHttp::Escutando() const
{
    return FServidor->isListening();
}

quint16 TServidorHttp::Porta() const
{
    return FServidor->serverPort();
}

void TServidorHttp::AceitaConexoes()
{
    while (QTcpSocket *socket = FServidor->nextPendingConnection()) {
        const int externas = FExternas ? FExternas() : 0;
        if (FConexoes.size() + externas >= FLimites.MaxConexoes) {
            socket->write(
                RespostaErro(503, QStringLiteral("too many connections")).Serializa(false));
            socket->disconnectFromHost();
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            continue;
        }
        FConexoes.insert(socket);
        // The head and the body together fit; a client sending more waits until they are read.
        socket->setReadBufferSize(TamanhoMaximoCabecalho + TamanhoMaximoCorpo);
        auto *relogio = new QTimer(socket);
        relogio->setObjectName(QStringLiteral("ocioso"));
        relogio->setSingleShot(true);
        relogio->start(FLimites.TempoOciosoMs);
        connect(relogio, &QTimer::timeout, socket, [this, socket] {
            Esquece(socket);
            socket->abort();
            socket->deleteLater();
        });
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { Processa(socket); });
        connect(socket, &QTcpSocket::bytesWritten, this, [this, socket] { Processa(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            Esquece(socket);
            socket->deleteLater();
        });
    }
}

QTimer *TServidorHttp::Relogio(QTcpSocket *ASocket) const
{
    return ASocket->findChild<QTimer *>(QStringLiteral("ocioso"), Qt::FindDirectChildrenOnly);
}

void TServidorHttp::Esquece(QTcpSocket *ASocket)
{
    FConexoes.remove(ASocket);
    ASocket->disconnect(this);
    if (QTimer *relogio = Relogio(ASocket)) {
        relogio->stop();
        relogio->deleteLater();
    }
}

// Answers every complete request waiting on the connection, in order.
void TServidorHttp::Processa(QTcpSocket *ASocket)
{
    // A client that sends requests without reading the replies waits until it reads them.
    while (FConexoes.contains(ASocket) && ASocket->bytesAvailable() > 0
        && ASocket->bytesToWrite() < RespostasPendentesMaximas) {
        const QByteArray dados = ASocket->peek(TamanhoMaximoCabecalho + TamanhoMaximoCorpo);
        THttpRequisicao requisicao;
        const TLeituraCabecalho leitura = LeCabecalho(dados, requisicao);
        if (leitura.Status == 0)
            return;
        if (leitura.Status != 200) {
            Responde(ASocket, RespostaErro(leitura.Status, leitura.Erro), false);
            return;
        }
        const qint64 total = leitura.Tamanho + requisicao.TamanhoCorpo;
        if (dados.size() < total)
            return;
        requisicao.Corpo = dados.mid(leitura.Tamanho, requisicao.TamanhoCorpo);
        requisicao.Cliente = ASocket->peerAddress().toString();
        const THttpResposta resposta = FAtendimento(requisicao);
        if (resposta.Status == 101) {
            Esquece(ASocket);
            FAtualizacao(ASocket);
            return;
        }
        ASocket->skip(total);
        // A refused WebSocket client waits for its upgrade, not for more replies.
        const bool mantem = requisicao.MantemConexao() && !requisicao.PedeWebSocket();
        Responde(ASocket, resposta, mantem);
        if (mantem)
            Relogio(ASocket)->start(FLimites.TempoOciosoMs);
    }
}

void TServidorHttp::Responde(QTcpSocket *ASocket, const THttpResposta &AResposta, bool AMantem)
{
    ASocket->write(AResposta.Serializa(AMantem));
    ASocket->flush();
    if (!AMantem) {
        // Nothing more is read from a connection that closes after this reply.
        Esquece(ASocket);
        connect(ASocket, &QTcpSocket::disconnected, ASocket, &QObject::deleteLater);
        ASocket->disconnectFromHost();
    }
}
