#pragma once

#include "TFormatoBalanca.h"

// The continuous output of the Toledo 8142 family, which many indicators offer as an emulation:
// STX, status words A, B and C, six weight digits, six tare digits (left out in the short
// frame), CR and an optional checksum. Zero, tare and clear tare are single letters with no
// reply.
class TFormatoToledo : public TFormatoBalanca
{
public:
    static constexpr char Stx = '\x02';
    static constexpr char Cr = '\r';
    static constexpr qsizetype TamanhoCurto = 11;
    static constexpr qsizetype TamanhoLongo = 17;

    QString Nome() const override { return QStringLiteral("toledo"); }
    std::unique_ptr<TCortadorQuadros> NovoCortador() const override;
    TResultadoQuadro Decodifica(QByteArrayView quadro) const override;
    QByteArray Comando(TComandoBalanca comando) const override;

    // The check character of the bytes before it: the two's complement of the sum of their
    // seven low bits, kept to seven bits.
    static char Checksum(QByteArrayView bytes);
};
