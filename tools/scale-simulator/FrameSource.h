#pragma once

#include <QByteArray>
#include <QList>
#include <QRandomGenerator>
#include <optional>

// What the simulated scale sends: one frame per call, made of optional noise, the start
// string, the weight's digits and the stop string.
struct FrameSettings {
    QList<qint64> weights { 1000 }; // played in turn, each for `repeat` frames
    int repeat = 1;
    qint64 drift = 0; // added to the weight after every frame
    int width = 6; // digits, zero-padded
    int noise = 0; // non-digit bytes sent before each frame
    QByteArray start = "\x02";
    QByteArray stop = "\r";
};

class FrameSource
{
public:
    explicit FrameSource(FrameSettings settings);
    QByteArray Next();
    // The weight of the next frame, for a frame that another format writes.
    qint64 NextWeight();

private:
    QByteArray Noise();

    FrameSettings fSettings;
    qsizetype fIndex = 0;
    int fRepeated = 0;
    qint64 fDrift = 0;
    QRandomGenerator fRandom { 20260 };
};

// Decodes the escapes \r \n \t \\ and \xHH of a command-line text; none for any other
// backslash (an unknown letter, \x without two hex digits, a backslash at the end).
std::optional<QByteArray> DecodeEscapes(const QString &text);
