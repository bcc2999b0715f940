#pragma once

#include "TEstadoPesagem.h"

#include <QString>
#include <optional>

// Why a weighing cannot be registered now.
enum class TMotivoRecusa {
    LigacaoCaida, // the scale is not being read
    SemPesoEstavel, // no stable weight yet, or the scale sends nothing or nothing readable
    ForaDeFaixa, // over or under the scale's range
    Movimento, // the scale says its load moves, or its newest reading made no stable step
    SemRetornoZero, // pass-through-zero: no return to zero since the previous registration
};

// The first rule that AEstado breaks, or nothing when its stable weight may be registered.
std::optional<TMotivoRecusa> MotivoRecusa(const TEstadoPesagem &AEstado);

// The reason as a code for programs ("motion", "no-stable-weight", "no-zero-return",
// "link-down", "out-of-range") and in words for people.
QString CodigoRecusa(TMotivoRecusa AMotivo);
QString TextoRecusa(TMotivoRecusa AMotivo);
