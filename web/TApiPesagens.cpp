#include "TApiPesagens.h"

#include "Errors.h"
#include "NumeroBalanca.h"
#include "TAssinaturaRegistros.h"
#include "TBilhete.h"
#include "TBilheteEscPos.h"
#include "TBilhetePdf.h"
#include "TConteudoBilhete.h"
#include "TIdentidade.h"
#include "TRegistroPesagens.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QThreadPool>
#include <QUrlQuery>
#include <algorithm>
#include <memory>

namespace
{

constexpr int TamanhoMaximoReferencia = 64;
// A vehicle's plate or fleet number.
constexpr int TamanhoMaximoVeiculo = 16;
constexpr int TamanhoMaximoChave = 255;

struct TLimites {
    int Padrao;
    int Maximo;
};
constexpr TLimites LimitesJson { 100, 1000 };
constexpr TLimites LimitesCsv { 10000, 100000 };
// Records of the CSV read and sent at a time.
constexpr int PaginaCsv = 500;

THttpResposta MetodoNaoPermitido(const QByteArray &APermitidos)
{
    THttpResposta r = RespostaErro(405, QStringLiteral("method not allowed"));
    r.Adiciona("Allow", APermitidos);
    return r;
}

THttpResposta Indisponivel(const QString &AMotivo)
{
    return RespostaErro(503, QStringLiteral("the weighing database is not available: ") + AMotivo);
}

// An ISO 8601 date ("2026-12-13", its midnight) or date and time; without a zone, UTC.
QDateTime LeMomento(const QString &ATexto)
{
    if (ATexto.size() == 10) {
        const QDate data = QDate::fromString(ATexto, Qt::ISODate);
        return data.isValid() ? QDateTime(data, QTime(0, 0), Qt::UTC) : QDateTime();
    }
    QDateTime momento = QDateTime::fromString(ATexto, Qt::ISODateWithMs);
    if (momento.isValid() && momento.timeSpec() == Qt::LocalTime)
        momento.setTimeSpec(Qt::UTC);
    return momento;
}

// The filter of a listing from the query, for scales 1 to AQuantidadeBalancas; an error text for
// a parameter that does not parse.
std::optional<QString> LeFiltro(const QByteArray &AConsulta, const TLimites &ALimites,
    int AQuantidadeBalancas, TFiltroPesagens &AFiltro)
{
    const QUrlQuery consulta(QString::fromUtf8(AConsulta));
    const auto valor = [&consulta](const char *ANome) {
        return consulta.queryItemValue(QLatin1String(ANome), QUrl::FullyDecoded);
    };
    const auto tem
        = [&consulta](const char *ANome) { return consulta.hasQueryItem(QLatin1String(ANome)); };
    for (const char *nome : { "from", "to" }) {
        if (!tem(nome))
            continue;
        const QDateTime momento = LeMomento(valor(nome));
        if (!momento.isValid())
            return QStringLiteral("'%1' must be an ISO 8601 date or time").arg(QLatin1String(nome));
        (qstrcmp(nome, "from") == 0 ? AFiltro.De : AFiltro.Ate) = momento;
    }
    bool ok = true;
    if (tem("scale")) {
        AFiltro.Balanca = valor("scale").toInt(&ok);
        if (!ok || AFiltro.Balanca < 1 || AFiltro.Balanca > AQuantidadeBalancas)
            return QStringLiteral("'scale' must be ")
                + ListaNumerosBalancas(AQuantidadeBalancas, QStringLiteral("or"));
    }
    if (tem("after")) {
        AFiltro.Depois = valor("after").toLongLong(&ok);
        if (!ok || AFiltro.Depois < 0)
            return QStringLiteral("'after' must be a sequence number");
    }
    AFiltro.Limite = ALimites.Padrao;
    for (const char *nome : { "limit", "last" }) {
        if (!tem(nome))
            continue;
        AFiltro.Limite = valor(nome).toInt(&ok);
        if (!ok || AFiltro.Limite < 1 || AFiltro.Limite > ALimites.Maximo)
            return QStringLiteral("'%1' must be from 1 to %2")
                .arg(QLatin1String(nome))
                .arg(ALimites.Maximo);
        AFiltro.Ultimos = qstrcmp(nome, "last") == 0;
    }
    return std::nullopt;
}

// A text field of the body, of up to AMaximo characters of valid Unicode; an error text when it
// is something else. Absent or null leaves ATexto empty.
std::optional<QString> LeTexto(
    const QJsonObject &ACorpo, const QString &ANome, int AMaximo, QString &ATexto)
{
    const QJsonValue valor = ACorpo.value(ANome);
    if (valor.isUndefined() || valor.isNull())
        return std::nullopt;
    if (!valor.isString())
        return QStringLiteral("'%1' must be a text").arg(ANome);
    ATexto = valor.toString();
    // A lone surrogate ("\ud800") is no character: stored, it would not read back as it was
    // hashed.
    if (!ATexto.isValidUtf16())
        return QStringLiteral("'%1' must be valid Unicode text").arg(ANome);
    if (ATexto.toUcs4().size() > AMaximo)
        return QStringLiteral("'%1' holds at most %2 characters").arg(ANome).arg(AMaximo);
    return std::nullopt;
}

// The reference and the two-pass ticket's fields of an optional JSON body {"reference",
// "pass", "vehicle", "product", "operator"}; an error text when the body is not such an object.
std::optional<QString> LeCorpoRegistro(
    const QByteArray &ACorpo, QString &AReferencia, TCamposPassagem &ACampos)
{
    AReferencia.clear();
    ACampos = {};
    if (ACorpo.trimmed().isEmpty())
        return std::nullopt;
    QJsonParseError erro;
    const QJsonDocument documento = QJsonDocument::fromJson(ACorpo, &erro);
    if (erro.error != QJsonParseError::NoError || !documento.isObject())
        return QStringLiteral("the body, when given, must be a JSON object");
    const QJsonObject corpo = documento.object();
    const std::pair<QString, std::pair<int, QString *>> campos[] {
        { QStringLiteral("reference"), { TamanhoMaximoReferencia, &AReferencia } },
        { QStringLiteral("pass"), { TamanhoMaximoReferencia, &ACampos.Passagem } },
        { QStringLiteral("vehicle"), { TamanhoMaximoVeiculo, &ACampos.Veiculo } },
        { QStringLiteral("product"), { TamanhoMaximoReferencia, &ACampos.Produto } },
        { QStringLiteral("operator"), { TamanhoMaximoReferencia, &ACampos.Operador } },
    };
    for (const auto &[nome, campo] : campos)
        if (std::optional<QString> erroCampo = LeTexto(corpo, nome, campo.first, *campo.second))
            return erroCampo;
    if (!ACampos.Passagem.isEmpty() && ACampos.Passagem != PassagemPrimeira
        && ACampos.Passagem != PassagemSegunda)
        return QStringLiteral("'pass' must be \"first\" or \"second\"");
    // A pass is found again by its reference.
    if (!ACampos.Passagem.isEmpty() && AReferencia.trimmed().isEmpty())
        return QStringLiteral("'pass' needs a 'reference'");
    return std::nullopt;
}

// The Idempotency-Key header's value (empty when absent); an error text when it is not 1 to 255
// printable ASCII characters.
std::optional<QString> LeChave(const THttpRequisicao &r, QString &AChave)
{
    AChave.clear();
    if (!r.TemCampo("idempotency-key"))
        return std::nullopt;
    const QByteArray chave = r.Campo("idempotency-key").trimmed();
    const bool imprimivel
        = std::all_of(chave.cbegin(), chave.cend(), [](char c) { return c >= 0x20 && c < 0x7f; });
    if (chave.isEmpty() || chave.size() > TamanhoMaximoChave || !imprimivel)
        return QStringLiteral("'Idempotency-Key' must be 1 to %1 printable ASCII characters")
            .arg(TamanhoMaximoChave);
    AChave = QString::fromLatin1(chave);
    return std::nullopt;
}

TLimiteTaxa TaxaRegistros(const TValoresRegistro &AValores)
{
    return { std::max(1, AValores.RegistrosPorMinuto) / 60.0, AValores.RajadaRegistros };
}

// 201 with the record and its place, or the refusal with its reason (and its rule's code).
THttpResposta RespostaRegistro(const TResultadoRegistro &AResultado)
{
    if (AResultado.Status == 201) {
        THttpResposta resposta = RespostaJson(201, ObjetoPesagem(AResultado.Pesagem));
        resposta.Adiciona("Location", "/api/v1/weighings/" + AResultado.Pesagem.Id.toUtf8());
        return resposta;
    }
    QJsonObject erro { { QStringLiteral("error"), AResultado.Erro } };
    if (!AResultado.Codigo.isEmpty())
        erro.insert(QStringLiteral("code"), AResultado.Codigo);
    return RespostaJson(AResultado.Status, erro);
}

} // namespace

