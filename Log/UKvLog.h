#pragma once

#include <QString>

// Start-up of the logging framework and the loading of its properties.

// The directory that stands for the executable's directory: where kvlog.config is read and
// under which the "log" directory is created. An empty text returns to the default,
// QCoreApplication::applicationDirPath().
void KvSetApplicationDir(const QString &dir);
QString KvApplicationDir();

// The full name of kvlog.config in the executable's directory.
QString getConfigFileName();

// Replaces the log manager by a new one whose properties are the lines of kvlog.config or,
// when that file does not exist, the built-in default lines (which discard every record).
// A file that exists but cannot be read raises EInOutError.
void loadConfiguration();

// The whole start-up order: levels, class registrations and the configuration load. The log
// manager is also reset when the application object goes away, so log files get closed.
void KvInitializeLogging();
