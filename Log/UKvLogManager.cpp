#include "UKvLogManager.h"

#include "Errors.h"

#include <QLocale>
#include <QMetaType>

// ---- Levels ----

namespace
{
enum TLevelIndex { lvALL, lvCONFIG, lvFINE, lvFINER, lvFINEST, lvINFO, lvSEVERE, lvWARNING, lvOFF };
constexpr int LevelCount = 9;
} // namespace

const TKvLogLevel *TKvLogLevel::Levels()
{
    // Created once, on the first use, and kept until the process ends.
    static const TKvLogLevel levels[LevelCount] = {
        { QStringLiteral("ALL"), 0 },
        { QStringLiteral("CONFIG"), 1 },
        { QStringLiteral("FINE"), 2 },
        { QStringLiteral("FINER"), 3 },
        { QStringLiteral("FINEST"), 4 },
        { QStringLiteral("INFO"), 5 },
        { QStringLiteral("SEVERE"), 6 },
        { QStringLiteral("WARNING"), 7 },
        { QStringLiteral("OFF"), 100 },
    };
    return levels;
}

const TKvLogLevel *TKvLogLevel::ALL()
{
    return &Levels()[lvALL];
}
const TKvLogLevel *TKvLogLevel::CONFIG()
{
    return &Levels()[lvCONFIG];
}
const TKvLogLevel *TKvLogLevel::FINE()
{
    return &Levels()[lvFINE];
}
const TKvLogLevel *TKvLogLevel::FINER()
{
    return &Levels()[lvFINER];
}
const TKvLogLevel *TKvLogLevel::FINEST()
{
    return &Levels()[lvFINEST];
}
const TKvLogLevel *TKvLogLevel::INFO()
{
    return &Levels()[lvINFO];
}
const TKvLogLevel *TKvLogLevel::SEVERE()
{
    return &Levels()[lvSEVERE];
}
const TKvLogLevel *TKvLogLevel::WARNING()
{
    return &Levels()[lvWARNING];
}
const TKvLogLevel *TKvLogLevel::OFF()
{
    return &Levels()[lvOFF];
}

static bool SameTextAscii(const QString &a, const QString &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        QChar x = a[i], y = b[i];
        if (x.unicode() < 128 && y.unicode() < 128) {
            if (x.toLower() != y.toLower())
                return false;
        } else if (x != y) {
            return false;
        }
    }
    return true;
}

const TKvLogLevel *TKvLogLevel::Parse(const QString &AName)
{
    for (int i = 0; i < LevelCount; ++i) {
        if (SameTextAscii(Levels()[i].Name(), AName))
            return &Levels()[i];
    }
    return nullptr;
}

bool TKvLogLevel::Passes(const TKvLogLevel *ALevel, const TKvLogLevel *AThreshold)
{
    return ALevel->Value() >= AThreshold->Value() && AThreshold->Value() != OFF()->Value();
}

// ---- Records ----

namespace
{
// Counts every record of the process; never reset, so numbers continue across manager resets.
quint32 recordCounter = 0;

bool IsArray(const QVariant &v)
{
    return v.metaType().id() == QMetaType::QVariantList;
}

bool IsInteger(const QVariant &v)
{
    switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Char:
        return true;
    default:
        return false;
    }
}

bool IsNumeric(const QVariant &v)
{
    const int id = v.metaType().id();
    return IsInteger(v) || id == QMetaType::Bool || id == QMetaType::Double
        || id == QMetaType::Float;
}

// The standard conversion of one value to text; integers in plain decimal, null as "".
QString ValueText(const QVariant &v)
{
    if (v.isNull())
        return QString();
    if (IsInteger(v)) {
        const int id = v.metaType().id();
        const bool isUnsigned = id == QMetaType::UInt || id == QMetaType::ULongLong
            || id == QMetaType::UShort || id == QMetaType::ULong || id == QMetaType::UChar;
        return isUnsigned ? QString::number(v.toULongLong()) : QString::number(v.toLongLong());
    }
    return v.toString();
}

QString ArrayText(const QVariantList &list)
{
    QStringList items;
    for (const QVariant &e : list) {
        if (IsArray(e))
            items << ArrayText(e.toList());
        else if (IsNumeric(e))
            items << ValueText(e);
        else
            items << QLatin1Char('\'') + ValueText(e) + QLatin1Char('\'');
    }
    return QLatin1Char('{') + items.join(QStringLiteral(", ")) + QLatin1Char('}');
}
} // namespace

