#include "ScaleFormats.h"

std::optional<ScaleFormat> ScaleFormatFromName(const QString &name)
{
    if (name == u"toledo")
        return ScaleFormat::Toledo;
    if (name == u"sics")
        return ScaleFormat::Sics;
    if (name == u"sma")
        return ScaleFormat::Sma;
    if (name == u"nci")
        return ScaleFormat::Nci;
    if (name == u"ascii")
        return ScaleFormat::Ascii;
    return std::nullopt;
}

bool AnswersOnlyWhenAsked(ScaleFormat format)
{
    return format == ScaleFormat::Sics || format == ScaleFormat::Sma || format == ScaleFormat::Nci;
}

SimulatedScale::SimulatedScale(FormatSettings settings)
    : fSettings(std::move(settings))
    , fTare(fSettings.tare)
{
}

void SimulatedScale::Load(qint64 weight)
{
    fMotion = fLoaded && weight != fLoad;
    fLoad = weight;
    fLoaded = true;
}

SimulatedScale::Range SimulatedScale::CurrentRange() const
{
    if (Gross() > fSettings.capacity)
        return Range::Over;
    if (Gross() < -fSettings.capacity)
        return Range::Under;
    return Range::Ok;
}

// The value with its sign and decimal point, no padding: "-12.50", "1250".
QByteArray SimulatedScale::Number(qint64 value) const
{
    QByteArray digits = QByteArray::number(qAbs(value));
    if (fSettings.decimals > 0) {
        digits = digits.rightJustified(fSettings.decimals + 1, '0');
        digits.insert(digits.size() - fSettings.decimals, '.');
    }
    return value < 0 ? '-' + digits : digits;
}

QByteArray SimulatedScale::WeightFrame() const
{
    switch (fSettings.format) {
    case ScaleFormat::Toledo:
        return ToledoFrame();
    case ScaleFormat::Sics:
        return SicsFrame();
    case ScaleFormat::Sma:
        return SmaFrame();
    case ScaleFormat::Nci:
        return NciFrame();
    case ScaleFormat::Ascii:
        return AsciiFrame();
    case ScaleFormat::Digits:
        break;
    }
    return {};
}

// STX, status words A, B and C, six weight digits, six tare digits, CR, [checksum]. Word A:
// bit 5 set, increment x1, the point code (2 + decimals); word B: net, negative, out of range,
// motion, kg; word C: bit 5 set and the other units (1 g, 2 t, 3 oz).
QByteArray SimulatedScale::ToledoFrame() const
{
    const QByteArray &unit = fSettings.unit;
    const char a = char(0x28 | (fSettings.decimals + 2));
    const char b = char(0x20 | (fTare != 0 ? 0x01 : 0) | (Shown() < 0 ? 0x02 : 0)
        | (CurrentRange() != Range::Ok ? 0x04 : 0) | (fMotion ? 0x08 : 0)
        | (unit == "kg" ? 0x10 : 0));
    const char c = char(0x20 | (unit == "g" ? 1 : unit == "t" ? 2 : unit == "oz" ? 3 : 0));
    const auto six = [](qint64 value) {
        return QByteArray::number(qMin(qAbs(value), qint64(999999))).rightJustified(6, '0');
    };
    QByteArray frame = QByteArray(1, '\x02') + a + b + c + six(Shown()) + six(fTare) + '\r';
    if (fSettings.checksum) {
        unsigned sum = 0;
        for (const char byte : frame)
            sum += uchar(byte) & 0x7F;
        frame += char((0x80 - (sum & 0x7F)) & 0x7F);
    }
    return frame;
}

QByteArray SimulatedScale::SicsFrame() const
{
    if (CurrentRange() == Range::Over)
        return "S +\r\n";
    if (CurrentRange() == Range::Under)
        return "S -\r\n";
    return QByteArray(fMotion ? "S D " : "S S ") + Number(Shown()).rightJustified(10, ' ') + ' '
        + fSettings.unit + "\r\n";
}

QByteArray SimulatedScale::SmaFrame() const
{
    const Range range = CurrentRange();
    const char status = range == Range::Over ? 'O'
        : range == Range::Under              ? 'U'
        : Gross() == 0                       ? 'Z'
                                             : ' ';
    return QByteArray("\n") + status + '1' + (fTare != 0 ? 'N' : 'G') + (fMotion ? 'M' : ' ') + ' '
        + Number(Shown()).rightJustified(10, ' ') + fSettings.unit.leftJustified(3, ' ') + '\r';
}

