#pragma once

#include "UKvLogFile.h"
#include "UKvLogManager.h"

#include <memory>

// Writes each accepted record as one line of a CSV file after the header line
// "Date;Logger;Level;Class;Method;Msg;Params"; records are separated by CR LF.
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
    std::unique_ptr<TKvLogFile> fFile;
    bool HasData = false;
};

// Registers TKvCSVFileHandler in the registry of classes.
void RegisterCSVFileHandlerClasses();
