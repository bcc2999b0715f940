// Feeds readings to the stabiliser: the whole input as a reading with the default weight
// pattern, then the input's first line as the weight pattern and the rest as the reading.
#include "FuzzCheck.h"
#include "TPesoEstavel.h"

#include "Errors.h"

#include <QRegularExpression>
#include <cstddef>
#include <cstdint>

namespace
{

const QString DefaultPattern = QStringLiteral("\\d\\d\\d\\d\\d+");

// A stable weight is "0" or decimal digits without leading zeros that fit a signed 32-bit int.
bool IsStableWeightText(const QString &weight)
{
    static const QRegularExpression form(QStringLiteral("\\A(0|[1-9][0-9]*)\\z"));
    bool ok = false;
    weight.toInt(&ok);
    return ok && form.match(weight).hasMatch();
}

// With the default pattern and tolerance 0 the kept values are the runs of five or more
// digits, and a stable weight must be the value of four of them in a row: one that agreed.
bool AgreedInReading(const QString &weight, const QString &reading)
{
    static const QRegularExpression split(QStringLiteral("\\D+"));
    const double value = weight.toDouble();
    int inRow = 0;
    for (const QString &piece : reading.split(split)) {
        if (piece.size() < 5)
            continue;
        bool ok = false;
        inRow = (piece.toDouble(&ok) == value && ok) ? inRow + 1 : 0;
        if (inRow == 4)
            return true;
    }
    return false;
}

void RunDefaultPattern(const QString &reading)
{
    TPesoEstavel peso(QStringLiteral("Bascula1"), true, DefaultPattern);
    int notifications = 0;
    peso.SetOnNovoPeso([&notifications](TPesoEstavel *) { ++notifications; });
    peso.LimpaPeso(reading);
    // One reading sets the stable weight at most once, and the flag is only ever set.
    FuzzCheck(notifications <= 1, "more than one stable step in one reading");
    FuzzCheck(IsStableWeightText(peso.PesoEstavel()), "bad stable weight", peso.PesoEstavel());
    FuzzCheck(peso.PassouZero(), "pass-through-zero flag cleared by a reading");
    FuzzCheck(notifications == 0 || AgreedInReading(peso.PesoEstavel(), reading),
        "stable weight that did not agree", peso.PesoEstavel());
}

void RunOwnPattern(const QString &pattern, const QString &reading)
{
    TPesoEstavel peso(QStringLiteral("Bascula2"), true, pattern);
    // The window and tolerance vary with the pattern's length, so the fuzzer reaches them too.
    peso.SetPosicaoInicial(int(pattern.size() % 7) - 1);
    peso.SetTamanhoString(int(pattern.size() % 5));
    peso.SetTolerancia(double(pattern.size() % 3) - 1.0);
    peso.SetPassouZero(false);
    try {
        peso.LimpaPeso(reading);
        peso.LimpaPeso(reading);
    } catch (const KvError &) {
        // Only an invalid weight pattern is reported to the caller as an error; an empty one
        // matches nothing and is no error.
        FuzzCheck(!pattern.isEmpty() && !QRegularExpression(pattern).isValid(),
            "error for a valid pattern", pattern);
        return;
    }
    FuzzCheck(IsStableWeightText(peso.PesoEstavel()), "bad stable weight", peso.PesoEstavel());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Each byte is one character of the reading, as the serial path hands them over.
    const QString input
        = QString::fromLatin1(reinterpret_cast<const char *>(data), qsizetype(size));
    RunDefaultPattern(input);

    const qsizetype newline = input.indexOf(QLatin1Char('\n'));
    if (newline >= 0)
        RunOwnPattern(input.left(newline), input.mid(newline + 1));
    return 0;
}
