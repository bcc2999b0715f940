#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <functional>

// One HTTP/1.x request as the web face reads it: the request line, the header fields (names
// in lower case, in arrival order) and the body.
struct THttpResposta;

struct THttpRequisicao {
    QByteArray Metodo;
    // The path without the query, and the query without its '?'.
    QByteArray Caminho;
    QByteArray Consulta;
    bool Http10 = false;
    QList<QPair<QByteArray, QByteArray>> Campos;
    qint64 TamanhoCorpo = 0;
    QByteArray Corpo;
    // The client's network address.
    QString Cliente;
    // Set by the server for every request. A handler that cannot answer at once (it waits for
    // a disk write or for a scale) calls it, keeps the function it returns and returns
    // RespostaAdiada(); the later answer is given by calling that function once, on the main
    // thread. The connection's next requests wait for it; called after the connection has gone
    // it does nothing.
    std::function<std::function<void(const THttpResposta &)>()> Adia;

    // The value of a header field (name in lower case), empty when absent.
    QByteArray Campo(const QByteArray &ANome) const;
    bool TemCampo(const QByteArray &ANome) const;
    // The connection stays open after the reply: HTTP/1.1 unless "Connection: close",
    // HTTP/1.0 only with "Connection: keep-alive".
    bool MantemConexao() const;
    bool PedeWebSocket() const;
    // "Expect: 100-continue": the client waits for an interim reply before it sends the body.
    bool EsperaContinuar() const;
};

// One reply: status, content type, extra header fields and body.
struct THttpResposta {
    int Status = 200;
    QByteArray TipoConteudo;
    QList<QPair<QByteArray, QByteArray>> Campos;
    QByteArray Corpo;
    // The reply to HEAD: the fields of the body (its Content-Length too) without the body.
    bool SemCorpo = false;
    // A body made as the client reads it instead of Corpo: each call gives the next piece, an
    // empty one at the end; a call that throws ends the connection, which the client sees as
    // a body cut short. Sent chunked, or to an HTTP/1.0 client until the connection closes.
    std::function<QByteArray()> Partes = nullptr;

    void Adiciona(const QByteArray &ANome, const QByteArray &AValor);
    // The reply in bytes, with Date, Content-Length and the Connection field.
    QByteArray Serializa(bool AMantemConexao) const;
    // The head of a reply whose body comes in Partes: chunked ("Transfer-Encoding"), or for
    // an HTTP/1.0 client neither length nor chunks, the connection closed after the body.
    QByteArray CabecaEmPartes(bool AMantemConexao, bool AHttp10) const;
    // The handler will answer later, through the request's Adia.
    bool Adiada() const { return Status == 0; }

private:
    // The status line and header fields, with ATamanho (the body's length field) and the
    // Connection field; AReserva bytes more are kept free for the body.
    QByteArray Cabeca(const QByteArray &ATamanho, bool AMantemConexao, qsizetype AReserva) const;
};

// The interim reply that tells a client waiting on "Expect: 100-continue" to send its body.
inline constexpr char RespostaContinuar[] = "HTTP/1.1 100 Continue\r\n\r\n";

// The reply {"error": AMensagem} with its status.
// A JSON answer that no cache keeps; an error is {"error": AMensagem}.
THttpResposta RespostaJson(int AStatus, const QJsonObject &AObjeto);
// The same with the JSON text already made.
THttpResposta RespostaTextoJson(int AStatus, const QByteArray &ATexto);
THttpResposta RespostaErro(int AStatus, const QString &AMensagem);
// What a handler returns after taking the request's Adia.
inline THttpResposta RespostaAdiada()
{
    THttpResposta resposta;
    resposta.Status = 0;
    return resposta;
}

// Limits of what one request may hold.
inline constexpr int TamanhoMaximoLinhaPedido = 2048;
inline constexpr int TamanhoMaximoCabecalho = 8 * 1024;
inline constexpr int TamanhoMaximoCorpo = 4 * 1024;

// The outcome of reading a request's head (request line and header fields).
struct TLeituraCabecalho {
    // 0: not complete yet; 200: read; otherwise the error status to answer before closing.
    int Status = 0;
    QString Erro;
    // Bytes of the head, the blank line included.
    int Tamanho = 0;
};

// Reads the head at the start of ADados into ARequisicao, strictly: a request line of a
// method, an origin-form target and HTTP/1.0 or HTTP/1.1, then "name: value" fields with
// CR LF line ends, a Content-Length of digits (no chunked bodies), exactly one Host in
// HTTP/1.1 and at most one in HTTP/1.0, within the limits above. Bytes that can never begin a
// request (a bare line feed, a TLS hello) fail at once, before the head is complete.
TLeituraCabecalho LeCabecalho(const QByteArray &ADados, THttpRequisicao &ARequisicao);
