#include "UKvJsonFileHandler.h"

#include "Errors.h"
#include "UKvJsonTextFormatter.h"
#include "UKvLog.h"

#include "FileLock.h"

#include <QDir>

namespace
{
QString LogFilePath(const QString &AloggerName, const QString &AExtension)
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    return QDir(KvLogDirectory()).absoluteFilePath(AloggerName + stamp + AExtension);
}
} // namespace

// The file is opened without being emptied and emptied only once this handler holds its lock:
// a file that another handler, of this process or of another one, is writing stays whole.
TKvLogFile::TKvLogFile(const QString &AloggerName, const QString &AExtension)
    : fFile(LogFilePath(AloggerName, AExtension))
{
    if (!fFile.open(QIODevice::WriteOnly | QIODevice::Append) || !LockForWriting(fFile.handle())
        || !fFile.resize(0))
        throw EInOutError(QStringLiteral("Unable to create ") + fFile.fileName());
}

TKvLogFile::~TKvLogFile() = default;

void TKvLogFile::Write(const QString &AText)
{
    const QByteArray bytes = AText.toLocal8Bit();
    if (fFile.write(bytes) != bytes.size() || !fFile.flush())
        throw EInOutError(QStringLiteral("Unable to write to ") + fFile.fileName());
}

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
}

// ---- Null handler ----

TKvFileHandlerNULL::TKvFileHandlerNULL() = default;

void TKvFileHandlerNULL::publish(const TKvLogRecord &) { }

void RegisterJsonFileHandlerClasses()
{
    KvRegisterClass(TKvJsonFileHandler::staticMetaObject);
    KvRegisterClass(TKvFileHandlerNULL::staticMetaObject);
}
