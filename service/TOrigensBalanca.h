#pragma once

#include "TFormatoBalanca.h"
#include "TValoresConfigSerial.h"

#include <memory>
#include <optional>

class TConfiguracaoOrigemSocket;
class TConfiguracaoSerial;

// Builds a scale's sources from its settings. Each call gives a new source, not opened.

// The port name as text; the line settings from the position of each stored text in its list,
// through the parse tables of the serial source (which have their own fallbacks); the start and
// stop strings unchanged.
std::shared_ptr<TConfiguracaoSerial> ConstroiOrigemSerial(const TValoresSerial &AValores);

// A blocking client to the IP address and port. A port that does not convert (no digits,
// anything but blanks around them, or outside 0..65535) leaves the port at 0 and sets
// AValida to false; the source is returned all the same.
std::shared_ptr<TConfiguracaoOrigemSocket> ConstroiOrigemEthernet(
    const TValoresEthernet &AValores, bool &AValida);

// The data format of scale ABalanca, set as AValores: null for digit runs; fails with
// EConvertError naming the key for a name that is no known format.
std::shared_ptr<const TFormatoBalanca> ConstroiFormato(
    const TValoresBalanca &AValores, int ABalanca);
// The request sent to scale ABalanca at every cycle: the setting's bytes, or the format's own
// request when the setting is empty; fails with EConvertError naming the key for a bad escape.
QByteArray PedidoBalanca(
    const TValoresBalanca &AValores, int ABalanca, const TFormatoBalanca *AFormato);

// The Ethernet port text as the port field holds it, or nothing when it does not convert.
std::optional<int> PortaEthernet(const QString &ATexto);
