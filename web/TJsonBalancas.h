#pragma once

#include "TInstantaneoBalanca.h"
#include "TValoresConfigSerial.h"

#include <QByteArray>
#include <array>

// The JSON text of each scale's object as the API answers it, made again only when the scale's
// snapshot differs from the one it was made from: a client that asks for a scale again and
// again costs a snapshot and a comparison, not a JSON document each time.
class TJsonBalancas
{
public:
    QByteArray Texto(const TInstantaneoBalanca &AInstantaneo);

private:
    struct TFeito {
        bool Valido = false;
        TInstantaneoBalanca Instantaneo;
        QByteArray Texto;
    };
    std::array<TFeito, MaximoBalancas> FFeitos;
};
