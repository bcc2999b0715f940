#pragma once

#include "TFormatoBalanca.h"
#include "TValoresConfigSerial.h"

#include <memory>
#include <optional>

class TConfiguracaoOrigemSocket;
class TConfiguracaoSerial;
class TEnlaceBalanca;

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

// A scale's source: its serial port, or a link that the reader receives from on its own thread.
struct TOrigemBalanca {
    std::shared_ptr<TConfiguracaoSerial> Porta;
    std::shared_ptr<TEnlaceBalanca> Enlace;
    // False for an Ethernet port that does not convert (the link is built with port 0).
    bool Valida = true;
};

// The one place where a scale's source kind (TipoLeituraOrigem_BLn, its first letter) chooses
// its class: "S" the serial port, "E" the TCP client, "U" the USB scale; any other, no source.
TOrigemBalanca ConstroiOrigem(const TValoresConfigSerial &AValores, int ABalanca);

// The data format of scale ABalanca, set as AValores: a USB scale's reports, whatever the
// setting; otherwise null for digit runs; fails with EConvertError naming the key for a name that
// is no known format.
std::shared_ptr<const TFormatoBalanca> ConstroiFormato(
    const TValoresBalanca &AValores, int ABalanca);
// The request sent to scale ABalanca at every cycle: the setting's bytes, or the format's own
// request when the setting is empty; fails with EConvertError naming the key for a bad escape.
QByteArray PedidoBalanca(
    const TValoresBalanca &AValores, int ABalanca, const TFormatoBalanca *AFormato);

// The Ethernet port text as the port field holds it, or nothing when it does not convert.
std::optional<int> PortaEthernet(const QString &ATexto);
