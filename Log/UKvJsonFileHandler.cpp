#include "UKvJsonFileHandler.h"

#include "Errors.h"
#include "UKvJsonTextFormatter.h"
#include "UKvLog.h"

#include <QDir>
#include <QSet>

namespace
{
// The files open in this process. On Windows a second open for writing fails on its own; here
// the same rule keeps a second handler from truncating a file that another handler writes.
QSet<QString> &OpenLogFiles()
{
    static QSet<QString> files;
    return files;
}

QString LogFilePath(const QString &AloggerName, const QString &AExtension)
{
    const QString dir = KvApplicationDir() + QStringLiteral("/log");
    if (!QDir().mkpath(dir))
        throw EInOutError(QStringLiteral("Unable to create directory ") + dir);
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    return QDir(dir).absoluteFilePath(AloggerName + stamp + AExtension);
}
} // namespace

TKvLogFile::TKvLogFile(const QString &AloggerName, const QString &AExtension)
    : fFile(LogFilePath(AloggerName, AExtension))
{
    const QString name = fFile.fileName();
    if (OpenLogFiles().contains(name) || !fFile.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EInOutError(QStringLiteral("Unable to create ") + name);
    OpenLogFiles().insert(name);
}

TKvLogFile::~TKvLogFile()
{
    OpenLogFiles().remove(fFile.fileName());
}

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
