#include "TObjetoBalanca.h"

namespace
{

QJsonValue Origem(const TInstantaneoBalanca &i)
{
    if (!i.TemOrigem())
        return QJsonValue::Null;
    // A device is the source's port; a source reached by TCP has a host and a port number.
    if (!i.PorRede)
        return QJsonObject { { QStringLiteral("kind"), i.NomeTipo },
            { QStringLiteral("port"), i.Dispositivo } };
    return QJsonObject { { QStringLiteral("kind"), i.NomeTipo }, { QStringLiteral("host"), i.Host },
        { QStringLiteral("port"), i.PortaEthernet } };
}

QJsonValue Numero(const TPesoDecimal &APeso)
{
    return APeso.Texto().toDouble();
}

QJsonValue Faixa(const TLeituraBalanca &ALeitura)
{
    if (ALeitura.Faixa == TFaixa::Acima)
        return QStringLiteral("over");
    if (ALeitura.Faixa == TFaixa::Abaixo)
        return QStringLiteral("under");
    return ALeitura.NoZero ? QStringLiteral("at") : QStringLiteral("ok");
}

QJsonValue Viva(const std::optional<TLeituraBalanca> &ALeitura)
{
    if (!ALeitura)
        return QJsonValue::Null;
    return QJsonObject {
        { QStringLiteral("weight"), ALeitura->Peso ? Numero(*ALeitura->Peso) : QJsonValue::Null },
        { QStringLiteral("display"),
            ALeitura->Peso ? QJsonValue(ALeitura->Peso->Texto()) : QJsonValue::Null },
        { QStringLiteral("motion"), ALeitura->Movimento },
        { QStringLiteral("range"), Faixa(*ALeitura) },
        { QStringLiteral("ready"), !ALeitura->NaoPronta },
    };
}

QJsonValue Unidade(const std::optional<TLeituraBalanca> &ALeitura)
{
    if (!ALeitura || ALeitura->Unidade == TUnidade::Nenhuma)
        return QJsonValue::Null;
    return NomeUnidade(ALeitura->Unidade);
}

QJsonValue BrutoLiquido(const std::optional<TLeituraBalanca> &ALeitura)
{
    if (!ALeitura || ALeitura->BrutoLiquido == TBrutoLiquido::Nenhum)
        return QJsonValue::Null;
    return NomeBrutoLiquido(ALeitura->BrutoLiquido);
}

// The stable weight as a number: an integer for digit runs, the scale's decimal otherwise.
QJsonValue Peso(const TInstantaneoBalanca &i)
{
    if (!i.TemOrigem())
        return QJsonValue::Null;
    if (i.Formato.isEmpty())
        return i.PesoEstavel.toLongLong();
    return i.PesoEstavel.toDouble();
}

QJsonValue Instante(const QDateTime &AInstante)
{
    return AInstante.isValid() ? QJsonValue(AInstante.toString(Qt::ISODateWithMs))
                               : QJsonValue::Null;
}

} // namespace

QJsonObject ObjetoBalanca(const TInstantaneoBalanca &i)
{
    return QJsonObject {
        { QStringLiteral("scale"), i.Balanca },
        { QStringLiteral("configured"), i.TemOrigem() },
        { QStringLiteral("weight"), Peso(i) },
        { QStringLiteral("display"), i.TemOrigem() ? QJsonValue(i.PesoEstavel) : QJsonValue::Null },
        { QStringLiteral("format"),
            i.Formato.isEmpty() ? QJsonValue::Null : QJsonValue(i.Formato) },
        { QStringLiteral("unit"), Unidade(i.LeituraEstavel) },
        { QStringLiteral("grossNet"), BrutoLiquido(i.LeituraEstavel) },
        { QStringLiteral("tare"),
            i.LeituraEstavel && i.LeituraEstavel->Tara ? Numero(*i.LeituraEstavel->Tara)
                                                       : QJsonValue::Null },
        { QStringLiteral("live"), Viva(i.LeituraViva) },
        { QStringLiteral("passedZero"), i.PassouZero },
        { QStringLiteral("usesPassThroughZero"), i.UtilizaPassaZero },
        { QStringLiteral("reply"), QString::fromLatin1(RespostaPeso(i)) },
        { QStringLiteral("state"), NomeEstado(i.Estado) },
        { QStringLiteral("source"), Origem(i) },
        { QStringLiteral("stableAt"), Instante(i.EstavelEm) },
        { QStringLiteral("changedAt"), Instante(i.AlteradoEm) },
        { QStringLiteral("seq"), QJsonValue(qint64(i.Sequencia)) },
    };
}

QJsonObject ObjetoLeitura(const TLeituraBalanca &ALeitura)
{
    QJsonObject objeto = Viva(ALeitura).toObject();
    objeto.insert(QStringLiteral("unit"), Unidade(ALeitura));
    objeto.insert(QStringLiteral("grossNet"), BrutoLiquido(ALeitura));
    objeto.insert(
        QStringLiteral("tare"), ALeitura.Tara ? Numero(*ALeitura.Tara) : QJsonValue::Null);
    return objeto;
}
