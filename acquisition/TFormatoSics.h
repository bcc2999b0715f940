#pragma once

#include "TFormatoBalanca.h"

// The standard command set of laboratory and industrial balances (MT-SICS level 0 and 1): the
// scale answers "SI" with "S S <value> <unit>" (stable), "S D ..." (dynamic), "S +" / "S -"
// (over / under range) or "S I" (busy); "Z", "T" and "TAC" zero, tare and clear the tare.
// Lines end with CR LF both ways.
class TFormatoSics : public TFormatoBalanca
{
public:
    static constexpr qsizetype MaximoLinha = 64;

    QString Nome() const override { return QStringLiteral("sics"); }
    std::unique_ptr<TCortadorQuadros> NovoCortador() const override;
    TResultadoQuadro Decodifica(QByteArrayView quadro) const override;
    QByteArray Pedido() const override { return QByteArrayLiteral("SI\r\n"); }
    QByteArray Comando(TComandoBalanca comando) const override;
    bool ComandoTemResposta(TComandoBalanca) const override { return true; }
    TRespostaComando DecodificaResposta(
        TComandoBalanca comando, QByteArrayView quadro) const override;
};