TKvLogRecord::TKvLogRecord(const TKvLogLevel *ALevel, const QString &ASourceClassName,
    const QString &ASourceMethodName, const QString &AMessage)
    : fLevel(ALevel)
    , fsequenceNumber(++recordCounter)
    , fsourceClassName(ASourceClassName)
    , fsourceMethodName(ASourceMethodName)
    , fmessage(AMessage)
    , fdatetime(QDateTime::currentDateTime())
{
}

QString TKvLogRecord::GetParameters() const
{
    if (!fparameters.isValid())
        return QString();
    if (IsArray(fparameters))
        return ArrayText(fparameters.toList());
    return ValueText(fparameters);
}

// ---- Loggers ----

TKvLogger::TKvLogger(const QString &ALoggerName)
    : floggerName(ALoggerName)
{
}

TKvLogger *TKvLogger::getLogger(const QString &name)
{
    return TKvLogManager::getLogManager()->demandLogger(name);
}

void TKvLogger::addHandler(TKvHandler *AHandler)
{
    fhandlers.append(AHandler);
}

bool TKvLogger::isLoggable(const TKvLogLevel *Alevel) const
{
    return TKvLogLevel::Passes(Alevel, fLevel);
}

void TKvLogger::log(const TKvLogRecord &rec)
{
    if (!isLoggable(rec.Level()))
        return;
    for (TKvLogger *c = this; c; c = c->Parent()) {
        const qsizetype n = c->fhandlers.size();
        for (qsizetype i = 0; i < n; ++i)
            c->fhandlers[i]->publish(rec);
    }
}

void TKvLogger::log(const TKvLogLevel *Alevel, const QString &Amsg)
{
    log(Alevel, QString(), QString(), Amsg);
}

void TKvLogger::log(
    const TKvLogLevel *Alevel, const QString &Asource, const QString &Amethod, const QString &Amsg)
{
    logBuilt(Alevel, Asource, Amethod, Amsg, QVariant());
}

void TKvLogger::log(const TKvLogLevel *Alevel, const QString &Asource, const QString &Amethod,
    const QString &Amsg, const QVariant &AParams)
{
    logBuilt(Alevel, Asource, Amethod, Amsg, AParams);
}

void TKvLogger::log(const TKvLogLevel *Alevel, const QString &Asource, const QString &Amethod,
    const QString &Amsg, const QVariantList &AParams)
{
    logBuilt(Alevel, Asource, Amethod, Amsg, QVariant(AParams));
}

// The threshold comes first: a dropped call builds no record and takes no sequence number.
void TKvLogger::logBuilt(const TKvLogLevel *Alevel, const QString &Asource, const QString &Amethod,
    const QString &Amsg, const QVariant &AParams)
{
    if (!isLoggable(Alevel))
        return;
    TKvLogRecord rec(Alevel, Asource, Amethod, Amsg);
    rec.SetParameters(AParams);
    doLog(rec);
}

void TKvLogger::doLog(TKvLogRecord &lr)
{
    lr.SetLoggerName(floggerName);
    log(lr);
}

void TKvLogger::fine(const QString &Amsg)
{
    log(TKvLogLevel::FINE(), Amsg);
}
void TKvLogger::finer(const QString &Amsg)
{
    log(TKvLogLevel::FINER(), Amsg);
}
void TKvLogger::finest(const QString &Amsg)
{
    log(TKvLogLevel::FINEST(), Amsg);
}
void TKvLogger::info(const QString &Amsg)
{
    log(TKvLogLevel::INFO(), Amsg);
}
void TKvLogger::severe(const QString &Amsg)
{
    log(TKvLogLevel::SEVERE(), Amsg);
}
void TKvLogger::warning(const QString &Amsg)
{
    log(TKvLogLevel::WARNING(), Amsg);
}

static const QString EntryMessage = QStringLiteral("ENTRY");
static const QString ReturnMessage = QStringLiteral("RETURN");

void TKvLogger::entering(const QString &Asource, const QString &Amethod)
{
    log(TKvLogLevel::FINE(), Asource, Amethod, EntryMessage);
}

