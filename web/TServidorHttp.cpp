#include "TServidorHttp.h"

#include "HalfClose.h"
#include "SendNow.h"
#include "TEnvioEmPartes.h"

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <limits>
#include <utility>

namespace
{

// Reply bytes a connection may hold unsent before its next requests wait.
constexpr qint64 RespostasPendentesMaximas = qint64(256) * 1024;
// Requests of one connection answered in one pass of the event loop; the rest wait for a later
// pass, so that a client that sends many requests at once does not hold up everyone else.
constexpr int PedidosPorPassagem = 8;
// Connections being closed after their last reply, at most; beyond that the one closing
// longest is closed at once, so that clients that never close hold no descriptors and never
// hold up new connections.
constexpr qsizetype EncerramentosMaximos = 64;
// A closing connection whose client neither reads nor closes is dropped after this.
constexpr int PrazoEncerramentoMs = 2000;
// After the system refused to hand over a connection (no descriptor left), taking connections
// starts again after this pause.
constexpr int PausaAposErroMs = 1000;

} // namespace

TServidorHttp::TServidorHttp(const TLimitesWeb &ALimites, TAtendimento AAtendimento,
    std::function<void(QTcpSocket *)> AAtualizacao, QObject *parent)
    : QObject(parent)
    , FLimites(ALimites)
    , FAtendimento(std::move(AAtendimento))
    , FAtualizacao(std::move(AAtualizacao))
    , FServidor(new QTcpServer(this))
{
    FDesdeInicio.start();
    FServidor->setListenBacklogSize(128);
    connect(FServidor, &QTcpServer::newConnection, this, &TServidorHttp::AceitaConexoes);
    connect(FServidor, &QTcpServer::acceptError, this, [this] {
        FServidor->pauseAccepting();
        QTimer::singleShot(PausaAposErroMs, FServidor, &QTcpServer::resumeAccepting);
    });
}

TServidorHttp::~TServidorHttp()
{
    Fecha();
}

