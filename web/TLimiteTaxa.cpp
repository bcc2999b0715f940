#include "TLimiteTaxa.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{

// From this many clients on, those whose bucket is full again are forgotten: a full bucket is
// what a new client gets anyway, so the table stays small under many addresses. The next sweep
// waits until the table has doubled, so that sweeping costs little per call.
constexpr qsizetype ClientesLembrados = 1024;

} // namespace

TLimiteTaxa::TLimiteTaxa(double APorSegundo, int ARajada)
    : FPorSegundo(APorSegundo)
    , FRajada(std::max(1, ARajada))
    , FProximaLimpeza(ClientesLembrados)
{
}

double TLimiteTaxa::Fichas(const TBalde &ABalde, qint64 AAgoraMs) const
{
    const double passados = static_cast<double>(std::max<qint64>(0, AAgoraMs - ABalde.Em));
    return std::min(FRajada, ABalde.Fichas + passados * FPorSegundo / 1000.0);
}

void TLimiteTaxa::EsqueceCheios(qint64 AAgoraMs)
{
    if (FBaldes.size() < FProximaLimpeza)
        return;
    FBaldes.removeIf([this, AAgoraMs](const QHash<QString, TBalde>::iterator &AItem) {
        return Fichas(AItem.value(), AAgoraMs) >= FRajada;
    });
    FProximaLimpeza = std::max(ClientesLembrados, 2 * FBaldes.size());
}

int TLimiteTaxa::Toma(const QString &ACliente, qint64 AAgoraMs)
{
    EsqueceCheios(AAgoraMs);
    const auto item = FBaldes.constFind(ACliente);
    TBalde balde { item == FBaldes.cend() ? FRajada : Fichas(*item, AAgoraMs), AAgoraMs };
    if (balde.Fichas < 1.0) {
        if (FPorSegundo <= 0)
            return std::numeric_limits<int>::max();
        return std::max(1, static_cast<int>(std::ceil((1.0 - balde.Fichas) / FPorSegundo)));
    }
    balde.Fichas -= 1.0;
    FBaldes.insert(ACliente, balde);
    return 0;
}
