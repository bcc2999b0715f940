#include "TApiWeb.h"

#include "NumeroBalanca.h"
#include "TApiQuadros.h"
#include "TComandoWeb.h"
#include "TObjetoBalanca.h"
#include "TServicoBalancas.h"

#include <QCryptographicHash>
#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrlQuery>

// The live page is built into the library; a static library registers its resources by call.
static void RegistraPaginaAoVivo()
{
    Q_INIT_RESOURCE(web);
}

namespace
{

const QByteArray MetodosPermitidos = "GET, HEAD, POST, OPTIONS";

THttpResposta MetodoNaoPermitido(const QByteArray &APermitidos)
{
    THttpResposta r = RespostaErro(405, QStringLiteral("method not allowed"));
    r.Adiciona("Allow", APermitidos);
    return r;
}

QByteArray Resumo(const QByteArray &ATexto)
{
    return QCryptographicHash::hash(ATexto, QCryptographicHash::Sha256);
}

// Compares a presented text with an expected one, given by its digest, in a time that does not
// depend on where the texts differ.
bool IguaisEmTempoConstante(const QByteArray &AApresentado, const QByteArray &AResumoEsperado)
{
    const QByteArray a = Resumo(AApresentado);
    const QByteArray &b = AResumoEsperado;
    unsigned char diferenca = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diferenca |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diferenca == 0;
}

const QByteArray &PaginaAoVivo()
{
    static const QByteArray pagina = [] {
        RegistraPaginaAoVivo();
        QFile arquivo(QStringLiteral(":/web/pagina.html"));
        arquivo.open(QIODevice::ReadOnly);
        return arquivo.readAll();
    }();
    return pagina;
}

} // namespace

QJsonObject ObjetoListaBalancas(const TServicoBalancas &AServico)
{
    QJsonArray balancas;
    for (int balanca = 1; balanca <= AServico.NBalanca(); ++balanca)
        balancas.append(ObjetoBalanca(AServico.Instantaneo(balanca)));
    return { { QStringLiteral("count"), AServico.NBalanca() },
        { QStringLiteral("scales"), balancas } };
}

TApiWeb::TApiWeb(TServicoBalancas &AServico, TContagemFaces AContagem)
    : FServico(AServico)
    , FContagem(std::move(AContagem))
    , FPesagens([&AServico] { return AServico.QuantidadeBalancas(); })
{
}

void TApiWeb::SetValores(const TValoresHttp &AValores)
{
    FValores = AValores;
    FOrigens = AValores.OrigensPermitidas.toUtf8().simplified().split(' ');
    FOrigens.removeAll(QByteArray());
    FQualquerOrigem = FOrigens.contains("*");
    FEnderecoEscuta = QHostAddress(AValores.Endereco);
    FUltimoHost.reset();
    FResumoToken = Resumo(AValores.Token.toUtf8());
}

THttpResposta TApiWeb::Atende(const THttpRequisicao &ARequisicao)
{
    // HEAD is answered as GET would be, without the body; it never upgrades to the stream.
    const bool cabeca = ARequisicao.Metodo == "HEAD";
    THttpRequisicao requisicao = ARequisicao;
    if (cabeca)
        requisicao.Metodo = "GET";
    const QByteArray origem = ARequisicao.Campo("origin");
    const QByteArray origemPermitida = !origem.isEmpty() && OrigemPermitida(ARequisicao)
        ? (FQualquerOrigem ? QByteArray("*") : origem)
        : QByteArray();
    // An answer given later gets the same finishing as one given now.
    if (ARequisicao.Adia)
        requisicao.Adia = [adia = ARequisicao.Adia, cabeca, origemPermitida] {
            return [responde = adia(), cabeca, origemPermitida](const THttpResposta &AResposta) {
                THttpResposta resposta = AResposta;
                Acaba(resposta, cabeca, origemPermitida);
                responde(resposta);
            };
        };
    THttpResposta resposta
        = !ARequisicao.Campo("expect").isEmpty() && !ARequisicao.EsperaContinuar()
        ? RespostaErro(417, QStringLiteral("only 100-continue is understood"))
        : Roteia(requisicao);
    if (!resposta.Adiada())
        Acaba(resposta, cabeca, origemPermitida);
    return resposta;
}