TApiPesagens::TApiPesagens(std::function<int()> AQuantidadeBalancas)
    : FQuantidadeBalancas(std::move(AQuantidadeBalancas))
    , FTaxaRegistros(TaxaRegistros(TValoresRegistro()))
{
    FRelogio.start();
}

void TApiPesagens::SetValores(const TValoresRegistro &AValores)
{
    FTaxaRegistros = TaxaRegistros(AValores);
}

std::optional<THttpResposta> TApiPesagens::Atende(const THttpRequisicao &r)
{
    static const QByteArray prefixo = "/api/v1/weighings/";
    static const QByteArray prefixoBilhetes = "/api/v1/tickets/";
    const bool sobre = r.Caminho == "/api/v1/about";
    const bool lista = r.Caminho == "/api/v1/weighings";
    const bool csv = r.Caminho == "/api/v1/weighings.csv";
    const QList<QByteArray> partes = r.Caminho.startsWith(prefixo)
        ? r.Caminho.mid(prefixo.size()).split('/')
        : QList<QByteArray>();
    const bool uma = partes.size() == 1 && !partes[0].isEmpty();
    const bool impressa = partes.size() == 2 && !partes[0].isEmpty()
        && (partes[1] == "ticket.pdf" || partes[1] == "ticket.escpos");
    const bool bilhete = r.Caminho.startsWith(prefixoBilhetes)
        && r.Caminho.size() > prefixoBilhetes.size()
        && !r.Caminho.mid(prefixoBilhetes.size()).contains('/');
    const bool eventos = r.Caminho == "/api/v1/events";
    if (!sobre && !lista && !csv && !eventos && !uma && !impressa && !bilhete)
        return std::nullopt;
    if (r.Metodo != "GET")
        return MetodoNaoPermitido("GET, OPTIONS");
    if (sobre)
        return Sobre();
    if (eventos)
        return Eventos(r);
    if (lista || csv)
        return Lista(r, csv);
    const auto decodificado = [](const QByteArray &AParte) {
        return QString::fromUtf8(QByteArray::fromPercentEncoding(AParte));
    };
    if (bilhete)
        return Bilhete(decodificado(r.Caminho.mid(prefixoBilhetes.size())));
    if (impressa)
        return Impressa(r, decodificado(partes[0]), partes[1] == "ticket.pdf");
    const QString id = decodificado(partes[0]);
    if (id == QLatin1String("verify"))
        return Verifica(r);
    return Uma(id);
}