// Byte 1: motion, at zero; byte 2: under, over, and a third byte follows; byte 3: net.
QByteArray SimulatedScale::NciStatus() const
{
    QByteArray status;
    status += char(0x30 | (fMotion ? 0x01 : 0) | (Gross() == 0 ? 0x02 : 0));
    status += char(0x70 | (CurrentRange() == Range::Under ? 0x01 : 0)
        | (CurrentRange() == Range::Over ? 0x02 : 0));
    status += char(0x30 | (fTare != 0 ? 0x04 : 0));
    return status;
}

QByteArray SimulatedScale::NciFrame() const
{
    const QByteArray weight = CurrentRange() == Range::Over ? QByteArray(7, '^')
        : CurrentRange() == Range::Under                    ? QByteArray(7, '_')
                                         : Number(Shown()).rightJustified(7, ' ');
    return "\n" + weight + fSettings.unit + "\r\n" + NciStatus() + "\r\x03";
}

QByteArray SimulatedScale::AsciiFrame() const
{
    const Range range = CurrentRange();
    const QByteArray stability = range == Range::Over ? "OL"
        : range == Range::Under                       ? "UL"
        : fMotion                                     ? "US"
                                                      : "ST";
    const qint64 shown = Shown();
    QByteArray number = Number(qAbs(shown)).rightJustified(6 + (fSettings.decimals > 0), '0');
    return stability + (fTare != 0 ? ",NT," : ",GS,") + (shown < 0 ? '-' : '+') + number
        + fSettings.unit + "\r\n";
}

// Commands end with CR, LF or both (SMA's also begin with LF); each whole command is answered
// as the format says.
QByteArray SimulatedScale::Receive(const QByteArray &bytes)
{
    fInput += bytes;
    QByteArray answers;
    for (;;) {
        const qsizetype cr = fInput.indexOf('\r');
        const qsizetype lf = fInput.indexOf('\n');
        const qsizetype end = cr < 0 ? lf : lf < 0 ? cr : qMin(cr, lf);
        if (end < 0)
            break;
        const QByteArray command = fInput.first(end).trimmed();
        fInput.remove(0, end + 1);
        if (!command.isEmpty())
            answers += Command(command);
    }
    // A host that never ends its commands cannot make the scale hold more than a line.
    if (fInput.size() > 256)
        fInput.clear();
    return answers;
}

QByteArray SimulatedScale::Command(const QByteArray &command)
{
    switch (fSettings.format) {
    case ScaleFormat::Sics:
        return SicsCommand(command);
    case ScaleFormat::Sma:
        return SmaCommand(command);
    case ScaleFormat::Nci:
        return NciCommand(command);
    case ScaleFormat::Toledo:
        // Zero, tare and clear the tare, without a reply.
        if (command == "Z")
            fZero = fLoad;
        else if (command == "T")
            fTare = Gross();
        else if (command == "C")
            fTare = 0;
        return {};
    case ScaleFormat::Ascii:
    case ScaleFormat::Digits:
        break;
    }
    return {};
}

QByteArray SimulatedScale::SicsCommand(const QByteArray &command)
{
    if (command == "SI" || command == "S")
        return SicsFrame();
    if (command == "Z") {
        if (fMotion)
            return "Z I\r\n";
        fZero = fLoad;
        return "Z A\r\n";
    }
    if (command == "T") {
        if (fMotion)
            return "T I\r\n";
        fTare = Gross();
        return "T S " + Number(fTare).rightJustified(10, ' ') + ' ' + fSettings.unit + "\r\n";
    }
    if (command == "TAC") {
        fTare = 0;
        return "TAC A\r\n";
    }
    return "ES\r\n";
}

QByteArray SimulatedScale::SmaCommand(const QByteArray &command)
{
    if (command == "W") {
        return SmaFrame();
    } else if (command == "Z") {
        fZero = fLoad;
        return SmaFrame();
    } else if (command == "T") {
        fTare = Gross();
        return SmaFrame();
    } else if (command == "C") {
        fTare = 0;
        return SmaFrame();
    }
    return "\n?\r";
}

QByteArray SimulatedScale::NciCommand(const QByteArray &command)
{
    if (command == "W")
        return NciFrame();
    if (command == "Z") {
        if (!fMotion)
            fZero = fLoad;
        return "\n" + NciStatus() + "\r\x03";
    }
    if (command == "S")
        return "\n" + NciStatus() + "\r\x03";
    return "\n?\r\x03";
}
