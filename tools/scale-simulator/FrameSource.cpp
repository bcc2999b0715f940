#include "FrameSource.h"

#include <cctype>

FrameSource::FrameSource(FrameSettings settings)
    : fSettings(std::move(settings))
{
    if (fSettings.weights.isEmpty())
        fSettings.weights.append(0);
    fSettings.repeat = qMax(fSettings.repeat, 1);
}

qint64 FrameSource::NextWeight()
{
    const qint64 weight = fSettings.weights.at(fIndex) + fDrift;
    fDrift += fSettings.drift;
    if (++fRepeated >= fSettings.repeat) {
        fRepeated = 0;
        fIndex = (fIndex + 1) % fSettings.weights.size();
    }
    return weight;
}

QByteArray FrameSource::Next()
{
    const qint64 weight = NextWeight();
    QByteArray digits = QByteArray::number(qAbs(weight)).rightJustified(fSettings.width, '0');
    if (weight < 0)
        digits.prepend('-');
    return Noise() + fSettings.start + digits + fSettings.stop;
}

// Letters only, none of which appears in the start string, so noise never opens a frame.
QByteArray FrameSource::Noise()
{
    static const QByteArray alphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ#*";
    QByteArray noise;
    while (noise.size() < fSettings.noise) {
        const char c = alphabet.at(fRandom.bounded(int(alphabet.size())));
        if (!fSettings.start.contains(c) && !fSettings.stop.contains(c))
            noise.append(c);
    }
    return noise;
}

std::optional<QByteArray> DecodeEscapes(const QString &text)
{
    const QByteArray in = text.toLatin1();
    QByteArray out;
    for (qsizetype i = 0; i < in.size(); ++i) {
        if (in.at(i) != '\\') {
            out.append(in.at(i));
            continue;
        }
        if (++i == in.size())
            return std::nullopt;
        const char code = in.at(i);
        if (code == 'r')
            out.append('\r');
        else if (code == 'n')
            out.append('\n');
        else if (code == 't')
            out.append('\t');
        else if (code == '\\')
            out.append('\\');
        else if (code == 'x') {
            bool ok = false;
            const int value = in.mid(i + 1, 2).toInt(&ok, 16);
            if (!ok || i + 2 >= in.size() || !std::isxdigit(uchar(in.at(i + 1)))
                || !std::isxdigit(uchar(in.at(i + 2))))
                return std::nullopt;
            out.append(char(value));
            i += 2;
        } else {
            return std::nullopt;
        }
    }
    return out;
}