TBancoPesagens *TApiPesagens::Banco(QString &AMotivo) const
{
    TBancoPesagens *banco = FRegistro ? FRegistro->Banco() : nullptr;
    if (!banco)
        AMotivo = FRegistro ? FRegistro->Problema() : QStringLiteral("no record of weighings");
    return banco;
}

THttpResposta TApiPesagens::Sobre() const
{
    QJsonObject sobre { { QStringLiteral("name"), QStringLiteral("VarnockSerialServer") },
        { QStringLiteral("version"), VersaoPrograma() },
        { QStringLiteral("executableSha256"), QString::fromLatin1(ResumoExecutavel()) },
        { QStringLiteral("settingsCounter"), QJsonValue::Null },
        { QStringLiteral("publicKey"), QJsonValue::Null },
        { QStringLiteral("keyFingerprint"), QJsonValue::Null } };
    if (FRegistro && FRegistro->Banco()) {
        sobre.insert(QStringLiteral("settingsCounter"), FRegistro->ContadorConfiguracao());
        sobre.insert(
            QStringLiteral("publicKey"), QString::fromLatin1(FRegistro->Chave()->ChavePublica()));
        sobre.insert(QStringLiteral("keyFingerprint"), FRegistro->ImpressaoChave());
    }
    return RespostaJson(200, sobre);
}

