#include "TFormatoBalanca.h"

#include "TFormatoAscii.h"
#include "TFormatoNci.h"
#include "TFormatoSics.h"
#include "TFormatoSma.h"
#include "TFormatoToledo.h"

QStringList NomesFormatosBalanca()
{
    return { QString(), QStringLiteral("toledo"), QStringLiteral("sics"), QStringLiteral("sma"),
        QStringLiteral("nci"), QStringLiteral("ascii") };
}

std::unique_ptr<TFormatoBalanca> CriaFormatoBalanca(const QString &nome)
{
    if (nome == u"toledo")
        return std::make_unique<TFormatoToledo>();
    if (nome == u"sics")
        return std::make_unique<TFormatoSics>();
    if (nome == u"sma")
        return std::make_unique<TFormatoSma>();
    if (nome == u"nci")
        return std::make_unique<TFormatoNci>();
    if (nome == u"ascii")
        return std::make_unique<TFormatoAscii>();
    return nullptr;
}
