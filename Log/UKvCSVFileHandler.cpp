#include "UKvCSVFileHandler.h"

#include "UKvCSVTextFormatter.h"

TKvCSVFileHandler::TKvCSVFileHandler() = default;

TKvCSVFileHandler::~TKvCSVFileHandler() = default;

void TKvCSVFileHandler::configure()
{
    TKvHandler::configure();
    if (!Formatter())
        SetFormatter(std::make_unique<TKvCSVTextFormatter>());
    OpenFile();
}

void TKvCSVFileHandler::OpenFile()
{
    fFile.reset();
    fFile = std::make_unique<TKvLogFile>(loggerName(), QStringLiteral(".CSV"));
    fFile->Write(QStringLiteral("Date;Logger;Level;Class;Method;Msg;Params\r\n"));
    HasData = false;
}

void TKvCSVFileHandler::publish(const TKvLogRecord &rec)
{
    if (!isLoggable(rec))
        return;
    if (HasData)
        fFile->Write(QStringLiteral("\r\n"));
    HasData = true;
    fFile->Write(Formatter()->Format(rec));
    // A full file ends here; the records go on in a new one with its own header line.
    if (fFile->Full())
        OpenFile();
}

void RegisterCSVFileHandlerClasses()
{
    KvRegisterClass(TKvCSVFileHandler::staticMetaObject);
}
