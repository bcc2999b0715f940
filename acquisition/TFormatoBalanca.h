#pragma once

#include "TCortadorQuadros.h"
#include "TLeituraBalanca.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>

enum class TComandoBalanca { Zero, Tara, LimpaTara };

// What a frame says about a command sent to the scale.
enum class TRespostaComando {
    Confirmada,
    Recusada,
    // The frame is no reply to that command.
    Nenhuma,
};

// A scale's own data format: how its bytes are cut into frames, what a frame says, what to send
// to ask for a weight and to zero or tare it. Pure logic, no threads and no I/O; the decoding is
// const, so one format serves any number of cutters.
class TFormatoBalanca
{
public:
    virtual ~TFormatoBalanca() = default;

    // The setting value that names this format ("toledo", "sics", ...).
    virtual QString Nome() const = 0;
    virtual std::unique_ptr<TCortadorQuadros> NovoCortador() const = 0;
    virtual TResultadoQuadro Decodifica(QByteArrayView quadro) const = 0;
    // The bytes that ask the scale for a weight; empty for a scale that sends by itself.
    virtual QByteArray Pedido() const { return {}; }
    // The bytes of a command; empty when the format has no such command.
    virtual QByteArray Comando(TComandoBalanca) const { return {}; }
    // Whether the scale answers that command (with a confirmation or a refusal).
    virtual bool ComandoTemResposta(TComandoBalanca) const { return false; }
    virtual TRespostaComando DecodificaResposta(TComandoBalanca, QByteArrayView) const
    {
        return TRespostaComando::Nenhuma;
    }
};

// The values the format setting accepts, the empty one (digit runs) first.
QStringList NomesFormatosBalanca();
// The format for a setting value. Digit runs (the empty value) are read by the stabiliser of
// the raw reading, not by a format object: that value, like an unknown one, gives null.
std::unique_ptr<TFormatoBalanca> CriaFormatoBalanca(const QString &nome);
