#pragma once

#include "TValoresConfigSerial.h"

#include <QByteArray>
#include <QMap>
#include <QString>

// The SHA-256 (hex) of the settings that decide what weight a scale gives: each scale's source
// (kind, serial port and its line settings, start and stop strings, Ethernet address), the
// pattern, the start positions and lengths, the tolerance, pass-through-zero and the reading
// interval. Any other key (the window, the faces, reconnection) leaves it as it is.
QByteArray ResumoConfiguracaoPesagem(const TValoresConfigSerial &AValores);

// The same settings one by one, "SECTION/Key" to its text as the digest takes it: what the
// settings events name.
QMap<QString, QString> ValoresConfiguracaoPesagem(const TValoresConfigSerial &AValores);
