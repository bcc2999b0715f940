/*
 * Provides the test scaffolding for the logging framework: a handler that copies every record it
 * accepts into shared static lists, a fixture that moves the application directory and the XDG
 * state and config variables into a temporary directory, and small helpers for properties, files
 * and records. The recording handler feeds CreatedCount from its constructor, Lifecycle from
 * configure and its destructor, and Entries from publish. All three are statics that outlive
 * manager resets, so the fixture clears them each time it is built. The fixture changes the paths
 * before resetting the manager, and its destructor resets again before restoring them.
 */
#include "LogTestSupport.h"

#include "UKvCSVFileHandler.h"
#include "UKvCSVTextFormatter.h"
#include "UKvJsonFileHandler.h"
#include "UKvJsonTextFormatter.h"
#include "UKvLog.h"

#include <QDir>
#include <QFile>

// Counts constructions since the fixture last cleared it; tests compare it with how many handlers
// a handlers key produced.
int TKvRecordingHandler::CreatedCount = 0;

TKvRecordingHandler::TKvRecordingHandler()
{
    ++CreatedCount;
}

TKvRecordingHandler::~TKvRecordingHandler()
{
    // The "freed" entry carries the logger name so tests can check the order in which the manager
    // destroys handlers.
    Lifecycle() << QStringLiteral("freed ") + loggerName();
}

void TKvRecordingHandler::configure()
{
    // The base configuration runs first, so a "made" entry appears only after the handler has read
    // its keys; if the base throws, nothing is recorded.
    TKvHandler::configure();
    Lifecycle() << QStringLiteral("made ") + loggerName();
}

QStringList &TKvRecordingHandler::Lifecycle()
{
    // A function-local static shared by every instance; it survives manager resets and only the
    // fixture clears it.
    static QStringList events;
    return events;
}

void TKvRecordingHandler::publish(const TKvLogRecord &rec)
{
    // Records below this handler's own threshold are not stored, so tests can observe handler
    // levels as well as logger levels.
    if (!isLoggable(rec))
        return;
    // Both names are kept because they differ when a record routed through logger X reaches a
    // handler owned by root; parameters are stored as the record's formatted text.
    Entries().append({ loggerName(), rec.LoggerName(), rec.Level()->Name(), rec.SequenceNumber(),
        rec.SourceClassName(), rec.SourceMethodName(), rec.Message(), rec.GetParameters() });
}

QList<TRecordedEntry> &TKvRecordingHandler::Entries()
{
    static QList<TRecordedEntry> entries;
    return entries;
}

TLogDirFixture::TLogDirFixture()
    : fStateHome(qgetenv("XDG_STATE_HOME"))
    , fConfigHome(qgetenv("XDG_CONFIG_HOME"))
{
    KvSetApplicationDir(fDir.path());
    qputenv("XDG_STATE_HOME", QFile::encodeName(UserStatePath()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(UserConfigPath()));
    // The reset comes after the paths change, so the new manager starts with empty properties and
    // no loggers.
    TKvLogManager::Reset();
    TKvRecordingHandler::Entries().clear();
    TKvRecordingHandler::Lifecycle().clear();
    TKvRecordingHandler::CreatedCount = 0;
}

TLogDirFixture::~TLogDirFixture()
{
    // Resetting first frees the handlers and closes their files while the temporary directory
    // still exists; fDir is destroyed only after this body.
    TKvLogManager::Reset();
    KvSetApplicationDir(QString());
    KvSetLogDirectoryNotice({});
    const auto restore = [](const char *name, const QByteArray &value) {
        // A variable that was unset is unset again rather than set to an empty value.
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    };
    restore("XDG_STATE_HOME", fStateHome);
    restore("XDG_CONFIG_HOME", fConfigHome);
}

QStringList TLogDirFixture::LogFiles() const
{
    return QDir(LogDirPath()).entryList(QDir::Files, QDir::Name);
}

void RegisterAllLogClasses()
{
    RegisterJsonFileHandlerClasses();
    RegisterJsonTextFormatterClasses();
    RegisterCSVFileHandlerClasses();
    RegisterCSVTextFormatterClasses();
    KvRegisterClass(TKvRecordingHandler::staticMetaObject);
}

void UseProperties(const QStringList &lines)
{
    // Resetting first frees the previous manager's loggers and handlers before the new lines take
    // effect.
    TKvLogManager::Reset();
    TKvLogManager::getLogManager()->setProperties(lines);
}

QByteArray ReadBytes(const QString &fileName)
{
    QFile file(fileName);
    // Instead of failing, this returns a marker naming the file, so a QCOMPARE against the
    // expected bytes shows the file in its mismatch.
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<cannot read ") + fileName.toLocal8Bit() + '>';
    return file.readAll();
}

void WriteBytes(const QString &fileName, const QByteArray &bytes)
{
    QFile file(fileName);
    // QVERIFY and QCOMPARE return from this void function on failure; the test is marked failed,
    // but the caller keeps running.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

TKvLogRecord MakeRecord(const TKvLogLevel *ALevel, const QString &AloggerName,
    const QString &AMessage, const QVariant &AParams)
{
    // The fixed source class, method and moment make formatter output identical from run to run.
    TKvLogRecord rec(ALevel, QStringLiteral("TPesoEstavel"), QStringLiteral("LimpaPeso"), AMessage);
    rec.SetLoggerName(AloggerName);
    rec.SetParameters(AParams);
    rec.SetDatetime(QDateTime(QDate(2024, 3, 3), QTime(14, 5, 9)));
    return rec;
}
