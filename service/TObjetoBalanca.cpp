#include "TObjetoBalanca.h"

namespace
{

QJsonValue Origem(const TInstantaneoBalanca &i)
{
    if (i.Tipo == u'S')
        return QJsonObject { { QStringLiteral("kind"), QStringLiteral("serial") },
            { QStringLiteral("port"), i.Porta } };
    if (i.Tipo == u'E')
        return QJsonObject { { QStringLiteral("kind"), QStringLiteral("ethernet") },
            { QStringLiteral("host"), i.Host }, { QStringLiteral("port"), i.PortaEthernet } };
    return QJsonValue::Null;
}

} // namespace

QJsonObject ObjetoBalanca(const TInstantaneoBalanca &i)
{
    return QJsonObject {
        { QStringLiteral("scale"), i.Balanca },
        { QStringLiteral("configured"), i.TemOrigem() },
        { QStringLiteral("weight"),
            i.TemOrigem() ? QJsonValue(i.PesoEstavel.toLongLong()) : QJsonValue::Null },
        { QStringLiteral("passedZero"), i.PassouZero },
        { QStringLiteral("usesPassThroughZero"), i.UtilizaPassaZero },
        { QStringLiteral("reply"), QString::fromLatin1(RespostaPeso(i)) },
        { QStringLiteral("state"), NomeEstado(i.Estado) },
        { QStringLiteral("source"), Origem(i) },
        { QStringLiteral("stableAt"),
            i.EstavelEm.isValid() ? QJsonValue(i.EstavelEm.toString(Qt::ISODateWithMs))
                                  : QJsonValue::Null },
        { QStringLiteral("seq"), QJsonValue(qint64(i.Sequencia)) },
    };
}
