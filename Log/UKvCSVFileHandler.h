#pragma once

#include "UKvLogFile.h"
#include "UKvLogManager.h"

#include <memory>

// Writes each accepted record as one line of a CSV file after the header line
// "Date;Logger;Level;Class;Method;Msg;Params"; records are separated by CR LF. A file past the
// size limit ends, and the records go on in a new file with its own header line.
class TKvCSVFileHandler : public TKvHandler
{
    Q_OBJECT
public:
    Q_INVOKABLE TKvCSVFileHandler();
    ~TKvCSVFileHandler() override;

    void publish(const TKvLogRecord &rec) override;

protected:
    void configure() override;

private:
    void OpenFile();

    std::unique_ptr<TKvLogFile> fFile;
    bool HasData = false;
};

// Registers TKvCSVFileHandler in the registry of classes.
void RegisterCSVFileHandlerClasses();
