#pragma once

#include <QFile>
#include <QString>
#include <functional>

// Where the log files go, and the log file that the file handlers write.

// The directory that stands for the executable's directory: where kvlog.config is read and
// under which the "log" directory is created. An empty text returns to the default,
// QCoreApplication::applicationDirPath().
void KvSetApplicationDir(const QString &dir);
QString KvApplicationDir();

// AName in the executable's directory (KvApplicationDir).
QString KvApplicationPath(const QString &AName);
// AName in the program's own folder under one of the user's base directories.
QString KvPerUserPath(const QString &AUserDirectory, const QString &AName);

// The directory of the log files, made with its parents when missing: "log" under the
// executable's directory, or, where that one cannot be made or written (a program installed
// in a system folder and run by an ordinary user), "VarnockSerialServer/log" under the user's
// state directory. Fails with EInOutError when neither can be made.
QString KvLogDirectory();

// ANotice is given the log directory when log files go to the per-user one: at once when a log
// file was already made there, otherwise as the first one is made. An empty function stops it.
void KvSetLogDirectoryNotice(std::function<void(const QString &)> ANotice);

// How large a log file grows before its handler starts the next one, and how many files of one
// logger and kind are kept (the oldest go when a new one is made): 32 MiB and 30 files by
// default, about a month of a scale's raw readings. For tests.
void KvSetLogFileLimits(qint64 AMaxBytes, int AKeptFiles);

// A log file in the log directory (KvLogDirectory), named after its logger and the moment it
// was created, open for writing and locked for its whole life; every write is flushed.
class TKvLogFile
{
public:
    // Creates the directory if needed and the file, replacing an older file of that name.
    // Fails with EInOutError, also when another handler, of this process or of another one,
    // holds that file open.
    TKvLogFile(const QString &AloggerName, const QString &AExtension);
    ~TKvLogFile();
    TKvLogFile(const TKvLogFile &) = delete;
    TKvLogFile &operator=(const TKvLogFile &) = delete;

    // Writes the text in the locale's encoding and flushes it; fails with EInOutError.
    void Write(const QString &AText);
    QString FileName() const { return fFile.fileName(); }
    // The file has reached the size limit, and a file made now would get another name.
    bool Full() const;

private:
    void RemoveOldFiles(const QString &AloggerName, const QString &AExtension) const;

    QString fStamp;
    QFile fFile;
};