void TKvLogger::entering(const QString &Asource, const QString &Amethod, const QVariant &AParams)
{
    log(TKvLogLevel::FINE(), Asource, Amethod, EntryMessage, AParams);
}

void TKvLogger::entering(
    const QString &Asource, const QString &Amethod, const QVariantList &AParams)
{
    log(TKvLogLevel::FINE(), Asource, Amethod, EntryMessage, AParams);
}

void TKvLogger::exiting(const QString &Asource, const QString &Amethod)
{
    log(TKvLogLevel::FINE(), Asource, Amethod, ReturnMessage);
}

void TKvLogger::exiting(const QString &Asource, const QString &Amethod, const QVariant &AParams)
{
    log(TKvLogLevel::FINE(), Asource, Amethod, ReturnMessage, AParams);
}

void TKvLogger::exiting(const QString &Asource, const QString &Amethod, const QVariantList &AParams)
{
    log(TKvLogLevel::FINE(), Asource, Amethod, ReturnMessage, AParams);
}

// ---- Formatter base ----

namespace
{
// A time format without its time-zone fields ("t" outside quoted text), the brackets some
// locales put around them ("H:mm:ss (t)") and the blanks before them.
QString WithoutTimeZone(const QString &format)
{
    QString result;
    bool quoted = false;
    for (const QChar c : format) {
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        if (quoted || c != QLatin1Char('t'))
            result += c;
    }
    return result.remove(QStringLiteral("()")).simplified();
}
} // namespace

QString TKvFormatter::DateText(const QDateTime &ADatetime)
{
    const QLocale locale;
    QString date = locale.toString(ADatetime.date(), QLocale::ShortFormat);
    if (ADatetime.time() == QTime(0, 0))
        return date;
    const QString timeFormat = WithoutTimeZone(locale.timeFormat(QLocale::LongFormat));
    return date + QLatin1Char(' ') + locale.toString(ADatetime.time(), timeFormat);
}

// ---- Handler base ----

std::unique_ptr<TKvHandler> TKvHandler::Create(
    const QMetaObject &AClass, const QString &AloggerName)
{
    std::unique_ptr<QObject> object(AClass.newInstance());
    auto handler = std::unique_ptr<TKvHandler>(qobject_cast<TKvHandler *>(object.get()));
    if (!handler)
        throw EAssertionFailed(QStringLiteral("Clase handler ")
            + QString::fromLatin1(AClass.className()) + QStringLiteral(" para ") + AloggerName
            + QStringLiteral(" no desciende de TKvHandler"));
    static_cast<void>(object.release()); // handler owns it now
    handler->floggerName = AloggerName;
    handler->configure();
    return handler;
}

bool TKvHandler::isLoggable(const TKvLogRecord &rec) const
{
    return TKvLogLevel::Passes(rec.Level(), fLevel);
}

void TKvHandler::configure()
{
    const TKvLogManager *manager = TKvLogManager::getLogManager();
    const QString className = QString::fromLatin1(metaObject()->className());
    fLevel = manager->getLevelProperty(className + QStringLiteral(".level"), TKvLogLevel::ALL());
    fFormatter = manager->getFormatterProperty(floggerName + QStringLiteral(".formatter"), nullptr);
    if (!fFormatter)
        fFormatter
            = manager->getFormatterProperty(className + QStringLiteral(".formatter"), nullptr);
}

// ---- Registry of classes ----

namespace
{
QList<const QMetaObject *> &RegisteredClasses()
{
    static QList<const QMetaObject *> classes;
    return classes;
}
} // namespace

void KvRegisterClass(const QMetaObject &AClass)
{
    if (!RegisteredClasses().contains(&AClass))
        RegisteredClasses().append(&AClass);
}

const QMetaObject *KvFindClass(const QString &AName)
{
    for (const QMetaObject *c : RegisteredClasses()) {
        if (QString::fromLatin1(c->className()).compare(AName, Qt::CaseInsensitive) == 0)
            return c;
    }
    return nullptr;
}

// ---- Log manager ----

namespace
{
TKvLogManager *theManager = nullptr;
}

TKvLogManager::TKvLogManager()
    : defaultLevel(TKvLogLevel::ALL())
{
}