void TApiWeb::Acaba(THttpResposta &AResposta, bool ACabeca, const QByteArray &AOrigemPermitida)
{
    if (ACabeca && AResposta.Status == 101)
        AResposta = RespostaErro(400, QStringLiteral("a WebSocket upgrade needs GET"));
    AResposta.SemCorpo = ACabeca;
    if (!AOrigemPermitida.isEmpty() && AResposta.Status != 101) {
        AResposta.Adiciona("Access-Control-Allow-Origin", AOrigemPermitida);
        AResposta.Adiciona("Vary", "Origin");
    }
}

THttpResposta TApiWeb::Roteia(const THttpRequisicao &r)
{
    if (!HostLocal(r))
        return RespostaErro(
            403, QStringLiteral("without a token only loopback host names are served"));
    if (r.Metodo == "OPTIONS")
        return Preflight(r);
    if (r.Caminho == "/") {
        if (r.Metodo != "GET")
            return MetodoNaoPermitido("GET, HEAD, OPTIONS");
        return { 200, "text/html; charset=utf-8", { { "Cache-Control", "no-cache" } },
            PaginaAoVivo() };
    }
    if (r.Metodo == "POST" && r.TemCampo("origin") && !OrigemPermitida(r))
        return RespostaErro(403, QStringLiteral("origin not allowed"));
    if (!Autorizado(r)) {
        THttpResposta resposta
            = RespostaErro(401, QStringLiteral("a valid bearer token is required"));
        resposta.Adiciona("WWW-Authenticate", "Bearer");
        return resposta;
    }

    if (r.Caminho == "/metrics") {
        if (r.Metodo != "GET")
            return MetodoNaoPermitido("GET, HEAD, OPTIONS");
        return { 200, "text/plain; version=0.0.4; charset=utf-8",
            { { "Cache-Control", "no-store" } }, TextoMetricas(FServico, FContagem) };
    }
    if (r.Caminho == "/api/v1/stream") {
        if (r.Metodo != "GET")
            return MetodoNaoPermitido("GET, HEAD, OPTIONS");
        if (!r.PedeWebSocket() || !r.Campo("connection").toLower().contains("upgrade")
            || r.Campo("sec-websocket-key").isEmpty() || r.Campo("sec-websocket-version") != "13")
            return RespostaErro(
                400, QStringLiteral("a WebSocket upgrade (version 13) is expected"));
        // A browser page from an origin not allowed must not read the weights through it.
        if (r.TemCampo("origin") && !OrigemPermitida(r))
            return RespostaErro(403, QStringLiteral("origin not allowed"));
        return { 101, {}, {}, {} };
    }
    const QList<QByteArray> partes = r.Caminho.split('/');
    if (partes.size() == 6 && partes[1] == "api" && partes[2] == "v1" && partes[3] == "scales"
        && partes[5] == "frames")
        return RespostaQuadros(r, FServico, partes[4]);
    if (partes.size() >= 5 && partes[1] == "api" && partes[2] == "v1" && partes[3] == "scales")
        return Balancas(r, partes);
    if (r.Caminho == "/api/v1/scales") {
        if (r.Metodo != "GET")
            return MetodoNaoPermitido("GET, HEAD, OPTIONS");
        return RespostaJson(200, ObjetoListaBalancas(FServico));
    }
    if (std::optional<THttpResposta> resposta = FPesagens.Atende(r))
        return *resposta;
    return RespostaErro(404, QStringLiteral("no such resource"));
}

