#pragma once

#include "TFormatoBalanca.h"

// The request/response protocol of NCI bench and shipping scales (also sold as "SCP-01"): the
// host sends W<CR>, the scale answers <LF><weight><unit><CR><LF><status bytes><CR><ETX>, the
// weight as the display shows it (bars "^^^" over capacity, "___" under, "---" zero error).
// Status byte 1: motion, at zero, RAM and EEPROM errors; byte 2: under and over capacity, ROM
// and calibration errors, and whether byte 3 follows; byte 3: range, net, initial zero error.
// Z<CR> zeroes and is answered with the status bytes alone.
class TFormatoNci : public TFormatoBalanca
{
public:
    static constexpr char Etx = '\x03';
    static constexpr qsizetype MaximoQuadro = 64;

    QString Nome() const override { return QStringLiteral("nci"); }
    std::unique_ptr<TCortadorQuadros> NovoCortador() const override;
    TResultadoQuadro Decodifica(QByteArrayView quadro) const override;
    QByteArray Pedido() const override { return QByteArrayLiteral("W\r"); }
    QByteArray Comando(TComandoBalanca comando) const override;
    bool ComandoTemResposta(TComandoBalanca comando) const override
    {
        return comando == TComandoBalanca::Zero;
    }
    TRespostaComando DecodificaResposta(
        TComandoBalanca comando, QByteArrayView quadro) const override;
};
