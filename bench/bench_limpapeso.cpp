// Stabiliser cost: LimpaPeso on the default reading and on a 500-byte reading of a scale,
// with the default weight pattern and the default logging (no kvlog.config: records are
// discarded).
#include "TPesoEstavel.h"
#include "UKvLog.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace
{

const QString DefaultPattern = QStringLiteral("\\d\\d\\d\\d\\d+");
const QString DefaultReading
    = QStringLiteral("000000000\r000000000\r000000000\r000000000\r000000000");

// A reading as a busy serial scale gives it: frames "ST,GS,+001250kg" cut to ",GS,+001250",
// newest first, joined, 500 characters.
QString LongReading()
{
    QString reading;
    while (reading.size() < 500)
        reading += QStringLiteral(",GS,+001250");
    reading.truncate(500);
    return reading;
}

void Run(benchmark::State &state, const QString &reading)
{
    TPesoEstavel peso(QStringLiteral("Bascula1"), true, DefaultPattern);
    for (auto _ : state) {
        peso.LimpaPeso(reading);
        benchmark::DoNotOptimize(peso.PesoEstavel());
    }
    state.SetBytesProcessed(state.iterations() * reading.size());
}

void BM_LimpaPesoDefaultReading(benchmark::State &state)
{
    Run(state, DefaultReading);
}

void BM_LimpaPeso500Bytes(benchmark::State &state)
{
    Run(state, LongReading());
}

BENCHMARK(BM_LimpaPesoDefaultReading);
BENCHMARK(BM_LimpaPeso500Bytes);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // An empty directory stands for the executable's: no kvlog.config, the default lines.
    QTemporaryDir directory;
    KvSetApplicationDir(directory.path());
    KvInitializeLogging();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
