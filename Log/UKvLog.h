#pragma once

#include "UKvLogFile.h"

#include <QString>

// Start-up of the logging framework and the loading of its properties. The application and log
// directories (KvSetApplicationDir, KvLogDirectory, ...) come with UKvLogFile.h.

// The full name of kvlog.config: next to the executable when it is there, otherwise in the
// program's folder of the user's configuration directory when it is there, otherwise (no file
// at all) the name next to the executable.
QString getConfigFileName();

// Replaces the log manager by a new one whose properties are the lines of kvlog.config or,
// when that file does not exist, the built-in default lines (which discard every record).
// A file that exists but cannot be read raises EInOutError.
void loadConfiguration();

// The whole start-up order: levels, class registrations and the configuration load. The log
// manager is also reset when the application object goes away, so log files get closed.
void KvInitializeLogging();