TKvLogManager::~TKvLogManager()
{
    while (!fLoggers.isEmpty())
        delete fLoggers.takeLast().second;
    fproperties.clear();
    while (!loadedHandlers.isEmpty())
        delete loadedHandlers.takeLast();
}

TKvLogManager *TKvLogManager::getLogManager()
{
    if (!theManager)
        theManager = new TKvLogManager;
    return theManager;
}

void TKvLogManager::Reset()
{
    TKvLogManager *old = theManager;
    theManager = nullptr;
    delete old;
}

QString TKvLogManager::getProperty(const QString &AName) const
{
    for (const QString &line : fproperties) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq >= 0 && line.left(eq).compare(AName, Qt::CaseInsensitive) == 0)
            return line.mid(eq + 1);
    }
    return QString();
}

TKvLogger *TKvLogManager::demandLogger(const QString &AloggerName)
{
    for (const auto &entry : std::as_const(fLoggers)) {
        if (entry.first.compare(AloggerName, Qt::CaseInsensitive) == 0)
            return entry.second;
    }
    auto logger = std::make_unique<TKvLogger>(AloggerName);
    if (AloggerName != QLatin1String("root"))
        logger->SetParent(getRootLogger());
    TKvLogger *result = logger.release();
    addLogger(result);
    return result;
}

const TKvLogLevel *TKvLogManager::getLevelProperty(
    const QString &Aname, const TKvLogLevel *Adefault) const
{
    const QString value = getProperty(Aname);
    if (value.isEmpty())
        return Adefault;
    const TKvLogLevel *level = TKvLogLevel::Parse(value);
    return level ? level : Adefault;
}

std::unique_ptr<TKvFormatter> TKvLogManager::getFormatterProperty(
    const QString &Aname, std::unique_ptr<TKvFormatter> Adefault) const
{
    const QString value = getProperty(Aname);
    if (value.isEmpty())
        return Adefault;
    const QMetaObject *cls = KvFindClass(value);
    if (!cls)
        throw EAssertionFailed(
            QStringLiteral("No encontrada clase ") + value + QStringLiteral(" para ") + Aname);
    std::unique_ptr<QObject> object(cls->newInstance());
    std::unique_ptr<TKvFormatter> formatter(qobject_cast<TKvFormatter *>(object.get()));
    if (!formatter)
        throw EAssertionFailed(QStringLiteral("Clase formatter ") + value + QStringLiteral(" para ")
            + Aname + QStringLiteral(" no desciende de TKvFormatter"));
    static_cast<void>(object.release()); // formatter owns it now
    return formatter;
}

TKvLogger *TKvLogManager::getRootLogger()
{
    if (!frootLogger)
        frootLogger = demandLogger(QStringLiteral("root"));
    return frootLogger;
}

void TKvLogManager::addLogger(TKvLogger *logger)
{
    const QString name = logger->LoggerName();
    fLoggers.append({ name, logger });
    const TKvLogLevel *level = getLevelProperty(name + QStringLiteral(".level"), nullptr);
    logger->SetLevel(level ? level : defaultLevel);
    loadHandlers(logger, name + QStringLiteral(".handlers"));
}

void TKvLogManager::loadHandlers(TKvLogger *logger, const QString &key)
{
    QString rest = getProperty(key);
    const QString loggerName = logger->LoggerName();
    // Names are separated by single blanks: two blanks in a row give an empty name.
    while (!rest.isEmpty()) {
        const qsizetype blank = rest.indexOf(QLatin1Char(' '));
        const QString name = blank < 0 ? rest : rest.left(blank);
        rest = blank < 0 ? QString() : rest.mid(blank + 1);

        const QMetaObject *cls = KvFindClass(name);
        if (!cls)
            throw EAssertionFailed(QStringLiteral("No encontrada clase ") + name
                + QStringLiteral(" para ") + loggerName);
        if (!cls->inherits(&TKvHandler::staticMetaObject))
            throw EAssertionFailed(QStringLiteral("Clase handler ") + name
                + QStringLiteral(" para ") + loggerName
                + QStringLiteral(" no desciende de TKvHandler"));
        std::unique_ptr<TKvHandler> handler = TKvHandler::Create(*cls, loggerName);
        loadedHandlers.append(handler.get());
        logger->addHandler(handler.release());
    }
}