// The settings events, newest first, a page at a time: "limit" of them (as a listing of
// weighings takes it) before the sequence "before"; "next" is the "before" of the next page.
THttpResposta TApiPesagens::Eventos(const THttpRequisicao &r) const
{
    const QUrlQuery consulta(QString::fromUtf8(r.Consulta));
    const auto valor = [&consulta](const char *ANome) {
        return consulta.queryItemValue(QLatin1String(ANome), QUrl::FullyDecoded);
    };
    bool ok = true;
    qint64 antes = 0;
    if (consulta.hasQueryItem(QStringLiteral("before"))) {
        antes = valor("before").toLongLong(&ok);
        if (!ok || antes < 1)
            return RespostaErro(400, QStringLiteral("'before' must be a sequence number"));
    }
    int limite = LimitesJson.Padrao;
    if (consulta.hasQueryItem(QStringLiteral("limit"))) {
        limite = valor("limit").toInt(&ok);
        if (!ok || limite < 1 || limite > LimitesJson.Maximo)
            return RespostaErro(
                400, QStringLiteral("'limit' must be from 1 to %1").arg(LimitesJson.Maximo));
    }
    QString motivo;
    TBancoPesagens *banco = Banco(motivo);
    if (!banco)
        return Indisponivel(motivo);
    QList<TEventoConfiguracao> lidos;
    try {
        // One event more than asked tells whether a next page exists.
        lidos = banco->ListaEventos(antes, limite + 1);
    } catch (const std::exception &e) {
        return Indisponivel(ErrorMessage(e));
    }
    const bool haMais = lidos.size() > limite;
    if (haMais)
        lidos.removeLast();
    QJsonArray lista;
    for (const TEventoConfiguracao &e : std::as_const(lidos))
        lista.append(ObjetoEvento(e));
    return RespostaJson(200,
        { { QStringLiteral("count"), lista.size() }, { QStringLiteral("events"), lista },
            { QStringLiteral("next"),
                haMais ? QJsonValue(lidos.last().Seq) : QJsonValue(QJsonValue::Null) } });
}

THttpResposta TApiPesagens::Registra(const THttpRequisicao &r, int ABalanca)
{
    if (r.Metodo != "POST")
        return MetodoNaoPermitido("POST, OPTIONS");
    if (const int espera = FTaxaRegistros.Toma(r.Cliente, FRelogio.elapsed())) {
        THttpResposta resposta = RespostaErro(429,
            QStringLiteral("too many registrations from this client; try again in %1 s")
                .arg(espera));
        resposta.Adiciona("Retry-After", QByteArray::number(espera));
        return resposta;
    }
    QString referencia;
    TCamposPassagem campos;
    if (const std::optional<QString> erro = LeCorpoRegistro(r.Corpo, referencia, campos))
        return RespostaErro(400, *erro);
    QString chave;
    if (const std::optional<QString> erro = LeChave(r, chave))
        return RespostaErro(400, *erro);
    if (!FRegistro)
        return Indisponivel(QStringLiteral("no record of weighings"));
    // The answer of an accepted registration comes once its record is on disk, always after
    // Registra has returned, by then the connection's answer is deferred.
    auto responde = std::make_shared<std::function<void(const THttpResposta &)>>();
    const std::optional<TResultadoRegistro> recusa = FRegistro->Registra(
        ABalanca, referencia, r.Cliente,
        [responde](const TResultadoRegistro &AResultado) {
            if (*responde)
                (*responde)(RespostaRegistro(AResultado));
        },
        chave, campos);
    if (recusa)
        return RespostaRegistro(*recusa);
    *responde = r.Adia();
    return RespostaAdiada();
}

