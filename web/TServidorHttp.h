#pragma once

#include "THttpMensagem.h"

#include <QHostAddress>
#include <QObject>
#include <QSet>
#include <functional>

class QTcpServer;
class QTcpSocket;
class QTimer;

// Limits of the web face's connections.
struct TLimitesWeb {
    // HTTP connections and stream clients together; one more is answered 503 and closed.
    int MaxConexoes = 2048;
    // An HTTP connection without a complete request for this long is closed.
    int TempoOciosoMs = 30000;
    // A stream client whose unsent messages pass this many bytes is dropped.
    qint64 FilaMaximaFluxo = 1024 * 1024;
};

// HTTP/1.1 on a plain TCP listening socket, on the main thread: keep-alive connections, the
// strict head reader with its size limits, a connection limit and an idle time-out. Every
// complete request goes to the answerer; a WebSocket request that the answerer accepts (status
// 101) leaves with its socket, its head still unread, to whoever takes upgrades.
class TServidorHttp : public QObject
{
    Q_OBJECT

public:
    using TAtendimento = std::function<THttpResposta(const THttpRequisicao &)>;

    TServidorHttp(const TLimitesWeb &ALimites, TAtendimento AAtendimento,
        std::function<void(QTcpSocket *)> AAtualizacao, QObject *parent = nullptr);
    ~TServidorHttp() override;

    // Connections held elsewhere that count towards the connection limit (stream clients).
    void SetConexoesExternas(std::function<int()> AContagem) { FExternas = std::move(AContagem); }
    // Listens on AEndereco:APorta; on failure returns false with the reason in AErro.
    bool Escuta(const QHostAddress &AEndereco, quint16 APorta, QString &AErro);
    // Stops listening and closes every HTTP connection.
    void Fecha();
    bool Escutando() const;
    quint16 Porta() const;
    int Conexoes() const { return static_cast<int>(FConexoes.size()); }

private:
    void AceitaConexoes();
    void Processa(QTcpSocket *ASocket);
    void Responde(QTcpSocket *ASocket, const THttpResposta &AResposta, bool AMantem);
    void Esquece(QTcpSocket *ASocket);
    QTimer *Relogio(QTcpSocket *ASocket) const;

    TLimitesWeb FLimites;
    TAtendimento FAtendimento;
    std::function<void(QTcpSocket *)> FAtualizacao;
    std::function<int()> FExternas;
    QTcpServer *FServidor = nullptr;
    QSet<QTcpSocket *> FConexoes;
};
