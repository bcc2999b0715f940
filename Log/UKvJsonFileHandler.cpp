#include "UKvJsonFileHandler.h"

#include "Errors.h"
#include "UKvJsonTextFormatter.h"

// ---- JSON file handler ----

TKvJsonFileHandler::TKvJsonFileHandler() = default;

TKvJsonFileHandler::~TKvJsonFileHandler()
{
    if (!fFile)
        return;
    try {
        fFile->Write(QStringLiteral("]"));
    } catch (const EInOutError &) {
        // A handler being freed has no one to report to; the file is closed all the same.
    }
}

void TKvJsonFileHandler::configure()
{
    TKvHandler::configure();
    if (!Formatter())
        SetFormatter(std::make_unique<TKvJsonTextFormatter>());
    OpenFile();
}

void TKvJsonFileHandler::OpenFile()
{
    fFile.reset();
    fFile = std::make_unique<TKvLogFile>(loggerName(), QStringLiteral(".LOG"));
    fFile->Write(QStringLiteral("[\r\n"));
    HasData = false;
}

void TKvJsonFileHandler::publish(const TKvLogRecord &rec)
{
    if (!isLoggable(rec))
        return;
    if (HasData)
        fFile->Write(QStringLiteral(",\r\n"));
    HasData = true;
    fFile->Write(Formatter()->Format(rec));
    // A full file is closed as a whole list and the records go on in a new one.
    if (fFile->Full()) {
        fFile->Write(QStringLiteral("]"));
        OpenFile();
    }
}

// ---- Null handler ----

TKvFileHandlerNULL::TKvFileHandlerNULL() = default;

void TKvFileHandlerNULL::publish(const TKvLogRecord &) { }

void RegisterJsonFileHandlerClasses()
{
    KvRegisterClass(TKvJsonFileHandler::staticMetaObject);
    KvRegisterClass(TKvFileHandlerNULL::staticMetaObject);
}
