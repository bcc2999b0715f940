#include "TRegraRegistro.h"

namespace
{

// The states of a scale whose reader runs and reads.
bool Lida(TEstadoBalanca AEstado)
{
    return AEstado == TEstadoBalanca::Lendo || AEstado == TEstadoBalanca::EmMovimento
        || AEstado == TEstadoBalanca::Ilegivel || AEstado == TEstadoBalanca::Silencioso;
}

} // namespace

// Only the stable step of the scale's newest reading is registered: the stable weight stays
// that of the last step however old it is, so a scale whose newest reading made none (silent,
// unreadable, moving) has nothing to register now.
std::optional<TMotivoRecusa> MotivoRecusa(const TEstadoPesagem &e)
{
    if (!Lida(e.Estado))
        return TMotivoRecusa::LigacaoCaida;
    if (e.Estado == TEstadoBalanca::Silencioso || e.Estado == TEstadoBalanca::Ilegivel
        || !e.TemPesoEstavel || e.Peso.isEmpty())
        return TMotivoRecusa::SemPesoEstavel;
    if (e.Faixa != TFaixaPeso::Dentro)
        return TMotivoRecusa::ForaDeFaixa;
    if (e.EmMovimento || e.Estado == TEstadoBalanca::EmMovimento)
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
