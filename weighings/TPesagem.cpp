#include "TPesagem.h"

#include "TAssinaturaRegistros.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <algorithm>

namespace
{

QJsonValue TextoOuNulo(const QString &ATexto)
{
    return ATexto.isNull() ? QJsonValue(QJsonValue::Null) : QJsonValue(ATexto);
}

// A field quoted when it holds a separator, a quote or a line break. A spreadsheet runs a cell
// that begins with =, +, -, @, a tab or a carriage return as a formula, so such a field gets a
// leading apostrophe, unless it is a plain number ("1250", "-0.35"), which stays a number.
QByteArray CampoCsv(const QString &ATexto)
{
    static const QRegularExpression numeroSimples(
        QRegularExpression::anchoredPattern(QStringLiteral("-?[0-9]+(\\.[0-9]+)?")));
    QString texto = ATexto;
    if (!texto.isEmpty() && QStringLiteral("=+-@\t\r").contains(texto.front())
        && !numeroSimples.match(texto).hasMatch())
        texto.prepend(QLatin1Char('\''));
    const bool cita = std::any_of(texto.cbegin(), texto.cend(),
        [](QChar c) { return c == u'"' || c == u',' || c == u'\r' || c == u'\n'; });
    if (cita)
        texto = QLatin1Char('"') + texto.replace(QLatin1Char('"'), QStringLiteral("\"\""))
            + QLatin1Char('"');
    return texto.toUtf8();
}

QJsonValue NumeroOuNulo(const QString &ATexto)
{
    return ATexto.isNull() ? QJsonValue(QJsonValue::Null) : QJsonValue(ATexto.toDouble());
}

} // namespace

QString NomeConferencia(TConferencia AConferencia)
{
    switch (AConferencia) {
    case TConferencia::Confere:
        return QString();
    case TConferencia::NaoConfere:
        return QStringLiteral("mismatch");
    case TConferencia::AnteriorAusente:
        return QStringLiteral("previous-missing");
    case TConferencia::AlemDaCabeca:
        return QStringLiteral("beyond-head");
    case TConferencia::Ausente:
        return QStringLiteral("missing");
    case TConferencia::SemAssinatura:
        return QStringLiteral("unsigned");
    case TConferencia::AssinaturaInvalida:
        return QStringLiteral("bad-signature");
    case TConferencia::OutraCabeca:
        return QStringLiteral("head-mismatch");
    case TConferencia::OutroContador:
        return QStringLiteral("settings-counter-mismatch");
    }
    return QString();
}

QString IdPesagem(int ABalanca, qint64 ASeq)
{
    return QStringLiteral("%1-%2").arg(ABalanca).arg(ASeq, 6, 10, QLatin1Char('0'));
}

QString TextoMomento(const QDateTime &AMomento)
{
    return AMomento.toUTC().toString(Qt::ISODateWithMs);
}

QByteArray TextoCanonico(const TPesagem &p)
{
    QJsonArray campos { p.Seq, p.Id, TextoMomento(p.Momento), p.Balanca, p.Visor, p.Peso,
        TextoOuNulo(p.Unidade), TextoOuNulo(p.BrutoLiquido), TextoOuNulo(p.Tara), p.Formato,
        p.Origem, p.Cliente, p.Referencia, p.ContadorConfiguracao };
    if (!(p.Passagem + p.Veiculo + p.Produto + p.Operador).isEmpty())
        for (const QString &campo : { p.Passagem, p.Veiculo, p.Produto, p.Operador })
            campos.append(campo);
    return QJsonDocument(campos).toJson(QJsonDocument::Compact);
}

QByteArray HashElo(const QByteArray &AHashAnterior, const QByteArray &ATextoCanonico)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(AHashAnterior);
    hash.addData(ATextoCanonico);
    return hash.result().toHex();
}

QByteArray HashPesagem(const QByteArray &AHashAnterior, const TPesagem &APesagem)
{
    return HashElo(AHashAnterior, TextoCanonico(APesagem));
}

QByteArray TextoAssinado(const TPesagem &APesagem)
{
    return TextoCanonico(APesagem) + '\n' + APesagem.Hash;
}

