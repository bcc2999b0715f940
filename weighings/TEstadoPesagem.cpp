#include "TEstadoPesagem.h"

namespace
{

QString Origem(const TInstantaneoBalanca &i)
{
    if (i.Tipo == u'S')
        return QStringLiteral("serial:") + i.Porta;
    if (i.Tipo == u'E')
        return QStringLiteral("ethernet:%1:%2").arg(i.Host).arg(i.PortaEthernet);
    return QString();
}

} // namespace

TEstadoPesagem EstadoPesagem(const TInstantaneoBalanca &i)
{
    TEstadoPesagem e;
    e.Balanca = i.Balanca;
    e.Estado = i.Estado;
    e.TemPesoEstavel = i.EstavelEm.isValid();
    e.Visor = i.PesoEstavel;
    e.Peso = i.PesoEstavel.trimmed();
    e.Formato = FormatoDigitos;
    e.Origem = Origem(i);
    e.UtilizaPassaZero = i.UtilizaPassaZero;
    e.PassouZero = i.PassouZero;
    return e;
}