void TServidorHttp::SetConexoesExternas(
    std::function<int()> ATotal, std::function<int(const QHostAddress &)> ADoEndereco)
{
    FExternas = std::move(ATotal);
    FExternasDe = std::move(ADoEndereco);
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
    const QList<QTcpSocket *> conexoes = FConexoes.keys();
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

// Every connection waiting is taken at once: one within the limits is served, any other is
// refused, as fast as they come.
void TServidorHttp::AceitaConexoes()
{
    while (QTcpSocket *socket = FServidor->nextPendingConnection()) {
        if (ConexoesDe(socket->peerAddress()) >= FLimites.MaxPorEndereco())
            Recusa(socket, QStringLiteral("too many connections from this address"));
        else if (!HaLugar())
            Recusa(socket, QStringLiteral("too many connections"));
        else
            Acompanha(socket);
    }
}

int TServidorHttp::ConexoesDe(const QHostAddress &AEndereco) const
{
    int conexoes = FExternasDe ? FExternasDe(AEndereco) : 0;
    for (const TConexaoHttp &conexao : FConexoes)
        conexoes += conexao.Par == AEndereco;
    return conexoes;
}

// Within the limit, or after the connection that has waited longest for a request made room.
bool TServidorHttp::HaLugar()
{
    const int externas = FExternas ? FExternas() : 0;
    return FConexoes.size() + externas < FLimites.MaxConexoes || FazLugar();
}

bool TServidorHttp::FazLugar()
{
    QTcpSocket *maisAntiga = nullptr;
    qint64 desde = std::numeric_limits<qint64>::max();
    for (auto it = FConexoes.cbegin(); it != FConexoes.cend(); ++it) {
        if (it.key()->bytesToWrite() == 0 && it->Adiamento == 0 && it->OciosaDesde < desde) {
            maisAntiga = it.key();
            desde = it->OciosaDesde;
        }
    }
    if (!maisAntiga)
        return false;
    Encerra(maisAntiga, RespostaErro(408, QStringLiteral("idle connection closed for a new one")));
    return true;
}

// A refused connection gets its 503 and is closed at once, without waiting for the client:
// what it sent so far is dropped first, so that the close comes in order after the reply
// rather than as a reset.
void TServidorHttp::Recusa(QTcpSocket *ASocket, const QString &AMotivo)
{
    DiscardReceived(ASocket->socketDescriptor());
    ASocket->write(RespostaErro(503, AMotivo).Serializa(false));
    ASocket->flush();
    ASocket->abort();
    ASocket->deleteLater();
}

void TServidorHttp::Acompanha(QTcpSocket *ASocket)
{
    auto *relogio = new QTimer(ASocket);
    FConexoes.insert(ASocket,
        { ASocket->peerAddress(), ASocket->peerAddress().toString(), FDesdeInicio.elapsed(),
            relogio });
    // The head and the body together fit; a client sending more waits until they are read.
    ASocket->setReadBufferSize(TamanhoMaximoCabecalho + TamanhoMaximoCorpo);
    relogio->setSingleShot(true);
    relogio->start(FLimites.TempoOciosoMs);
    connect(relogio, &QTimer::timeout, this, [this, ASocket] { ConfereOcio(ASocket); });
    connect(ASocket, &QTcpSocket::readyRead, this, [this, ASocket] { Processa(ASocket); });
    connect(ASocket, &QTcpSocket::bytesWritten, this, [this, ASocket] { Processa(ASocket); });
    connect(ASocket, &QTcpSocket::disconnected, this, [this, ASocket] {
        Esquece(ASocket);
        ASocket->deleteLater();
    });
    // Bytes that arrived before the connection was taken raise no signal of their own.
    if (ASocket->bytesAvailable() > 0)
        Processa(ASocket);
}

// A connection that waits for an answer given later, or sends a body in pieces, is not idle;
// one that began to wait for a request less than the idle time ago is looked at again when
// that time is up.
void TServidorHttp::ConfereOcio(QTcpSocket *ASocket)
{
    TConexaoHttp *conexao = Conexao(ASocket);
    if (!conexao)
        return;
    const qint64 ocioso = FDesdeInicio.elapsed() - conexao->OciosaDesde;
    if (conexao->Adiamento != 0 || ocioso < FLimites.TempoOciosoMs) {
        conexao->Relogio->start(conexao->Adiamento != 0
                ? FLimites.TempoOciosoMs
                : FLimites.TempoOciosoMs - static_cast<int>(ocioso));
        return;
    }
    Encerra(ASocket, RespostaErro(408, QStringLiteral("no complete request in time")));
}

TServidorHttp::TConexaoHttp *TServidorHttp::Conexao(QTcpSocket *ASocket)
{
    const auto conexao = FConexoes.find(ASocket);
    return conexao == FConexoes.end() ? nullptr : &*conexao;
}

void TServidorHttp::Esquece(QTcpSocket *ASocket)
{
    if (const TConexaoHttp *conexao = Conexao(ASocket)) {
        conexao->Relogio->stop();
        conexao->Relogio->deleteLater();
        FConexoes.remove(ASocket);
    }
    ASocket->disconnect(this);
}

// Answers every complete request waiting on the connection, in order. Any write may find the
// client gone, and the connection then goes at once: it is looked up again after each.
void TServidorHttp::Processa(QTcpSocket *ASocket)
{
    // A client that sends requests without reading the replies waits until it reads them, and
    // requests after one answered later wait for that answer.
    for (int atendidos = 0; true; ++atendidos) {
        TConexaoHttp *conexao = Conexao(ASocket);
        if (!conexao || conexao->Adiamento != 0 || ASocket->bytesAvailable() == 0
            || ASocket->bytesToWrite() >= RespostasPendentesMaximas)
            return;
        if (atendidos == PedidosPorPassagem) {
            QMetaObject::invokeMethod(
                this,
                [this, socket = QPointer<QTcpSocket>(ASocket)] {
                    if (socket)
                        Processa(socket);
                },
                Qt::QueuedConnection);
            return;
        }
        const QByteArray dados = ASocket->peek(
            qMin<qint64>(ASocket->bytesAvailable(), TamanhoMaximoCabecalho + TamanhoMaximoCorpo));
        THttpRequisicao requisicao;
        const TLeituraCabecalho leitura = LeCabecalho(dados, requisicao);
        if (leitura.Status == 0)
            return;
        if (leitura.Status != 200) {
            Encerra(ASocket, RespostaErro(leitura.Status, leitura.Erro));
            return;
        }
        const qint64 total = leitura.Tamanho + requisicao.TamanhoCorpo;
        if (dados.size() < total) {
            if (requisicao.EsperaContinuar() && !std::exchange(conexao->ContinuarEnviado, true)) {
                ASocket->write(RespostaContinuar);
                ASocket->flush();
            }
            return;
        }
        conexao->ContinuarEnviado = false;
        requisicao.Corpo = dados.mid(leitura.Tamanho, requisicao.TamanhoCorpo);
        requisicao.Cliente = conexao->Cliente;
        // A refused WebSocket client waits for its upgrade, not for more replies.
        const bool mantem = requisicao.MantemConexao() && !requisicao.PedeWebSocket();
        requisicao.Adia = [this, ASocket, mantem] { return Adia(ASocket, mantem); };
        const THttpResposta resposta = FAtendimento(requisicao);
        if (resposta.Status == 101) {
            Esquece(ASocket);
            FAtualizacao(ASocket);
            return;
        }
        ASocket->skip(total);
        conexao = Conexao(ASocket);
        if (!conexao)
            return;
        if (resposta.Adiada() && conexao->Adiamento != 0)
            return;
        // An answer given now makes any answerer handed out for this request a no-op.
        conexao->Adiamento = 0;
        if (resposta.Partes && !resposta.SemCorpo) {
            EnviaEmPartes(ASocket, resposta, mantem, requisicao.Http10);
            return;
        }
        Responde(ASocket,
            resposta.Adiada() ? RespostaErro(500, QStringLiteral("no answer")) : resposta, mantem);
    }
}

std::function<void(const THttpResposta &)> TServidorHttp::Adia(QTcpSocket *ASocket, bool AMantem)
{
    TConexaoHttp *conexao = Conexao(ASocket);
    if (!conexao)
        return [](const THttpResposta &) {};
    conexao->Adiamento = ++FUltimoAdiamento;
    conexao->MantemAposAdiada = AMantem;
    return [servidor = QPointer<TServidorHttp>(this), socket = QPointer<QTcpSocket>(ASocket),
               adiamento = conexao->Adiamento](const THttpResposta &AResposta) {
        if (servidor && socket)
            servidor->RespondeAdiada(socket, adiamento, AResposta);
    };
}

void TServidorHttp::RespondeAdiada(
    QTcpSocket *ASocket, quint64 AAdiamento, const THttpResposta &AResposta)
{
    TConexaoHttp *conexao = Conexao(ASocket);
    if (!conexao || conexao->Adiamento != AAdiamento)
        return;
    conexao->Adiamento = 0;
    Responde(ASocket, AResposta, conexao->MantemAposAdiada);
    Processa(ASocket);
}

// The connection waits as for a deferred answer until the last piece of the body has left.
void TServidorHttp::EnviaEmPartes(
    QTcpSocket *ASocket, const THttpResposta &AResposta, bool AMantem, bool AHttp10)
{
    const bool mantem = AMantem && !AHttp10;
    const quint64 adiamento = ++FUltimoAdiamento;
    Conexao(ASocket)->Adiamento = adiamento;
    ASocket->write(AResposta.CabecaEmPartes(mantem, AHttp10));
    new TEnvioEmPartes(*ASocket, AResposta.Partes, !AHttp10, FLimites.TempoOciosoMs,
        [this, ASocket, mantem, adiamento] {
            TConexaoHttp *conexao = Conexao(ASocket);
            if (!conexao || conexao->Adiamento != adiamento)
                return;
            conexao->Adiamento = 0;
            if (!mantem) {
                Encerra(ASocket, QByteArray());
                return;
            }
            conexao->OciosaDesde = FDesdeInicio.elapsed();
            Processa(ASocket);
        });
}

void TServidorHttp::Responde(QTcpSocket *ASocket, const THttpResposta &AResposta, bool AMantem)
{
    if (!AMantem) {
        Encerra(ASocket, AResposta);
        return;
    }
    // Straight to the system while nothing waits unsent: through the socket's buffer every
    // reply would switch its write notifier on and off, each switch one more wake-up of the
    // event loop.
    SendNowOrQueue(*ASocket, AResposta.Serializa(true));
    if (TConexaoHttp *conexao = Conexao(ASocket))
        conexao->OciosaDesde = FDesdeInicio.elapsed();
}

// The last reply of a connection. Its sending side ends once the reply has left; what the
// client still sends is read and dropped until it closes, because closing a socket with unread
// bytes would reset the connection and the client could lose the reply.
void TServidorHttp::Encerra(QTcpSocket *ASocket, const THttpResposta &AResposta)
{
    Encerra(ASocket, AResposta.Serializa(false));
}

void TServidorHttp::Encerra(QTcpSocket *ASocket, const QByteArray &AUltimos)
{
    Esquece(ASocket);
    if (FEncerrando.size() >= EncerramentosMaximos) {
        QTcpSocket *maisAntigo = FEncerrando.takeFirst();
        maisAntigo->disconnect(this);
        maisAntigo->abort();
        maisAntigo->deleteLater();
    }
    FEncerrando.append(ASocket);
    connect(
        ASocket, &QObject::destroyed, this, [this, ASocket] { FEncerrando.removeOne(ASocket); });
    connect(ASocket, &QTcpSocket::disconnected, ASocket, &QObject::deleteLater);
    const auto fechaEnvio = [ASocket] {
        if (ASocket->bytesToWrite() == 0)
            ShutdownSending(ASocket->socketDescriptor());
    };
    connect(ASocket, &QTcpSocket::bytesWritten, ASocket, fechaEnvio);
    connect(ASocket, &QTcpSocket::readyRead, ASocket,
        [ASocket] { ASocket->skip(ASocket->bytesAvailable()); });
    auto *prazo = new QTimer(ASocket);
    prazo->setSingleShot(true);
    connect(prazo, &QTimer::timeout, ASocket, [ASocket] {
        ASocket->abort();
        ASocket->deleteLater();
    });
    prazo->start(PrazoEncerramentoMs);

    ASocket->skip(ASocket->bytesAvailable());
    ASocket->write(AUltimos);
    ASocket->flush();
    fechaEnvio();
    if (ASocket->state() != QAbstractSocket::ConnectedState)
        ASocket->deleteLater();
}