THttpResposta TApiPesagens::Lista(const THttpRequisicao &r, bool ACsv)
{
    TFiltroPesagens filtro;
    if (const std::optional<QString> erro
        = LeFiltro(r.Consulta, ACsv ? LimitesCsv : LimitesJson, FQuantidadeBalancas(), filtro))
        return RespostaErro(400, *erro);
    QString motivo;
    TBancoPesagens *banco = Banco(motivo);
    if (!banco)
        return Indisponivel(motivo);
    if (ACsv)
        return Csv(*banco, filtro);
    // One record more than asked tells whether a next page exists.
    ++filtro.Limite;
    QList<TPesagem> pesagens;
    try {
        pesagens = banco->Lista(filtro);
    } catch (const std::exception &e) {
        return Indisponivel(ErrorMessage(e));
    }
    const bool haMais = pesagens.size() == filtro.Limite;
    if (haMais)
        filtro.Ultimos ? pesagens.removeFirst() : pesagens.removeLast();
    QJsonArray lista;
    for (const TPesagem &p : std::as_const(pesagens))
        lista.append(ObjetoPesagem(p));
    const bool seguinte = haMais && !filtro.Ultimos && !pesagens.isEmpty();
    return RespostaJson(200,
        { { QStringLiteral("count"), lista.size() }, { QStringLiteral("weighings"), lista },
            { QStringLiteral("next"),
                seguinte ? QJsonValue(pesagens.last().Seq) : QJsonValue(QJsonValue::Null) } });
}

// The CSV is made a page of records at a time as the client reads it, so that a listing of any
// length holds one page at most. The newest records are listed from the oldest of them
// onwards. A failure on the first page is answered 503; a later one, or a record file that
// has changed meanwhile, cuts the body short.
THttpResposta TApiPesagens::Csv(TBancoPesagens &ABanco, TFiltroPesagens AFiltro)
{
    int restantes = AFiltro.Limite;
    QByteArray primeira = CabecalhoCsv();
    try {
        if (AFiltro.Ultimos)
            AFiltro.Depois = ABanco.InicioUltimos(AFiltro);
        AFiltro.Ultimos = false;
        primeira += PaginaCsvSeguinte(ABanco, AFiltro, restantes);
    } catch (const std::exception &e) {
        return Indisponivel(ErrorMessage(e));
    }
    THttpResposta resposta { 200, "text/csv; charset=utf-8",
        { { "Cache-Control", "no-store" },
            { "Content-Disposition", "attachment; filename=\"weighings.csv\"" } },
        {} };
    // The key that signed the records, so that a saved export names what to check it with.
    if (const TAssinaturaRegistros *chave = FRegistro->Chave()) {
        resposta.Adiciona("Signing-Key", chave->ChavePublica());
        resposta.Adiciona("Signing-Key-Fingerprint", FRegistro->ImpressaoChave().toLatin1());
    }
    resposta.Partes
        = [registro = FRegistro, banco = &ABanco, filtro = AFiltro, restantes, primeira]() mutable {
              if (!primeira.isEmpty())
                  return std::exchange(primeira, QByteArray());
              if (restantes == 0)
                  return QByteArray();
              if (registro->Banco() != banco)
                  throw EInOutError(QStringLiteral("the weighing database changed"));
              return PaginaCsvSeguinte(*banco, filtro, restantes);
          };
    return resposta;
}

// The rows of the next page of AFiltro, which moves past them; ARestantes counts the rows
// still to send, 0 once no more match.
QByteArray TApiPesagens::PaginaCsvSeguinte(
    const TBancoPesagens &ABanco, TFiltroPesagens &AFiltro, int &ARestantes)
{
    AFiltro.Limite = qMin(ARestantes, PaginaCsv);
    const QList<TPesagem> pagina = ABanco.Lista(AFiltro);
    ARestantes = pagina.size() < AFiltro.Limite ? 0 : ARestantes - int(pagina.size());
    QByteArray linhas;
    for (const TPesagem &p : pagina)
        linhas += LinhaCsv(p);
    if (!pagina.isEmpty())
        AFiltro.Depois = pagina.last().Seq;
    return linhas;
}

