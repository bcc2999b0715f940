#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

// The digit-runs settings that pick a scale's weight out of frames of bare numbers. The reader
// joins a cycle's packets without separators and takes every run of digits that ExpRegular
// matches, so the start and stop strings stay empty: cutting the frames would glue the weights
// of neighbouring frames into one run. The weight is chosen by the pattern alone.
struct TPropostaNumeros {
    QString ExpRegular;
    int PosicaoInicial = 1;
    int TamanhoString = 0;
    QString StartString;
    QString StopString;
    // The weight of the newest frame, as the stabiliser would read it.
    qint64 Peso = 0;
    // Frames looked at, and those whose weight the settings pick.
    qsizetype Quadros = 0;
    qsizetype Lidos = 0;
};

// The default pattern of the settings file.
inline const QString ExpRegularPadrao = QStringLiteral("\\d\\d\\d\\d\\d+");

// Looks at frames of text (the line ends cut off) and proposes the settings, or nothing when the
// frames are not text with one clear weight in each: bytes outside printable ASCII (other than
// STX, ETX and tab), fewer than AMinimo frames, or two runs of digits that no pattern can tell
// apart. The default pattern is kept when it already picks exactly the weight.
std::optional<TPropostaNumeros> PropoeNumeros(const QList<QByteArray> &AQuadros, qsizetype AMinimo);
