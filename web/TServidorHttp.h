#pragma once

#include "THttpMensagem.h"
#include "TLimitesWeb.h"

#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <functional>

class QTcpServer;
class QTcpSocket;
class QTimer;

// HTTP/1.1 on a plain TCP listening socket, on the main thread: keep-alive connections, the
// strict head reader with its size limits, a connection limit with a share per peer address
// (a connection beyond them is answered 503 and closed at once), and an idle time-out. Every
// complete request goes to the answerer; a WebSocket request that the answerer accepts (status 101)
// leaves with its socket, its head still unread, to whoever takes upgrades. An answerer may also
// answer later (THttpRequisicao::Adia): the connection then waits, neither idle nor timed out,
// until the answer comes.
class TServidorHttp : public QObject
{
    Q_OBJECT

public:
    using TAtendimento = std::function<THttpResposta(const THttpRequisicao &)>;

    TServidorHttp(const TLimitesWeb &ALimites, TAtendimento AAtendimento,
        std::function<void(QTcpSocket *)> AAtualizacao, QObject *parent = nullptr);
    ~TServidorHttp() override;

    // Connections held elsewhere that count towards the limits (stream clients): all of them,
    // and those of one peer address.
    void SetConexoesExternas(
        std::function<int()> ATotal, std::function<int(const QHostAddress &)> ADoEndereco);
    // Listens on AEndereco:APorta; on failure returns false with the reason in AErro.
    bool Escuta(const QHostAddress &AEndereco, quint16 APorta, QString &AErro);
    // Stops listening and closes every HTTP connection.
    void Fecha();
    bool Escutando() const;
    quint16 Porta() const;
    int Conexoes() const { return static_cast<int>(FConexoes.size()); }

private:
    struct TConexaoHttp {
        QHostAddress Par;
        // The peer's address as requests carry it, worked out once.
        QString Cliente;
        // When the connection last began to wait for a request.
        qint64 OciosaDesde = 0;
        // Checks the idle time; a reply only moves OciosaDesde, so that a busy connection
        // costs no timer call per request.
        QTimer *Relogio = nullptr;
        // "100 Continue" was sent for the request being read.
        bool ContinuarEnviado = false;
        // The request whose answer is awaited (0: none), and whether the connection stays
        // open after it.
        quint64 Adiamento = 0;
        bool MantemAposAdiada = false;
    };

    void AceitaConexoes();
    bool HaLugar();
    bool FazLugar();
    void Recusa(QTcpSocket *ASocket, const QString &AMotivo);
    void Acompanha(QTcpSocket *ASocket);
    void ConfereOcio(QTcpSocket *ASocket);
    TConexaoHttp *Conexao(QTcpSocket *ASocket);
    void Processa(QTcpSocket *ASocket);
    std::function<void(const THttpResposta &)> Adia(QTcpSocket *ASocket, bool AMantem);
    void RespondeAdiada(QTcpSocket *ASocket, quint64 AAdiamento, const THttpResposta &AResposta);
    void Responde(QTcpSocket *ASocket, const THttpResposta &AResposta, bool AMantem);
    void EnviaEmPartes(
        QTcpSocket *ASocket, const THttpResposta &AResposta, bool AMantem, bool AHttp10);
    void Encerra(QTcpSocket *ASocket, const THttpResposta &AResposta);
    // Closes after AUltimos, the rest of what the connection sends.
    void Encerra(QTcpSocket *ASocket, const QByteArray &AUltimos);
    void Esquece(QTcpSocket *ASocket);
    int ConexoesDe(const QHostAddress &AEndereco) const;

    TLimitesWeb FLimites;
    TAtendimento FAtendimento;
    std::function<void(QTcpSocket *)> FAtualizacao;
    std::function<int()> FExternas;
    std::function<int(const QHostAddress &)> FExternasDe;
    QTcpServer *FServidor = nullptr;
    // The connections being served. A connection that has gone (closed, reset, handed over,
    // being closed) is no longer here, and every look-up goes through Conexao, so that nothing
    // ever reaches a connection after it has gone.
    QHash<QTcpSocket *, TConexaoHttp> FConexoes;
    QElapsedTimer FDesdeInicio;
    // Connections that got their last reply and are being closed without a reset, oldest
    // first.
    QList<QTcpSocket *> FEncerrando;
    quint64 FUltimoAdiamento = 0;
};
