#pragma once

#include <QString>
#include <functional>

// Start-up of the logging framework and the loading of its properties.

// The directory that stands for the executable's directory: where kvlog.config is read and
// under which the "log" directory is created. An empty text returns to the default,
// QCoreApplication::applicationDirPath().
void KvSetApplicationDir(const QString &dir);
QString KvApplicationDir();

// The full name of kvlog.config: next to the executable when it is there, otherwise in the
// program's folder of the user's configuration directory when it is there, otherwise (no file
// at all) the name next to the executable.
QString getConfigFileName();

// The directory of the log files, made with its parents when missing: "log" under the
// executable's directory, or, where that one cannot be made or written (a program installed
// in a system folder and run by an ordinary user), "VarnockSerialServer/log" under the user's
// state directory. Fails with EInOutError when neither can be made.
QString KvLogDirectory();

// ANotice is given the log directory when log files go to the per-user one: at once when a log
// file was already made there, otherwise as the first one is made. An empty function stops it.
void KvSetLogDirectoryNotice(std::function<void(const QString &)> ANotice);

// Replaces the log manager by a new one whose properties are the lines of kvlog.config or,
// when that file does not exist, the built-in default lines (which discard every record).
// A file that exists but cannot be read raises EInOutError.
void loadConfiguration();

// The whole start-up order: levels, class registrations and the configuration load. The log
// manager is also reset when the application object goes away, so log files get closed.
void KvInitializeLogging();
