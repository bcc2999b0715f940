#pragma once

#include <QString>

// Writes one line to standard output for whoever watches the server run. It never blocks:
// when standard output is a pipe that nobody reads and it is full, the line is dropped rather
// than stopping the main thread (and with it the scales and the clients).
void EchoLine(const QString &line);
