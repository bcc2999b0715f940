#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <exception>
#include <memory>
#include <utility>

// Levels, records, loggers, the log manager and the handler and formatter bases.

// One of the nine shared log levels; levels are compared by Value only.
class TKvLogLevel
{
public:
    TKvLogLevel(const TKvLogLevel &) = delete;
    TKvLogLevel &operator=(const TKvLogLevel &) = delete;

    QString Name() const { return fName; }
    quint16 Value() const { return fValue; }

    static const TKvLogLevel *ALL();
    static const TKvLogLevel *CONFIG();
    static const TKvLogLevel *FINE();
    static const TKvLogLevel *FINER();
    static const TKvLogLevel *FINEST();
    static const TKvLogLevel *INFO();
    static const TKvLogLevel *SEVERE();
    static const TKvLogLevel *WARNING();
    static const TKvLogLevel *OFF();

    // The level whose name equals AName without regard to ASCII case; nullptr when none does.
    static const TKvLogLevel *Parse(const QString &AName);

    // The threshold test: ALevel passes AThreshold when its value is at least the
    // threshold's and the threshold is not OFF.
    static bool Passes(const TKvLogLevel *ALevel, const TKvLogLevel *AThreshold);

private:
    TKvLogLevel(const QString &AName, quint16 AValue)
        : fName(AName)
        , fValue(AValue)
    {
    }
    static const TKvLogLevel *Levels();

    QString fName;
    quint16 fValue;
};

// One logged event.
class TKvLogRecord
{
public:
    TKvLogRecord(const TKvLogLevel *ALevel, const QString &ASourceClassName,
        const QString &ASourceMethodName, const QString &AMessage);
    virtual ~TKvLogRecord() = default;

    const TKvLogLevel *Level() const { return fLevel; }
    void SetLevel(const TKvLogLevel *v) { fLevel = v; }
    quint32 SequenceNumber() const { return fsequenceNumber; }
    void SetSequenceNumber(quint32 v) { fsequenceNumber = v; }
    QString SourceClassName() const { return fsourceClassName; }
    void SetSourceClassName(const QString &v) { fsourceClassName = v; }
    QString SourceMethodName() const { return fsourceMethodName; }
    void SetSourceMethodName(const QString &v) { fsourceMethodName = v; }
    QString Message() const { return fmessage; }
    void SetMessage(const QString &v) { fmessage = v; }
    QDateTime Datetime() const { return fdatetime; }
    void SetDatetime(const QDateTime &v) { fdatetime = v; }
    QString LoggerName() const { return floggerName; }
    void SetLoggerName(const QString &v) { floggerName = v; }
    // An invalid QVariant is the empty value; a QVariantList is an array.
    QVariant Parameters() const { return fparameters; }
    void SetParameters(const QVariant &v) { fparameters = v; }
    std::exception_ptr Exception() const { return fexception; }
    void SetException(std::exception_ptr v) { fexception = std::move(v); }

    // The parameter text: empty, the value's own text, or the braced text of an array.
    virtual QString GetParameters() const;

private:
    const TKvLogLevel *fLevel;
    quint32 fsequenceNumber;
    QString fsourceClassName;
    QString fsourceMethodName;
    QString fmessage;
    QDateTime fdatetime;
    QString floggerName;
    QVariant fparameters;
    std::exception_ptr fexception;
};

class TKvHandler;

// A named logger: a threshold, its own handlers and a parent whose handlers also get the records.
class TKvLogger
{
public:
    explicit TKvLogger(const QString &ALoggerName);
    virtual ~TKvLogger() = default;
    TKvLogger(const TKvLogger &) = delete;
    TKvLogger &operator=(const TKvLogger &) = delete;

    // The one logger registered under name, created and configured on its first demand.
    static TKvLogger *getLogger(const QString &name);

    QString LoggerName() const { return floggerName; }
    void SetLoggerName(const QString &v) { floggerName = v; }
    const TKvLogLevel *Level() const { return fLevel; }
    void SetLevel(const TKvLogLevel *v) { fLevel = v; }
    TKvLogger *Parent() const { return fparentLogger; }
    void SetParent(TKvLogger *v) { fparentLogger = v; }

    // The logger does not own its handlers; the log manager does.
    void addHandler(TKvHandler *AHandler);
    bool isLoggable(const TKvLogLevel *Alevel) const;

    // Routes a record built by the caller; neither names nor frees it.
    void log(const TKvLogRecord &rec);
    void log(const TKvLogLevel *Alevel, const QString &Amsg);
    void log(const TKvLogLevel *Alevel, const QString &Asource, const QString &Amethod,
        const QString &Amsg);
    void log(const TKvLogLevel *Alevel, const QString &Asource, const QString &Amethod,
        const QString &Amsg, const QVariant &AParams);
    void log(const TKvLogLevel *Alevel, const QString &Asource, const QString &Amethod,
        const QString &Amsg, const QVariantList &AParams);
    // Names the record after this logger, then routes it.
    void doLog(TKvLogRecord &lr);

