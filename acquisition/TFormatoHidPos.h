#pragma once

#include "TFormatoBalanca.h"

// The data report of a USB point-of-sale scale (the HID scale usage page, 0x8D), as hidraw
// delivers it: report ID 3, the scale status, the weight unit, the data scaling (a signed power
// of ten) and the weight, 16 bits, low byte first. "03 04 0C FE 11 03" is 785 x 10^-2 lb, stable.
// Such a scale is only read, never asked: it sends a report whenever its weight or status
// changes (and most do so continuously).
class TFormatoHidPos : public TFormatoBalanca
{
public:
    static constexpr char IdRelatorioDados = 0x03;
    static constexpr qsizetype TamanhoRelatorio = 6;
    static constexpr int MaximoExpoente = 9;

    QString Nome() const override { return QStringLiteral("hid"); }
    std::unique_ptr<TCortadorQuadros> NovoCortador() const override;
    TResultadoQuadro Decodifica(QByteArrayView quadro) const override;
};
