#include "UKvLogFile.h"

#include "Errors.h"

#include "FileLock.h"
#include "UserDirectories.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>

namespace
{
// The program's own folder under the user's state and configuration directories.
const QString ProgramFolder = QStringLiteral("VarnockSerialServer");

QString &ExplicitApplicationDir()
{
    static QString dir;
    return dir;
}

struct TLogDirectoryNotice {
    std::function<void(const QString &)> notice;
    QString perUserDirectoryInUse;
};

TLogDirectoryNotice &LogDirectoryNotice()
{
    static TLogDirectoryNotice state;
    return state;
}

// Makes the directory when missing; whether files can be made in it.
bool UsableDirectory(const QString &dir)
{
    return QDir().mkpath(dir) && QFileInfo(dir).isWritable();
}

QString WithSlash(QString dir)
{
    if (!dir.endsWith(QLatin1Char('/')) && !dir.endsWith(QLatin1Char('\\')))
        dir += QLatin1Char('/');
    return dir;
}

QString LogFilePath(const QString &AloggerName, const QString &AExtension)
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    return QDir(KvLogDirectory()).absoluteFilePath(AloggerName + stamp + AExtension);
}
} // namespace

void KvSetApplicationDir(const QString &dir)
{
    ExplicitApplicationDir() = dir;
}

QString KvApplicationDir()
{
    const QString &dir = ExplicitApplicationDir();
    return dir.isEmpty() ? QCoreApplication::applicationDirPath() : dir;
}

QString KvApplicationPath(const QString &AName)
{
    return WithSlash(KvApplicationDir()) + AName;
}

QString KvPerUserPath(const QString &AUserDirectory, const QString &AName)
{
    return AUserDirectory + u'/' + ProgramFolder + u'/' + AName;
}

QString KvLogDirectory()
{
    const QString nextToProgram = KvApplicationPath(QStringLiteral("log"));
    if (UsableDirectory(nextToProgram))
        return nextToProgram;
    const QString perUser = KvPerUserPath(UserStateDirectory(), QStringLiteral("log"));
    if (!UsableDirectory(perUser))
        throw EInOutError(QStringLiteral("Unable to create directory ") + nextToProgram);
    TLogDirectoryNotice &state = LogDirectoryNotice();
    if (state.perUserDirectoryInUse != perUser) {
        state.perUserDirectoryInUse = perUser;
        if (state.notice)
            state.notice(perUser);
    }
    return perUser;
}

void KvSetLogDirectoryNotice(std::function<void(const QString &)> ANotice)
{
    TLogDirectoryNotice &state = LogDirectoryNotice();
    state.notice = std::move(ANotice);
    if (state.notice && !state.perUserDirectoryInUse.isEmpty())
        state.notice(state.perUserDirectoryInUse);
}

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