    void fine(const QString &Amsg);
    void finer(const QString &Amsg);
    void finest(const QString &Amsg);
    void info(const QString &Amsg);
    void severe(const QString &Amsg);
    void warning(const QString &Amsg);

    void entering(const QString &Asource, const QString &Amethod);
    void entering(const QString &Asource, const QString &Amethod, const QVariant &AParams);
    void entering(const QString &Asource, const QString &Amethod, const QVariantList &AParams);
    void exiting(const QString &Asource, const QString &Amethod);
    void exiting(const QString &Asource, const QString &Amethod, const QVariant &AParams);
    void exiting(const QString &Asource, const QString &Amethod, const QVariantList &AParams);

private:
    void logBuilt(const TKvLogLevel *Alevel, const QString &Asource, const QString &Amethod,
        const QString &Amsg, const QVariant &AParams);

    QString floggerName;
    const TKvLogLevel *fLevel = TKvLogLevel::ALL();
    TKvLogger *fparentLogger = nullptr;
    QList<TKvHandler *> fhandlers;
};

// Turns a record into one text. Concrete formatters are created by class name.
class TKvFormatter : public QObject
{
    Q_OBJECT
public:
    virtual QString Format(const TKvLogRecord &rec) const = 0;

    // The record's date in the locale's short date and long time forms, without a time zone;
    // a time of exactly midnight gives the date alone.
    static QString DateText(const QDateTime &ADatetime);

protected:
    TKvFormatter() = default;
};

// Takes records for output. Concrete handlers are created by class name for one logger.
class TKvHandler : public QObject
{
    Q_OBJECT
public:
    // Creates an instance of the registered handler class AClass for the logger AloggerName
    // and lets it read its keys; errors of that step pass out and nothing is kept.
    static std::unique_ptr<TKvHandler> Create(
        const QMetaObject &AClass, const QString &AloggerName);

    const TKvLogLevel *Level() const { return fLevel; }
    void SetLevel(const TKvLogLevel *v) { fLevel = v; }
    TKvFormatter *Formatter() const { return fFormatter.get(); }
    void SetFormatter(std::unique_ptr<TKvFormatter> v) { fFormatter = std::move(v); }
    QString loggerName() const { return floggerName; }

    bool isLoggable(const TKvLogRecord &rec) const;
    // Takes one record; the handler applies its own threshold and keeps nothing of it.
    virtual void publish(const TKvLogRecord &rec) = 0;

protected:
    TKvHandler() = default;
    // Reads the handler's level and formatter keys.
    virtual void configure();

private:
    const TKvLogLevel *fLevel = TKvLogLevel::ALL();
    std::unique_ptr<TKvFormatter> fFormatter;
    QString floggerName;
};

// The process-wide registry of loggers, handlers and logging properties.
class TKvLogManager
{
public:
    TKvLogManager();
    virtual ~TKvLogManager();
    TKvLogManager(const TKvLogManager &) = delete;
    TKvLogManager &operator=(const TKvLogManager &) = delete;

    // The manager, created on the first call and after each Reset.
    static TKvLogManager *getLogManager();
    // Frees the manager with all its loggers and handlers; the next use starts a new one.
    static void Reset();

    const QStringList &properties() const { return fproperties; }
    void setProperties(const QStringList &ALines) { fproperties = ALines; }
    // The value of the first line whose text before its first "=" equals AName, ignoring case;
    // empty when there is none.
    QString getProperty(const QString &AName) const;

    TKvLogger *demandLogger(const QString &AloggerName);
    const TKvLogLevel *getLevelProperty(const QString &Aname, const TKvLogLevel *Adefault) const;
    // A new formatter of the class named by key Aname, or Adefault when the key has no value.
    std::unique_ptr<TKvFormatter> getFormatterProperty(
        const QString &Aname, std::unique_ptr<TKvFormatter> Adefault) const;

private:
    TKvLogger *getRootLogger();
    void addLogger(TKvLogger *logger);
    void loadHandlers(TKvLogger *logger, const QString &key);

    QStringList fproperties;
    QList<std::pair<QString, TKvLogger *>> fLoggers;
    TKvLogger *frootLogger = nullptr;
    const TKvLogLevel *defaultLevel;
    QList<TKvHandler *> loadedHandlers;
};

// The registry of classes by name: handler and formatter classes register themselves at
// start-up and the manager creates them from the names in the logging properties.
void KvRegisterClass(const QMetaObject &AClass);
// The registered class of that name, found without regard to case; nullptr when none.
const QMetaObject *KvFindClass(const QString &AName);
