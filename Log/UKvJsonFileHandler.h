#pragma once

#include "UKvLogFile.h"
#include "UKvLogManager.h"

#include <memory>

// Writes each accepted record as one element of a JSON list: "[" CR LF at creation, records
// separated by "," CR LF, and "]" when the handler is freed. A file past the size limit ends
// with "]" and the records go on in a new list in a new file.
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
    void OpenFile();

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
