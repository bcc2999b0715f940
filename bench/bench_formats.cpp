// Scale format cost: a stream of 1000 frames of each format cut from 64-byte chunks (as a fast
// serial link hands them over) and decoded. Frames per second are the items per second.
#include "TFormatoBalanca.h"

#include <QByteArray>
#include <benchmark/benchmark.h>

namespace
{

constexpr int FramesPerStream = 1000;

// Toledo frames with a checksum, the other formats as their manuals show them.
QByteArray Frame(const QString &format, int i)
{
    const QByteArray digits = QByteArray::number(1000 + i % 9000);
    if (format == u"toledo") {
        QByteArray frame = "\x02,0 00" + digits.rightJustified(4, '0') + "000100\r";
        unsigned sum = 0;
        for (const char c : frame)
            sum += uchar(c) & 0x7F;
        return frame + char((0x80 - (sum & 0x7F)) & 0x7F);
    }
    const QByteArray decimal = digits.first(2) + '.' + digits.sliced(2);
    if (format == u"sics")
        return "S S " + decimal.rightJustified(10, ' ') + " kg\r\n";
    if (format == u"sma")
        return "\n 1G  " + decimal.rightJustified(10, ' ') + "kg \r";
    if (format == u"nci")
        return "\n" + decimal.rightJustified(7, ' ') + "kg\r\n0p0\r\x03";
    return "ST,GS,+" + decimal.rightJustified(7, '0') + "kg\r\n";
}

void Decode(benchmark::State &state, const QString &format)
{
    const std::unique_ptr<TFormatoBalanca> formato = CriaFormatoBalanca(format);
    QByteArray stream;
    for (int i = 0; i < FramesPerStream; ++i)
        stream += Frame(format, i);
    const std::unique_ptr<TCortadorQuadros> cortador = formato->NovoCortador();
    int readings = 0;
    for (auto _ : state) {
        for (qsizetype pos = 0; pos < stream.size(); pos += 64) {
            for (const QByteArray &quadro : cortador->Adiciona(
                     QByteArrayView(stream).sliced(pos, qMin<qsizetype>(64, stream.size() - pos))))
                readings += formato->Decodifica(quadro).Leitura.has_value();
        }
    }
    // Each stream's last Toledo frame waits for the next one's STX, so count what was read.
    state.SetItemsProcessed(readings);
    state.SetBytesProcessed(state.iterations() * stream.size());
    state.counters["readings/stream"] = double(readings) / double(state.iterations());
}

} // namespace

BENCHMARK_CAPTURE(Decode, toledo, QStringLiteral("toledo"));
BENCHMARK_CAPTURE(Decode, sics, QStringLiteral("sics"));
BENCHMARK_CAPTURE(Decode, sma, QStringLiteral("sma"));
BENCHMARK_CAPTURE(Decode, nci, QStringLiteral("nci"));
BENCHMARK_CAPTURE(Decode, ascii, QStringLiteral("ascii"));

BENCHMARK_MAIN();
