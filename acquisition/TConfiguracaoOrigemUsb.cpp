#include "TConfiguracaoOrigemUsb.h"

#include "Errors.h"

#include <QRegularExpression>

TConfiguracaoOrigemUsb::TConfiguracaoOrigemUsb(
    QString ADispositivo, QString ARaizSys, QString ARaizDev)
    : FDispositivo(std::move(ADispositivo))
    , FRaizSys(std::move(ARaizSys))
    , FRaizDev(std::move(ARaizDev))
{
}

QString TConfiguracaoOrigemUsb::Caminho() const
{
    static const QRegularExpression ids(
        QStringLiteral("^([0-9A-Fa-f]{4}):([0-9A-Fa-f]{4})$"));
    const QString texto = FDispositivo.trimmed();
    const QRegularExpressionMatch m = ids.match(texto);
    if (!m.hasMatch())
        return texto;
    const std::optional<QString> nome = FindHidrawDevice(FRaizSys,
        quint16(m.captured(1).toUInt(nullptr, 16)), quint16(m.captured(2).toUInt(nullptr, 16)));
    if (!nome)
        throw EInOutError(QStringLiteral("No hidraw device has the ids ") + texto);
    return FRaizDev + QLatin1Char('/') + *nome;
}

void TConfiguracaoOrigemUsb::Open()
{
    FDevice.Open(Caminho());
}

TIdentificacaoOrigem TConfiguracaoOrigemUsb::Identificacao() const
{
    return { u'U', FDispositivo, {}, 0 };
}
