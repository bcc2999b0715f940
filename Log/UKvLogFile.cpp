#include "UKvLogFile.h"

#include "Errors.h"

#include "FileLock.h"
#include "UserDirectories.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace
{
// The program's own folder under the user's state and configuration directories.
const QString ProgramFolder = QStringLiteral("VarnockSerialServer");

QString &ExplicitApplicationDir()
{
    static QString dir;
    return dir;
}

struct TLogFileLimits {
    qint64 maxBytes = qint64 { 32 } * 1024 * 1024;
    int keptFiles = 30;
};

TLogFileLimits &LogFileLimits()
{
    static TLogFileLimits limits;
    return limits;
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

// The moment in a log file's name, to the second.
QString Stamp()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
}

QString LogFilePath(const QString &AloggerName, const QString &AStamp, const QString &AExtension)
{
    return QDir(KvLogDirectory()).absoluteFilePath(AloggerName + AStamp + AExtension);
}
} // namespace

void KvSetLogFileLimits(qint64 AMaxBytes, int AKeptFiles)
{
    LogFileLimits() = { AMaxBytes, AKeptFiles };
}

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
    QString nextToProgram = KvApplicationPath(QStringLiteral("log"));
    if (UsableDirectory(nextToProgram))
        return nextToProgram;
    QString perUser = KvPerUserPath(UserStateDirectory(), QStringLiteral("log"));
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
    : fStamp(Stamp())
    , fFile(LogFilePath(AloggerName, fStamp, AExtension))
{
    if (!fFile.open(QIODevice::WriteOnly | QIODevice::Append) || !LockForWriting(fFile.handle())
        || !fFile.resize(0))
        throw EInOutError(QStringLiteral("Unable to create ") + fFile.fileName());
    RemoveOldFiles(AloggerName, AExtension);
}

// Of this logger's files of this kind, the newest are kept, this one among them.
void TKvLogFile::RemoveOldFiles(const QString &AloggerName, const QString &AExtension) const
{
    const QFileInfo mine(fFile.fileName());
    const QRegularExpression name(QStringLiteral("^") + QRegularExpression::escape(AloggerName)
        + QStringLiteral("\\d{8}-\\d{6}") + QRegularExpression::escape(AExtension) + u'$');
    QStringList files;
    for (const QString &file : mine.dir().entryList(QDir::Files, QDir::Name)) {
        if (name.match(file).hasMatch() && file != mine.fileName())
            files << file;
    }
    // Names carry the time of creation: in name order the oldest come first.
    const qsizetype surplus = files.size() + 1 - LogFileLimits().keptFiles;
    for (qsizetype i = 0; i < surplus; ++i)
        QFile::remove(mine.dir().filePath(files[i]));
}

bool TKvLogFile::Full() const
{
    return fFile.size() >= LogFileLimits().maxBytes && Stamp() != fStamp;
}

TKvLogFile::~TKvLogFile() = default;

void TKvLogFile::Write(const QString &AText)
{
    const QByteArray bytes = AText.toLocal8Bit();
    if (fFile.write(bytes) != bytes.size() || !fFile.flush())
        throw EInOutError(QStringLiteral("Unable to write to ") + fFile.fileName());
}
