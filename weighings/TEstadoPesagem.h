#pragma once

#include "TInstantaneoBalanca.h"

#include <QString>

// Where a scale's live weight stands against its range.
enum class TFaixaPeso { Dentro, Acima, Abaixo };

// What the registration rules look at in a scale: its state, its stable weight as shown and as
// a number, what its format tells (unit, gross or net, tare, motion, range) and its
// pass-through-zero flag. A null text stands for a field the scale's format does not give.
struct TEstadoPesagem {
    int Balanca = 1;
    TEstadoBalanca Estado = TEstadoBalanca::Nenhum;
    // The scale has made a stable step since it was started.
    bool TemPesoEstavel = false;
    // The stable weight as the scale shows it, and as a signed decimal number.
    QString Visor;
    QString Peso;
    QString Unidade;
    // "gross" or "net".
    QString BrutoLiquido;
    QString Tara;
    QString Formato;
    // "serial:<port>" or "ethernet:<host>:<port>".
    QString Origem;
    bool EmMovimento = false;
    TFaixaPeso Faixa = TFaixaPeso::Dentro;
    bool UtilizaPassaZero = false;
    bool PassouZero = true;
};

// The format of the scales that send bare digit runs.
inline const QString FormatoDigitos = QStringLiteral("digits");

// The weighing state of a scale from the service's snapshot. A digit-runs scale tells no
// unit, gross or net, tare, motion or range: it counts as still and in range, and shows its
// stable weight as it is. A scale with a format gives its stable reading's unit, gross or net
// and tare, and its newest frame's motion and range.
TEstadoPesagem EstadoPesagem(const TInstantaneoBalanca &AInstantaneo);
