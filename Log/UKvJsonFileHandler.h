#pragma once

#include "UKvLogManager.h"

#include <QFile>
#include <memory>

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

private:
    QFile fFile;
};

// Writes each accepted record as one element of a JSON list: "[" CR LF at creation, records
// separated by "," CR LF, and "]" when the handler is freed.
class TKvJsonFileHandler : public TKvHandler
{
    Q_OBJECT
public:
    Q_INVOKABLE TKvJsonFileHandler();
    ~TKvJsonFileHandler() override;

    void publish(const TKvLogRecord &rec) override;

protected:
    void configure() override;

private:
    std::unique_ptr<TKvLogFile> fFile;
    bool HasData = false;
};

// Accepts and discards every record.
class TKvFileHandlerNULL : public TKvHandler
{
    Q_OBJECT
public:
    Q_INVOKABLE TKvFileHandlerNULL();

    void publish(const TKvLogRecord &rec) override;
};

// Registers TKvJsonFileHandler and TKvFileHandlerNULL in the registry of classes.
void RegisterJsonFileHandlerClasses();
