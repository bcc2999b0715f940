#include "THttpMensagem.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

#include <algorithm>
#include <cctype>

namespace
{

// Characters of an HTTP token (method, field name).
bool EhToken(const QByteArray &ATexto)
{
    if (ATexto.isEmpty())
        return false;
    for (const char c : ATexto) {
        const bool alfanumerico
            = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alfanumerico && !QByteArrayView("!#$%&'*+-.^_`|~").contains(c))
            return false;
    }
    return true;
}

// Visible characters and blanks only: no control characters in a target or a value.
bool EhTextoVisivel(const QByteArray &ATexto, bool APermiteBrancos)
{
    for (const char c : ATexto) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) {
            if (!(APermiteBrancos && c == '\t'))
                return false;
        }
        if (c == ' ' && !APermiteBrancos)
            return false;
    }
    return true;
}

// The reason phrase of each status the server answers with (RFC 9110); any other gets none,
// which the status line allows, rather than a word that could mislead.
const char *TextoStatus(int AStatus)
{
    switch (AStatus) {
    case 101:
        return "Switching Protocols";
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 202:
        return "Accepted";
    case 204:
        return "No Content";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 408:
        return "Request Timeout";
    case 409:
        return "Conflict";
    case 413:
        return "Content Too Large";
    case 414:
        return "URI Too Long";
    case 417:
        return "Expectation Failed";
    case 422:
        return "Unprocessable Content";
    case 429:
        return "Too Many Requests";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    case 504:
        return "Gateway Timeout";
    case 505:
        return "HTTP Version Not Supported";
    default:
        return "";
    }
}

TLeituraCabecalho Erro(int AStatus, const QString &AMensagem)
{
    return { AStatus, AMensagem, 0 };
}

// The date of a reply in the fixed form of RFC 9110, "Sun, 06 Nov 1994 08:49:37 GMT", made
// once a second: formatting it costs more than the rest of a small reply.
const QByteArray &DataHttp()
{
    thread_local qint64 segundo = -1;
    thread_local QByteArray texto;
    if (const qint64 agora = QDateTime::currentSecsSinceEpoch(); agora != segundo) {
        segundo = agora;
        texto = QLocale::c()
                    .toString(QDateTime::fromSecsSinceEpoch(agora, Qt::UTC),
                        QStringLiteral("ddd, dd MMM yyyy hh:mm:ss"))
                    .toLatin1()
            + " GMT";
    }
    return texto;
}

// Whether an incomplete head already shows that it is no request: a method with a character
// that no method has (a TLS hello begins with 0x16), or a line feed without its carriage
// return.
bool NaoPodeSerPedido(const QByteArray &ADados)
{
    const qsizetype espaco = ADados.indexOf(' ');
    const QByteArray metodo = espaco < 0 ? ADados : ADados.left(espaco);
    if (!metodo.isEmpty() && !EhToken(metodo))
        return true;
    for (qsizetype i = ADados.indexOf('\n'); i >= 0; i = ADados.indexOf('\n', i + 1)) {
        if (i == 0 || ADados[i - 1] != '\r')
            return true;
    }
    return false;
}

} // namespace

QByteArray THttpRequisicao::Campo(const QByteArray &ANome) const
{
    for (const auto &[nome, valor] : Campos)
        if (nome == ANome)
            return valor;
    return {};
}

bool THttpRequisicao::TemCampo(const QByteArray &ANome) const
{
    for (const auto &campo : Campos)
        if (campo.first == ANome)
            return true;
    return false;
}

bool THttpRequisicao::MantemConexao() const
{
    const QByteArray conexao = Campo("connection").toLower();
    if (Http10)
        return conexao.contains("keep-alive");
    return !conexao.contains("close");
}

bool THttpRequisicao::PedeWebSocket() const
{
    return Campo("upgrade").toLower().contains("websocket");
}

bool THttpRequisicao::EsperaContinuar() const
{
    return Campo("expect").toLower() == "100-continue";
}

void THttpResposta::Adiciona(const QByteArray &ANome, const QByteArray &AValor)
{
    Campos.append(qMakePair(ANome, AValor));
}

QByteArray THttpResposta::Serializa(bool AMantemConexao) const
{
    QByteArray tamanho = "Content-Length: ";
    tamanho += QByteArray::number(Corpo.size());
    tamanho += "\r\n";
    QByteArray texto = Cabeca(tamanho, AMantemConexao, SemCorpo ? 0 : Corpo.size());
    if (!SemCorpo)
        texto += Corpo;
    return texto;
}

QByteArray THttpResposta::CabecaEmPartes(bool AMantemConexao, bool AHttp10) const
{
    if (AHttp10)
        return Cabeca(QByteArray(), false, 0);
    return Cabeca("Transfer-Encoding: chunked\r\n", AMantemConexao, 0);
}

// Built in one buffer with room for what follows (AReserva bytes of body), so that a small
// reply costs one allocation.
QByteArray THttpResposta::Cabeca(
    const QByteArray &ATamanho, bool AMantemConexao, qsizetype AReserva) const
{
    QByteArray texto;
    qsizetype campos = 0;
    for (const auto &[nome, valor] : Campos)
        campos += nome.size() + valor.size() + 4;
    texto.reserve(160 + TipoConteudo.size() + campos + ATamanho.size() + AReserva);
    texto += "HTTP/1.1 ";
    texto += QByteArray::number(Status);
    texto += ' ';
    texto += TextoStatus(Status);
    texto += "\r\n";
    if (!TipoConteudo.isEmpty()) {
        texto += "Content-Type: ";
        texto += TipoConteudo;
        texto += "\r\n";
    }
    texto += "Date: ";
    texto += DataHttp();
    texto += "\r\n";
    for (const auto &[nome, valor] : Campos) {
        texto += nome;
        texto += ": ";
        texto += valor;
        texto += "\r\n";
    }
    texto += ATamanho;
    texto += AMantemConexao ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
    return texto;
}

