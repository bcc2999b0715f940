#pragma once

#include "TFormatoBalanca.h"

#include <QByteArray>
#include <QList>
#include <optional>

// What the frames of one reading cycle say, for a scale whose format carries its own
// stability: the newest frame that decoded (the live reading, whatever its state) and, when
// that frame is marked stable, in range and ready with a weight, the stable step it makes.
// Older frames of the cycle count only as skipped when they do not decode.
struct TCicloFormato {
    std::optional<TLeituraBalanca> Viva;
    std::optional<TLeituraBalanca> Estavel;
    qsizetype Descartados = 0;
};

TCicloFormato AvaliaCiclo(const TFormatoBalanca &AFormato, const QList<QByteArray> &AQuadros);

// Whether a reading can be a stable step: a weight, no motion, in range, ready.
bool LeituraEstavel(const TLeituraBalanca &ALeitura);

// The gross weight of a reading (the net weight plus the tare where the frame gives both), as a
// plain number in the scale's own units.
double PesoBruto(const TLeituraBalanca &ALeitura);
