#include "TRegraRegistro.h"

std::optional<TMotivoRecusa> MotivoRecusa(const TEstadoPesagem &e)
{
    if (e.Estado != TEstadoBalanca::Lendo && e.Estado != TEstadoBalanca::Silencioso)
        return TMotivoRecusa::LigacaoCaida;
    // A silent scale's last stable weight is old: nothing tells what lies on it now.
    if (e.Estado == TEstadoBalanca::Silencioso || !e.TemPesoEstavel || e.Peso.isEmpty())
        return TMotivoRecusa::SemPesoEstavel;
    if (e.Faixa != TFaixaPeso::Dentro)
        return TMotivoRecusa::ForaDeFaixa;
    if (e.EmMovimento)
        return TMotivoRecusa::Movimento;
    if (e.UtilizaPassaZero && !e.PassouZero)
        return TMotivoRecusa::SemRetornoZero;
    return std::nullopt;
}

QString CodigoRecusa(TMotivoRecusa AMotivo)
{
    switch (AMotivo) {
    case TMotivoRecusa::LigacaoCaida:
        return QStringLiteral("link-down");
    case TMotivoRecusa::SemPesoEstavel:
        return QStringLiteral("no-stable-weight");
    case TMotivoRecusa::ForaDeFaixa:
        return QStringLiteral("out-of-range");
    case TMotivoRecusa::Movimento:
        return QStringLiteral("motion");
    case TMotivoRecusa::SemRetornoZero:
        return QStringLiteral("no-zero-return");
    }
    return QString();
}

QString TextoRecusa(TMotivoRecusa AMotivo)
{
    switch (AMotivo) {
    case TMotivoRecusa::LigacaoCaida:
        return QStringLiteral("the scale is not being read");
    case TMotivoRecusa::SemPesoEstavel:
        return QStringLiteral("the scale has no stable weight now");
    case TMotivoRecusa::ForaDeFaixa:
        return QStringLiteral("the weight is out of the scale's range");
    case TMotivoRecusa::Movimento:
        return QStringLiteral("the scale is in motion");
    case TMotivoRecusa::SemRetornoZero:
        return QStringLiteral("the scale has not returned to zero since its previous registration");
    }
    return QString();
}