// /api/v1/scales/{n}, /api/v1/scales/{n}/clear-zero, /api/v1/scales/{n}/weighings and the
// commands /api/v1/scales/{n}/zero, /tare and /clear-tare, split at '/'.
THttpResposta TApiWeb::Balancas(const THttpRequisicao &r, const QList<QByteArray> &APartes)
{
    const int balanca = NumeroBalanca(APartes[4], FServico.QuantidadeBalancas());
    const QByteArray acao = APartes.value(5);
    const std::optional<TComandoBalanca> comando = ComandoDoNome(QString::fromLatin1(acao));
    if (balanca == 0 || APartes.size() > 6
        || (APartes.size() == 6 && acao != "clear-zero" && acao != "weighings" && !comando))
        return RespostaErro(404,
            QStringLiteral("no such scale: scales are ")
                + ListaNumerosBalancas(FServico.QuantidadeBalancas(), QStringLiteral("and")));
    if (APartes.size() == 6 && APartes[5] == "weighings")
        return FPesagens.Registra(r, balanca);
    if (APartes.size() == 5) {
        if (r.Metodo != "GET")
            return MetodoNaoPermitido("GET, HEAD, OPTIONS");
        return RespostaTextoJson(200, FJsonBalancas.Texto(FServico.Instantaneo(balanca)));
    }
    if (r.Metodo != "POST")
        return MetodoNaoPermitido("POST, OPTIONS");
    if (!r.Corpo.trimmed().isEmpty()) {
        QJsonParseError erro;
        const QJsonDocument documento = QJsonDocument::fromJson(r.Corpo, &erro);
        if (erro.error != QJsonParseError::NoError || !documento.isObject())
            return RespostaErro(400, QStringLiteral("the body, when given, must be a JSON object"));
    }
    if (comando)
        return ComandoWeb(FServico, r, balanca, *comando);
    if (!FServico.Instantaneo(balanca).TemOrigem())
        return RespostaErro(409, QStringLiteral("scale %1 has no source").arg(balanca));
    FServico.LimpaPassouZero(balanca);
    return RespostaTextoJson(200, FJsonBalancas.Texto(FServico.Instantaneo(balanca)));
}

THttpResposta TApiWeb::Preflight(const THttpRequisicao &r) const
{
    if (!r.TemCampo("origin"))
        return { 204, {}, { { "Allow", MetodosPermitidos } }, {} };
    if (!OrigemPermitida(r))
        return RespostaErro(403, QStringLiteral("origin not allowed"));
    return { 204, {},
        { { "Access-Control-Allow-Methods", MetodosPermitidos },
            { "Access-Control-Allow-Headers", "Authorization, Content-Type, Idempotency-Key" },
            { "Access-Control-Max-Age", "600" } },
        {} };
}

// Without a token every request passes; with one, "Authorization: Bearer <Token>", or for the
// stream, which a browser cannot give that header, "?token=<Token>".
bool TApiWeb::Autorizado(const THttpRequisicao &r) const
{
    if (FValores.Token.isEmpty())
        return true;
    // The scheme's name is case-insensitive.
    const QByteArray autorizacao = r.Campo("authorization");
    if (autorizacao.size() > 7 && autorizacao.left(7).toLower() == "bearer ")
        return IguaisEmTempoConstante(autorizacao.mid(7).trimmed(), FResumoToken);
    if (r.Caminho == "/api/v1/stream" && !r.Consulta.isEmpty()) {
        const QUrlQuery consulta(QString::fromUtf8(r.Consulta));
        if (consulta.hasQueryItem(QStringLiteral("token")))
            return IguaisEmTempoConstante(
                consulta.queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded).toUtf8(),
                FResumoToken);
    }
    return false;
}

// An origin in the list, any origin with "*", or the page's own origin (the Host it asked,
// directly or through an HTTPS proxy).
bool TApiWeb::OrigemPermitida(const THttpRequisicao &r) const
{
    const QByteArray origem = r.Campo("origin");
    if (FQualquerOrigem || FOrigens.contains(origem))
        return true;
    const QByteArray host = r.Campo("host");
    return origem == "http://" + host || origem == "https://" + host;
}

// Without a token, only loopback host names are served: a page of another site whose name a
// resolver turns into 127.0.0.1 must not count as the page's own origin. Clients send the same
// Host again and again: the last one's outcome is kept.
bool TApiWeb::HostLocal(const THttpRequisicao &r) const
{
    if (!FValores.Token.isEmpty() || !r.TemCampo("host"))
        return true;
    const QByteArray host = r.Campo("host");
    if (host != FUltimoHost) {
        FUltimoHost = host;
        FUltimoHostLocal = NomeLocal(host);
    }
    return FUltimoHostLocal;
}

bool TApiWeb::NomeLocal(QByteArray AHost) const
{
    const qsizetype fimColchete = AHost.lastIndexOf(']');
    const qsizetype doisPontos = AHost.lastIndexOf(':');
    if (doisPontos > fimColchete)
        AHost.truncate(doisPontos);
    if (AHost.startsWith('[') && AHost.endsWith(']'))
        AHost = AHost.mid(1, AHost.size() - 2);
    if (AHost.toLower() == "localhost")
        return true;
    const QHostAddress endereco(QString::fromLatin1(AHost));
    return endereco.isLoopback() || endereco == FEnderecoEscuta;
}