TConferencia ConfereElo(qint64 ASeq, const QByteArray &ATextoCanonico, const QByteArray &AHash,
    const QByteArray &AAssinatura, const std::optional<QByteArray> &AAnterior,
    const TCabecaCadeia &ACabeca, const TAssinaturaRegistros *AChave)
{
    if (ASeq < 1)
        return TConferencia::NaoConfere;
    if (ASeq > ACabeca.Seq)
        return TConferencia::AlemDaCabeca;
    if (!AAnterior)
        return TConferencia::AnteriorAusente;
    if (HashElo(*AAnterior, ATextoCanonico) != AHash
        || (ASeq == ACabeca.Seq && AHash != ACabeca.Hash))
        return TConferencia::NaoConfere;
    if (AAssinatura.isEmpty())
        return TConferencia::SemAssinatura;
    if (AChave && !AChave->Confere(ATextoCanonico + '\n' + AHash, AAssinatura))
        return TConferencia::AssinaturaInvalida;
    return TConferencia::Confere;
}

TConferencia ConferePesagem(const TPesagem &p, const std::optional<QByteArray> &AAnterior,
    const TCabecaCadeia &ACabeca, const TAssinaturaRegistros *AChave)
{
    return ConfereElo(p.Seq, TextoCanonico(p), p.Hash, p.Assinatura, AAnterior, ACabeca, AChave);
}

QJsonObject ObjetoPesagem(const TPesagem &p)
{
    return {
        { QStringLiteral("id"), p.Id },
        { QStringLiteral("seq"), p.Seq },
        { QStringLiteral("time"), TextoMomento(p.Momento) },
        { QStringLiteral("scale"), p.Balanca },
        { QStringLiteral("display"), p.Visor },
        { QStringLiteral("weight"), p.Peso.toDouble() },
        { QStringLiteral("unit"), TextoOuNulo(p.Unidade) },
        { QStringLiteral("grossNet"), TextoOuNulo(p.BrutoLiquido) },
        { QStringLiteral("tare"), NumeroOuNulo(p.Tara) },
        { QStringLiteral("format"), p.Formato },
        { QStringLiteral("source"), p.Origem },
        { QStringLiteral("client"), p.Cliente },
        { QStringLiteral("reference"), p.Referencia },
        { QStringLiteral("pass"),
            p.Passagem.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(p.Passagem) },
        { QStringLiteral("vehicle"), p.Veiculo },
        { QStringLiteral("product"), p.Produto },
        { QStringLiteral("operator"), p.Operador },
        { QStringLiteral("settingsCounter"), p.ContadorConfiguracao },
        { QStringLiteral("hash"), QString::fromLatin1(p.Hash) },
        { QStringLiteral("signature"),
            p.Assinatura.isEmpty() ? QJsonValue(QJsonValue::Null)
                                   : QJsonValue(QString::fromLatin1(p.Assinatura)) },
        { QStringLiteral("verified"), p.Conferencia == TConferencia::Confere },
        { QStringLiteral("reason"), TextoOuNulo(NomeConferencia(p.Conferencia)) },
    };
}

QByteArray CabecalhoCsv()
{
    return QByteArrayLiteral("id,seq,time,scale,display,weight,unit,grossNet,tare,format,source,"
                             "client,reference,settingsCounter,hash,verified,reason\r\n");
}

QByteArray LinhaCsv(const TPesagem &p)
{
    const QList<QByteArray> campos { CampoCsv(p.Id), QByteArray::number(p.Seq),
        CampoCsv(TextoMomento(p.Momento)), QByteArray::number(p.Balanca), CampoCsv(p.Visor),
        CampoCsv(p.Peso), CampoCsv(p.Unidade), CampoCsv(p.BrutoLiquido), CampoCsv(p.Tara),
        CampoCsv(p.Formato), CampoCsv(p.Origem), CampoCsv(p.Cliente), CampoCsv(p.Referencia),
        QByteArray::number(p.ContadorConfiguracao), p.Hash,
        p.Conferencia == TConferencia::Confere ? QByteArray("true") : QByteArray("false"),
        CampoCsv(NomeConferencia(p.Conferencia)) };
    return campos.join(',') + "\r\n";
}
