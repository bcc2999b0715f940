#pragma once

#include "TFormatoBalanca.h"

// The comma-separated output of many indicators: "ST,GS,+0012.50kg" and its variants
// ("US,NT,-  1.568,lb", "01ST,GS,    0.0,kg"): stability (ST stable, US unstable, OL over,
// UL under), gross or net (GS, NT; TR is a tare display), the signed weight with its point, and
// the unit, glued to the weight or after a comma. Lines end with CR, LF or both.
class TFormatoAscii : public TFormatoBalanca
{
public:
    static constexpr qsizetype MaximoLinha = 64;

    QString Nome() const override { return QStringLiteral("ascii"); }
    std::unique_ptr<TCortadorQuadros> NovoCortador() const override;
    TResultadoQuadro Decodifica(QByteArrayView quadro) const override;
};
