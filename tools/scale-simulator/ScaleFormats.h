#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// The data formats of scale indicators that the simulator speaks, written here from the
// indicator manuals on their own (the server's decoders are not used, so the tests compare two
// independent readings of the same manuals).
enum class ScaleFormat { Digits, Toledo, Sics, Sma, Nci, Ascii };

std::optional<ScaleFormat> ScaleFormatFromName(const QString &name);
// Formats whose scale speaks only when asked.
bool AnswersOnlyWhenAsked(ScaleFormat format);

struct FormatSettings {
    ScaleFormat format = ScaleFormat::Digits;
    int decimals = 0; // digits after the point of every weight
    QByteArray unit = "kg"; // kg, g, lb, oz or t
    qint64 capacity = 999999; // a gross weight above it is over range, below its opposite under
    qint64 tare = 0; // a tare at the start: the scale shows net weights
    bool checksum = false; // Toledo: a checksum after the CR
};

// The scale behind the frames: the load on it (in display units, the decimals apart), its zero
// and its tare, changed by the zero and tare commands.
class SimulatedScale
{
public:
    explicit SimulatedScale(FormatSettings settings);

    // A new load; it is in motion when it differs from the previous one.
    void Load(qint64 weight);
    // The frame that shows the current state.
    QByteArray WeightFrame() const;
    // Takes the bytes the host sent and returns what the scale answers (often nothing).
    QByteArray Receive(const QByteArray &bytes);

private:
    enum class Range { Ok, Over, Under };

    qint64 Gross() const { return fLoad - fZero; }
    qint64 Shown() const { return Gross() - fTare; }
    Range CurrentRange() const;
    QByteArray Number(qint64 value) const;
    QByteArray ToledoFrame() const;
    QByteArray SicsFrame() const;
    QByteArray SmaFrame() const;
    QByteArray NciStatus() const;
    QByteArray NciFrame() const;
    QByteArray AsciiFrame() const;
    QByteArray Command(const QByteArray &command);
    QByteArray SicsCommand(const QByteArray &command);
    QByteArray SmaCommand(const QByteArray &command);
    QByteArray NciCommand(const QByteArray &command);

    FormatSettings fSettings;
    qint64 fLoad = 0;
    bool fMotion = false;
    bool fLoaded = false;
    qint64 fZero = 0;
    qint64 fTare = 0;
    QByteArray fInput;
};
