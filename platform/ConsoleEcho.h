#pragma once

#include <QString>

// Writes one line to standard output for whoever watches the server run. It never blocks:
// when standard output is a pipe that nobody reads and it is full, the line is dropped rather
// than stopping the main thread (and with it the scales and the clients); a long line is cut
// to what a ready pipe always takes whole (PIPE_BUF bytes with its line feed). Control
// characters are written as escapes ("\r", "\n", "\t", "\x1b"...), so that bytes from
// clients never reach the terminal raw.
void EchoLine(const QString &line);

// Echoes one status log entry: the first line with a time stamp, the entry's further lines
// (it may hold CR LF) as lines of their own.
void EchoStatusEntry(const QString &entry);
