#pragma once

#include <QByteArray>
#include <QString>

// The identity of the running program: its version, and the SHA-256 (hex) of its executable
// file, worked out once (empty when the file cannot be read).
QString VersaoPrograma();
QByteArray ResumoExecutavel();
