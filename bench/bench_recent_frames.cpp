// The record of a scale's newest frames: what recording one frame costs the reading path (a
// frame at 115200 baud comes every 0.87 ms or more), and what one read of a full record costs
// (the frame view reads it a few times a second while open, the web face once per request).
#include "TQuadrosRecentes.h"

#include <QByteArray>
#include <benchmark/benchmark.h>

namespace
{

const TRegraDigitos Regra { QStringLiteral("\\d\\d\\d\\d\\d+"), 1, 0, {}, {} };

std::shared_ptr<const TFormatoBalanca> Formato(const QString &nome)
{
    return std::shared_ptr<const TFormatoBalanca>(CriaFormatoBalanca(nome));
}

QByteArray Quadro(const QString &nome)
{
    if (nome == u"ascii")
        return QByteArrayLiteral("ST,GS,+0012.50kg");
    if (nome == u"toledo")
        return QByteArrayLiteral("\002200001250000000\r");
    return QByteArrayLiteral("001250\r001250\r001250\r001250\r");
}

// A frame as the reader hands it over: a copy of a frame it keeps for its own cycle.
void Registra(benchmark::State &state, const QString &nome)
{
    TQuadrosRecentes registro(Formato(nome), Regra);
    const QByteArray quadro = Quadro(nome);
    for (auto _ : state)
        registro.Registra(quadro);
    state.SetItemsProcessed(state.iterations());
}

void LeRegistroCheio(benchmark::State &state, const QString &nome)
{
    TQuadrosRecentes registro(Formato(nome), Regra);
    for (int i = 0; i < TQuadrosRecentes::Capacidade; ++i)
        registro.Registra(Quadro(nome));
    for (auto _ : state)
        benchmark::DoNotOptimize(registro.Quadros());
    state.SetItemsProcessed(state.iterations());
}

} // namespace

BENCHMARK_CAPTURE(Registra, ascii, QStringLiteral("ascii"));
BENCHMARK_CAPTURE(Registra, toledo, QStringLiteral("toledo"));
BENCHMARK_CAPTURE(Registra, digits, QString());
BENCHMARK_CAPTURE(LeRegistroCheio, ascii, QStringLiteral("ascii"));
BENCHMARK_CAPTURE(LeRegistroCheio, toledo, QStringLiteral("toledo"));
BENCHMARK_CAPTURE(LeRegistroCheio, digits, QString());
BENCHMARK_MAIN();
