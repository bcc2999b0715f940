#pragma once

#include "UKvLogManager.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QTemporaryDir>
#include <QtTest>

// What a recording handler saw of one record.
struct TRecordedEntry {
    QString handlerLogger;
    QString loggerName;
    QString level;
    quint32 sequence;
    QString source;
    QString method;
    QString message;
    QString parameters;
};

// A real handler class for the tests: keeps a copy of every record that passes its threshold.
class TKvRecordingHandler : public TKvHandler
{
    Q_OBJECT
public:
    Q_INVOKABLE TKvRecordingHandler();
    ~TKvRecordingHandler() override;

    void publish(const TKvLogRecord &rec) override;

    static QList<TRecordedEntry> &Entries();
    static int CreatedCount;
    // "made L" when a handler for logger L has read its keys, "freed L" when it goes.
    static QStringList &Lifecycle();

protected:
    void configure() override;
};

// A temporary directory that stands for the executable's directory, with a fresh log manager
// and the user's state and configuration directories inside it (XDG_STATE_HOME and
// XDG_CONFIG_HOME); the manager is reset, the directory given back and the variables restored
// when the fixture goes.
class TLogDirFixture
{
public:
    TLogDirFixture();
    ~TLogDirFixture();

    QString Path() const { return fDir.path(); }
    QString LogDirPath() const { return fDir.path() + QStringLiteral("/log"); }
    QString UserStatePath() const { return fDir.path() + QStringLiteral("/user-state"); }
    QString UserConfigPath() const { return fDir.path() + QStringLiteral("/user-config"); }
    // The names of the files in the log directory, sorted.
    QStringList LogFiles() const;

private:
    QTemporaryDir fDir;
    QByteArray fStateHome;
    QByteArray fConfigHome;
};

// Registers every class of the framework and the recording handler.
void RegisterAllLogClasses();
// Starts a new manager whose properties are the given lines.
void UseProperties(const QStringList &lines);
QByteArray ReadBytes(const QString &fileName);
void WriteBytes(const QString &fileName, const QByteArray &bytes);
// A record with fixed texts and a fixed moment, as routed by logger AloggerName.
TKvLogRecord MakeRecord(const TKvLogLevel *ALevel, const QString &AloggerName,
    const QString &AMessage, const QVariant &AParams);