THttpResposta RespostaJson(int AStatus, const QJsonObject &AObjeto)
{
    return RespostaTextoJson(AStatus, QJsonDocument(AObjeto).toJson(QJsonDocument::Compact));
}

THttpResposta RespostaTextoJson(int AStatus, const QByteArray &ATexto)
{
    return { AStatus, "application/json", { { "Cache-Control", "no-store" } }, ATexto };
}

THttpResposta RespostaErro(int AStatus, const QString &AMensagem)
{
    return RespostaJson(AStatus, { { QStringLiteral("error"), AMensagem } });
}

TLeituraCabecalho LeCabecalho(const QByteArray &ADados, THttpRequisicao &ARequisicao)
{
    const qsizetype fimCabeca = ADados.indexOf("\r\n\r\n");
    if (NaoPodeSerPedido(ADados.left(fimCabeca < 0 ? TamanhoMaximoCabecalho : fimCabeca)))
        return Erro(400, QStringLiteral("malformed request"));
    const qsizetype fimLinha = ADados.indexOf("\r\n");
    if (fimLinha < 0) {
        if (ADados.size() > TamanhoMaximoLinhaPedido)
            return Erro(414, QStringLiteral("request line too long"));
        return {};
    }
    if (fimLinha > TamanhoMaximoLinhaPedido)
        return Erro(414, QStringLiteral("request line too long"));
    const qsizetype fim = ADados.indexOf("\r\n\r\n");
    if (fim < 0 || fim + 4 > TamanhoMaximoCabecalho) {
        if (ADados.size() >= TamanhoMaximoCabecalho || fim >= 0)
            return Erro(431, QStringLiteral("request head larger than 8 KiB"));
        return {};
    }

    // Lines end with CR LF; a bare CR or LF left inside a line fails the character checks.
    const QByteArray cabeca = ADados.left(fim);
    QList<QByteArray> linhas;
    for (qsizetype inicio = 0;;) {
        const qsizetype quebra = cabeca.indexOf("\r\n", inicio);
        linhas.append(cabeca.mid(inicio, quebra < 0 ? -1 : quebra - inicio));
        if (quebra < 0)
            break;
        inicio = quebra + 2;
    }

    const QList<QByteArray> partes = linhas.first().split(' ');
    if (partes.size() != 3 || !EhToken(partes[0]) || !partes[1].startsWith('/')
        || !EhTextoVisivel(partes[1], false))
        return Erro(400, QStringLiteral("malformed request line"));
    if (partes[2] != "HTTP/1.1" && partes[2] != "HTTP/1.0") {
        if (partes[2].startsWith("HTTP/"))
            return Erro(505, QStringLiteral("only HTTP/1.0 and HTTP/1.1 are served"));
        return Erro(400, QStringLiteral("malformed request line"));
    }
    THttpRequisicao r;
    r.Metodo = partes[0];
    const qsizetype interrogacao = partes[1].indexOf('?');
    r.Caminho = interrogacao < 0 ? partes[1] : partes[1].left(interrogacao);
    r.Consulta = interrogacao < 0 ? QByteArray() : partes[1].mid(interrogacao + 1);
    r.Http10 = partes[2] == "HTTP/1.0";

    for (qsizetype i = 1; i < linhas.size(); ++i) {
        const QByteArray &linha = linhas[i];
        const qsizetype doisPontos = linha.indexOf(':');
        if (doisPontos <= 0)
            return Erro(400, QStringLiteral("malformed header field"));
        const QByteArray nome = linha.left(doisPontos).toLower();
        const QByteArray valor = linha.mid(doisPontos + 1).trimmed();
        if (!EhToken(nome) || !EhTextoVisivel(valor, true))
            return Erro(400, QStringLiteral("malformed header field"));
        if (nome == "content-length") {
            bool ok = false;
            const qint64 tamanho = valor.toLongLong(&ok);
            if (!ok || valor.isEmpty()
                || !std::all_of(
                    valor.begin(), valor.end(), [](char c) { return c >= '0' && c <= '9'; })
                || (r.TemCampo(nome) && r.TamanhoCorpo != tamanho))
                return Erro(400, QStringLiteral("malformed Content-Length"));
            r.TamanhoCorpo = tamanho;
        }
        if (nome == "transfer-encoding")
            return Erro(400, QStringLiteral("chunked bodies are not accepted"));
        r.Campos.append(qMakePair(nome, valor));
    }
    const auto hosts = std::count_if(
        r.Campos.cbegin(), r.Campos.cend(), [](const auto &c) { return c.first == "host"; });
    if (hosts > 1 || (hosts == 0 && !r.Http10))
        return Erro(400, QStringLiteral("exactly one Host header field is required"));
    if (r.TamanhoCorpo > TamanhoMaximoCorpo)
        return Erro(413, QStringLiteral("request body larger than 4 KiB"));
    ARequisicao = std::move(r);
    return { 200, {}, static_cast<int>(fim + 4) };
}
