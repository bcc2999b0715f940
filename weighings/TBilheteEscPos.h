#pragma once

#include "TConteudoBilhete.h"

#include <QByteArray>
#include <QString>

// The columns of an 80 mm thermal roll in its standard font.
constexpr int ColunasEscPos = 48;

// The bytes an 80 mm ESC/POS thermal printer takes, in text mode: reset, the code page
// PC850, the title centred in bold, the warning in bold reverse (top and bottom), one line per
// label and value (the value right-aligned, or on lines of its own when both do not fit), then a
// feed and a partial cut.
QByteArray BilheteEscPos(const TConteudoBilhete &AConteudo);
// A text in code page PC850: characters it lacks become '?', and the dash of an empty box '-'.
QByteArray TextoPc850(const QString &ATexto);
