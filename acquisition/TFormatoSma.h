#pragma once

#include "TFormatoBalanca.h"

// The vendor-neutral scale communication standard (SMA SCP-0499), level 1: the host sends
// <LF>W<CR>, the scale answers <LF><s><r><n><m><f><weight><unit><CR>: status, range,
// gross/tare/net, motion, a reserved character, the weight right-aligned in 10 characters with
// its point and sign, and a 3-character unit. <LF>Z<CR>, <LF>T<CR> and <LF>C<CR> zero, tare and
// clear the tare and are answered with the same reply; "?" and "!" are the error replies.
class TFormatoSma : public TFormatoBalanca
{
public:
    static constexpr qsizetype TamanhoResposta = 18;
    static constexpr qsizetype MaximoQuadro = 64;

    QString Nome() const override { return QStringLiteral("sma"); }
    std::unique_ptr<TCortadorQuadros> NovoCortador() const override;
    TResultadoQuadro Decodifica(QByteArrayView quadro) const override;
    QByteArray Pedido() const override { return QByteArrayLiteral("\nW\r"); }
    QByteArray Comando(TComandoBalanca comando) const override;
    bool ComandoTemResposta(TComandoBalanca) const override { return true; }
    TRespostaComando DecodificaResposta(
        TComandoBalanca comando, QByteArrayView quadro) const override;
};