// Walking the chain reads every record: it runs off the main thread, and the answer comes when
// it is done.
THttpResposta TApiPesagens::Verifica(const THttpRequisicao &r)
{
    QString motivo;
    TBancoPesagens *banco = Banco(motivo);
    if (!banco)
        return Indisponivel(motivo);
    FVerificador.Pede(banco->Arquivo(), [responde = r.Adia()](const TResultadoVerificacao &v) {
        responde(v.Cadeia ? RespostaJson(200, ObjetoVerificacao(*v.Cadeia)) : Indisponivel(v.Erro));
    });
    return RespostaAdiada();
}

THttpResposta TApiPesagens::Uma(const QString &AId)
{
    QString motivo;
    TBancoPesagens *banco = Banco(motivo);
    if (!banco)
        return Indisponivel(motivo);
    try {
        if (const std::optional<TPesagem> p = banco->Busca(AId))
            return RespostaJson(200, ObjetoPesagem(*p));
    } catch (const std::exception &e) {
        return Indisponivel(ErrorMessage(e));
    }
    return RespostaErro(404, QStringLiteral("no such weighing: ") + AId);
}

THttpResposta TApiPesagens::Bilhete(const QString &AReferencia)
{
    QString motivo;
    TBancoPesagens *banco = Banco(motivo);
    if (!banco)
        return Indisponivel(motivo);
    QList<TBilhete> bilhetes;
    try {
        bilhetes = BilhetesDasPassagens(banco->Passagens(AReferencia));
    } catch (const std::exception &e) {
        return Indisponivel(ErrorMessage(e));
    }
    if (bilhetes.isEmpty())
        return RespostaErro(404, QStringLiteral("no ticket of reference: ") + AReferencia);
    return RespostaJson(200, ObjetoBilhete(bilhetes.last()));
}

// The printed ticket of a record, with its two-pass ticket when it is a pass of one, and the
// fingerprint of the key that signs the records.
THttpResposta TApiPesagens::Impressa(const THttpRequisicao &r, const QString &AId, bool APdf)
{
    const QUrlQuery consulta(QString::fromUtf8(r.Consulta));
    const QString tamanho = consulta.queryItemValue(QStringLiteral("size"), QUrl::FullyDecoded);
    if (APdf && consulta.hasQueryItem(QStringLiteral("size")) && tamanho != QLatin1String("roll")
        && tamanho != QLatin1String("a5"))
        return RespostaErro(400, QStringLiteral("'size' must be roll or a5"));
    if (APdf && !PodeDesenharPdf())
        return RespostaErro(503, QStringLiteral("this program cannot draw PDF tickets"));
    QString motivo;
    if (!Banco(motivo))
        return Indisponivel(motivo);
    TDadosBilhete dados;
    try {
        std::optional<TDadosBilhete> lidos = FRegistro->DadosBilhete(AId);
        if (!lidos)
            return RespostaErro(404, QStringLiteral("no such weighing: ") + AId);
        dados = std::move(*lidos);
    } catch (const std::exception &e) {
        return Indisponivel(ErrorMessage(e));
    }
    const TConteudoBilhete conteudo = ConteudoBilhete(dados);
    const QByteArray nome = "ticket-" + dados.Pesagem.Id.toUtf8();
    if (!APdf)
        return { 200, "application/octet-stream",
            { { "Content-Disposition", "attachment; filename=\"" + nome + ".escpos\"" } },
            BilheteEscPos(conteudo) };
    const TPapelBilhete papel
        = tamanho == QLatin1String("a5") ? TPapelBilhete::A5 : TPapelBilhete::Rolo80;
    // Drawing takes milliseconds, the first one (the fonts are loaded) much longer: it runs on a
    // pooled thread, and the answer is given back on the main thread.
    QThreadPool::globalInstance()->start([conteudo, papel, nome, responde = r.Adia()] {
        const QByteArray pdf = BilhetePdf(conteudo, papel);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [pdf, nome, responde] {
                responde({ 200, "application/pdf",
                    { { "Content-Disposition", "inline; filename=\"" + nome + ".pdf\"" } }, pdf });
            },
            Qt::QueuedConnection);
    });
    return RespostaAdiada();
}
