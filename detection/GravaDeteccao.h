#pragma once

#include "TResultadoDeteccao.h"

#include <QString>

// Stores a detection that found a scale as the settings of scale ABalanca (1 or 2) in the
// settings file AArquivo, key by key through the settings file's own writer, so every other key,
// the file's encoding and its line ends stay as they were. A serial scale gets its device and
// link setting (no flow control, as detected) and the source "S"; a TCP scale its address and
// the source "E". The format is stored with an empty request (the format's own). Bare numbers
// also store their pattern (ExpRegular, shared by both scales), position and length, and the
// start and stop strings of a serial scale. Throws EInOutError when a key cannot be written.
void GravaDeteccao(const QString &AArquivo, int ABalanca, const TResultadoDeteccao &AResultado);
