// Levels, thresholds, parameter texts, routing and the log manager's registry of loggers.
#include "LogTestSupport.h"

#include "Errors.h"

#include <QtTest>
#include <functional>

using LevelFn = const TKvLogLevel *(*)();
// Data columns hold the level accessor itself; the test body calls it to get the shared level
// object.
Q_DECLARE_METATYPE(LevelFn)
using LoggerCall = std::function<void(TKvLogger *)>;
// Each data row carries a lambda that makes exactly one call on the logger under test.
Q_DECLARE_METATYPE(LoggerCall)

namespace
{
// Handlers keys name this class; lookups of it succeed only after the class has been registered.
const QString Recorder = QStringLiteral("TKvRecordingHandler");

// Lists the levels of the recorded entries, in the order they were published.
QStringList RecordedLevels()
{
    QStringList levels;
    for (const TRecordedEntry &e : TKvRecordingHandler::Entries())
        levels << e.level;
    return levels;
}
} // namespace

class TestLogCore : public QObject
{
    Q_OBJECT

private slots:
    void init() { fFixture = std::make_unique<TLogDirFixture>(); }
    void cleanup() { fFixture.reset(); }

    void levelsHaveTheirNamesAndValues_data();
    void levelsHaveTheirNamesAndValues();
    void parseIgnoresAsciiCaseOnly_data();
    void parseIgnoresAsciiCaseOnly();
    void loggerThreshold_data();
    void loggerThreshold();
    void parameterText_data();
    void parameterText();
    void convenienceOperationsLogAtTheirOwnLevel_data();
    void convenienceOperationsLogAtTheirOwnLevel();
    void recordsReachOwnHandlersThenRoot();
    void onlyTheFirstLoggersThresholdCounts();
    void handlerAddedTwicePublishesTwice();
    void doLogRenamesButLogRecordKeepsName();
    void droppedCallsTakeNoSequenceNumber();
    void sequenceNumbersContinueAcrossReset();
    void loggerNamesIgnoreCase();
    void rootIsRegisteredFirstAndHandlersFreedLastToFirst();
    void onlyLowerCaseRootIsTheRoot();
    void failingRootHandlersKeepRootRegistered();
    void resetGivesManagerWithEmptyProperties();
    void handlerKeyFailures_data();
    void handlerKeyFailures();
    void handlerKeySplitting_data();
    void handlerKeySplitting();
    void handlerFormatterKeyOfLoggerWins();
    void formatterKeyFailures_data();
    void formatterKeyFailures();

private:
    std::unique_ptr<TLogDirFixture> fFixture;
};

// WARNING has a higher value than SEVERE, and OFF is far above both; the threshold rows below rely
// on this order.
void TestLogCore::levelsHaveTheirNamesAndValues_data()
{
    QTest::addColumn<LevelFn>("level");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("value");
    QTest::newRow("ALL") << LevelFn(&TKvLogLevel::ALL) << "ALL" << 0;
    QTest::newRow("CONFIG") << LevelFn(&TKvLogLevel::CONFIG) << "CONFIG" << 1;
    QTest::newRow("FINE") << LevelFn(&TKvLogLevel::FINE) << "FINE" << 2;
    QTest::newRow("FINER") << LevelFn(&TKvLogLevel::FINER) << "FINER" << 3;
    QTest::newRow("FINEST") << LevelFn(&TKvLogLevel::FINEST) << "FINEST" << 4;
    QTest::newRow("INFO") << LevelFn(&TKvLogLevel::INFO) << "INFO" << 5;
    QTest::newRow("SEVERE") << LevelFn(&TKvLogLevel::SEVERE) << "SEVERE" << 6;
    QTest::newRow("WARNING") << LevelFn(&TKvLogLevel::WARNING) << "WARNING" << 7;
    QTest::newRow("OFF") << LevelFn(&TKvLogLevel::OFF) << "OFF" << 100;
}

void TestLogCore::levelsHaveTheirNamesAndValues()
{
    QFETCH(LevelFn, level);
    QFETCH(QString, name);
    QFETCH(int, value);
    QCOMPARE(level()->Name(), name);
    QCOMPARE(int(level()->Value()), value);
    // One shared object per level: the level a configuration names is that very object.
    QCOMPARE(TKvLogLevel::Parse(name), level());
}

// Parse compares the whole text while ignoring ASCII case; it does no trimming, accepts no prefix,
// and gives null for empty text or a non-ASCII letter.
void TestLogCore::parseIgnoresAsciiCaseOnly_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<LevelFn>("expected");
    QTest::newRow("lower") << "warning" << LevelFn(&TKvLogLevel::WARNING);
    QTest::newRow("mixed") << "FiNeSt" << LevelFn(&TKvLogLevel::FINEST);
    QTest::newRow("exact") << "OFF" << LevelFn(&TKvLogLevel::OFF);
    QTest::newRow("info") << "info" << LevelFn(&TKvLogLevel::INFO);
    QTest::newRow("trailing blank") << "Info " << LevelFn(nullptr);
    QTest::newRow("leading blank") << " INFO" << LevelFn(nullptr);
    QTest::newRow("prefix") << "INF" << LevelFn(nullptr);
    QTest::newRow("empty") << "" << LevelFn(nullptr);
    QTest::newRow("non-ASCII letter") << QString::fromUtf8("\xC4\xB0NFO") << LevelFn(nullptr);
}

void TestLogCore::parseIgnoresAsciiCaseOnly()
{
    QFETCH(QString, text);
    QFETCH(LevelFn, expected);
    // A row with a null accessor expects Parse to return nullptr.
    QCOMPARE(TKvLogLevel::Parse(text), expected ? expected() : nullptr);
}

// A record passes when its value is at least the threshold's; a threshold of OFF drops everything,
// OFF records included. For example FINEST, value 4, passes all.mid(4), which is FINEST through
// OFF.
void TestLogCore::loggerThreshold_data()
{
    QTest::addColumn<QString>("threshold");
    QTest::addColumn<QStringList>("passed");
    const QStringList all { "ALL", "CONFIG", "FINE", "FINER", "FINEST", "INFO", "SEVERE", "WARNING",
        "OFF" };
    QTest::newRow("ALL passes everything, OFF too") << "ALL" << all;
    QTest::newRow("OFF passes nothing") << "OFF" << QStringList();
    QTest::newRow("FINE") << "FINE" << all.mid(2);
    QTest::newRow("FINEST drops FINE") << "FINEST" << all.mid(4);
    QTest::newRow("INFO") << "INFO" << QStringList { "INFO", "SEVERE", "WARNING", "OFF" };
    QTest::newRow("WARNING drops SEVERE") << "WARNING" << QStringList { "WARNING", "OFF" };
}

// Logs once at every level through a logger with the given threshold and a recording handler.
void TestLogCore::loggerThreshold()
{
    QFETCH(QString, threshold);
    QFETCH(QStringList, passed);
    // X's recorder is its only handler and root has none, so the entries show only X's decisions.
    UseProperties({ "X.level=" + threshold, "X.handlers=" + Recorder });
    TKvLogger *logger = TKvLogger::getLogger("X");
    for (const char *name :
        { "ALL", "CONFIG", "FINE", "FINER", "FINEST", "INFO", "SEVERE", "WARNING", "OFF" })
        logger->log(TKvLogLevel::Parse(name), "S", "M", "msg", QVariant());
    QCOMPARE(RecordedLevels(), passed);
}

// An invalid or null parameter gives empty text, and a single scalar gives its plain text. A list
// is written in braces with ", " between elements, nested lists recursively. Text, null and
// date-time elements are single-quoted without escaping, while numbers and booleans are not
// quoted.
void TestLogCore::parameterText_data()
{
    QTest::addColumn<QVariant>("params");
    QTest::addColumn<QString>("text");
    const QVariantList nested { 1, "abc", QVariantList { 2, "x" } };
    QTest::newRow("no parameters") << QVariant() << "";
    QTest::newRow("null") << QVariant::fromValue(nullptr) << "";
    QTest::newRow("single text unquoted") << QVariant("abc") << "abc";
    QTest::newRow("text with CR unchanged") << QVariant("a\rb\"c") << "a\rb\"c";
    QTest::newRow("single integer") << QVariant(42) << "42";
    QTest::newRow("empty list") << QVariant(QVariantList()) << "{}";
    QTest::newRow("nested list") << QVariant(nested) << "{1, 'abc', {2, 'x'}}";
    QTest::newRow("nested empty list")
        << QVariant(QVariantList { QVariant(QVariantList()) }) << "{{}}";
    // The quint64 maximum shows that unsigned kinds are printed in full, without turning negative.
    QTest::newRow("integer kinds unquoted") << QVariant(QVariantList {
        QVariant::fromValue<qint8>(-5), QVariant::fromValue<quint8>(200),
        QVariant::fromValue<qint16>(-300), QVariant::fromValue<quint64>(18446744073709551615ull) })
                                            << "{-5, 200, -300, 18446744073709551615}";
    QTest::newRow("boolean and double unquoted")
        << QVariant(QVariantList { true, 1.5 }) << "{true, 1.5}";
    QTest::newRow("text quoted, inner quote kept")
        << QVariant(QVariantList { "it's" }) << "{'it's'}";
    QTest::newRow("null element quoted empty")
        << QVariant(QVariantList { QVariant::fromValue(nullptr) }) << "{''}";
    // A date-time element uses ISO form with milliseconds.
    QTest::newRow("date-time quoted")
        << QVariant(QVariantList { QDateTime(QDate(2024, 3, 3), QTime(1, 2, 3)) })
        << "{'2024-03-03T01:02:03.000'}";
}

void TestLogCore::parameterText()
{
    QFETCH(QVariant, params);
    QFETCH(QString, text);
    TKvLogRecord rec(TKvLogLevel::INFO(), "S", "M", "msg");
    // A new record has null parameter text until SetParameters is called.
    QCOMPARE(rec.GetParameters(), QString());
    rec.SetParameters(params);
    QCOMPARE(rec.GetParameters(), text);
}

// Each shortcut logs at its own level. entering and exiting use FINE, with ENTRY or RETURN as the
// message and the given source and method. Their optional argument is formatted the same way
// SetParameters formats it.
void TestLogCore::convenienceOperationsLogAtTheirOwnLevel_data()
{
    QTest::addColumn<LoggerCall>("call");
    QTest::addColumn<QString>("level");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("parameters");
    QTest::newRow("fine") << LoggerCall([](TKvLogger *l) { l->fine("m"); }) << "FINE"
                          << "m"
                          << "";
    QTest::newRow("finer") << LoggerCall([](TKvLogger *l) { l->finer("m"); }) << "FINER"
                           << "m"
                           << "";
    QTest::newRow("finest") << LoggerCall([](TKvLogger *l) { l->finest("m"); }) << "FINEST"
                            << "m"
                            << "";
    QTest::newRow("info") << LoggerCall([](TKvLogger *l) { l->info("m"); }) << "INFO"
                          << "m"
                          << "";
    QTest::newRow("severe") << LoggerCall([](TKvLogger *l) { l->severe("m"); }) << "SEVERE"
                            << "m"
                            << "";
    QTest::newRow("warning") << LoggerCall([](TKvLogger *l) { l->warning("m"); }) << "WARNING"
                             << "m"
                             << "";
    QTest::newRow("entering") << LoggerCall([](TKvLogger *l) { l->entering("S", "M"); }) << "FINE"
                              << "ENTRY"
                              << "";
    QTest::newRow("entering value")
        << LoggerCall([](TKvLogger *l) { l->entering("S", "M", QVariant(7)); }) << "FINE"
        << "ENTRY"
        << "7";
    QTest::newRow("entering list")
        << LoggerCall([](TKvLogger *l) { l->entering("S", "M", QVariantList { "a" }); }) << "FINE"
        << "ENTRY"
        << "{'a'}";
    QTest::newRow("exiting") << LoggerCall([](TKvLogger *l) { l->exiting("S", "M"); }) << "FINE"
                             << "RETURN"
                             << "";
    QTest::newRow("exiting list") << LoggerCall([](TKvLogger *l) {
        l->exiting("S", "M", QVariantList());
    }) << "FINE"
                                  << "RETURN"
                                  << "{}";
}

void TestLogCore::convenienceOperationsLogAtTheirOwnLevel()
{
    QFETCH(LoggerCall, call);
    QFETCH(QString, level);
    QFETCH(QString, message);
    QFETCH(QString, parameters);
    UseProperties({ "X.handlers=" + Recorder });
    call(TKvLogger::getLogger("X"));
    QCOMPARE(TKvRecordingHandler::Entries().size(), 1);
    const TRecordedEntry e = TKvRecordingHandler::Entries().first();
    QCOMPARE(e.level, level);
    QCOMPARE(e.message, message);
    QCOMPARE(e.parameters, parameters);
    // Only the ENTRY and RETURN rows pass a source and method, so only those rows are checked for
    // them.
    if (message != QLatin1String("m")) {
        QCOMPARE(e.source, QStringLiteral("S"));
        QCOMPARE(e.method, QStringLiteral("M"));
    }
}

void TestLogCore::recordsReachOwnHandlersThenRoot()
{
    // The value is split on single blanks, so the two class names give X two separate handlers.
    UseProperties({ "root.handlers=" + Recorder, "X.handlers=" + Recorder + " " + Recorder });
    TKvLogger::getLogger("X")->log(TKvLogLevel::INFO(), "S", "M", "msg", QVariant("p"));
    QStringList receivers;
    for (const TRecordedEntry &e : TKvRecordingHandler::Entries()) {
        receivers << e.handlerLogger;
        QCOMPARE(e.loggerName, QStringLiteral("X"));
    }
    // X's handlers publish first, in key order, then root's; each entry keeps the record's logger
    // name X.
    QCOMPARE(receivers, (QStringList { "X", "X", "root" }));
    QCOMPARE(TKvLogger::getLogger("X")->Parent(), TKvLogger::getLogger("root"));
    QCOMPARE(TKvLogger::getLogger("root")->Parent(), nullptr);
}

// Root's OFF threshold drops the record logged straight through root. A record logged through X is
// judged only by X's ALL threshold, and root's handler then publishes it without checking root's
// level.
void TestLogCore::onlyTheFirstLoggersThresholdCounts()
{
    UseProperties({ "root.level=OFF", "root.handlers=" + Recorder });
    TKvLogger::getLogger("root")->log(TKvLogLevel::WARNING(), "S", "M", "through root", QVariant());
    TKvLogger::getLogger("X")->log(TKvLogLevel::CONFIG(), "S", "M", "through X", QVariant());
    QCOMPARE(TKvRecordingHandler::Entries().size(), 1);
    QCOMPARE(TKvRecordingHandler::Entries().first().message, QStringLiteral("through X"));
}

void TestLogCore::handlerAddedTwicePublishesTwice()
{
    UseProperties({ "X.handlers=" + Recorder });
    TKvLogger *logger = TKvLogger::getLogger("X");
    // The stack handler is added twice, so with the configured recorder the single info call is
    // published three times.
    TKvRecordingHandler extra;
    logger->addHandler(&extra);
    logger->addHandler(&extra);
    logger->info("m");
    QCOMPARE(TKvRecordingHandler::Entries().size(), 3);
}

// log(rec) publishes the record under the name it already carries, while doLog first sets the name
// to the logger's own.
void TestLogCore::doLogRenamesButLogRecordKeepsName()
{
    UseProperties({ "X.handlers=" + Recorder });
    TKvLogger *logger = TKvLogger::getLogger("X");
    TKvLogRecord rec(TKvLogLevel::INFO(), "S", "M", "msg");
    rec.SetLoggerName("other");
    logger->log(rec);
    QCOMPARE(rec.LoggerName(), QStringLiteral("other"));
    logger->doLog(rec);
    QCOMPARE(rec.LoggerName(), QStringLiteral("X"));
    QCOMPARE(TKvRecordingHandler::Entries().at(0).loggerName, QStringLiteral("other"));
    QCOMPARE(TKvRecordingHandler::Entries().at(1).loggerName, QStringLiteral("X"));
}

// Only records that pass the logger threshold take a sequence number, so the FINE call leaves no
// gap.
void TestLogCore::droppedCallsTakeNoSequenceNumber()
{
    UseProperties({ "X.level=INFO", "X.handlers=" + Recorder });
    TKvLogger *logger = TKvLogger::getLogger("X");
    logger->log(TKvLogLevel::INFO(), "S", "M", "1", QVariant());
    logger->log(TKvLogLevel::FINE(), "S", "M", "dropped", QVariant());
    logger->log(TKvLogLevel::SEVERE(), "S", "M", "2", QVariantList());
    const auto &entries = TKvRecordingHandler::Entries();
    QCOMPARE(entries.size(), 2);
    QCOMPARE(entries.at(1).sequence, entries.at(0).sequence + 1);
}

// The sequence counter is not part of the manager, so a reset does not restart it.
void TestLogCore::sequenceNumbersContinueAcrossReset()
{
    UseProperties({ "X.handlers=" + Recorder });
    TKvLogger::getLogger("X")->info("before");
    UseProperties({ "Y.handlers=" + Recorder });
    TKvLogger::getLogger("Y")->info("after");
    const auto &entries = TKvRecordingHandler::Entries();
    QCOMPARE(entries.size(), 2);
    QVERIFY(entries.at(0).sequence > 0);
    QCOMPARE(entries.at(1).sequence, entries.at(0).sequence + 1);
}

// Lookup ignores case, but the logger keeps the spelling of the first demand.
void TestLogCore::loggerNamesIgnoreCase()
{
    TKvLogger *upper = TKvLogger::getLogger("STARTUP");
    QCOMPARE(TKvLogger::getLogger("startup"), upper);
    QCOMPARE(upper->LoggerName(), QStringLiteral("STARTUP"));
}

// The first demand of any other logger registers and configures the root logger before it;
// the manager frees the handlers from the last created to the first.
void TestLogCore::rootIsRegisteredFirstAndHandlersFreedLastToFirst()
{
    // The root logger is built before X, and X's two handlers are made in the order they are
    // listed.
    UseProperties({ "X.handlers=" + Recorder + " " + Recorder, "root.handlers=" + Recorder,
        "Y.handlers=" + Recorder });
    TKvLogger::getLogger("X");
    TKvLogger::getLogger("Y");
    QCOMPARE(TKvRecordingHandler::Lifecycle(),
        (QStringList { "made root", "made X", "made X", "made Y" }));
    TKvRecordingHandler::Lifecycle().clear();
    // The reset frees the handlers in reverse order of creation.
    TKvLogManager::Reset();
    QCOMPARE(TKvRecordingHandler::Lifecycle(),
        (QStringList { "freed Y", "freed X", "freed X", "freed root" }));
}

// Only the exact name "root" is the root logger; "ROOT" is an ordinary logger under it, and its
// keys are found without regard to case.
void TestLogCore::onlyLowerCaseRootIsTheRoot()
{
    UseProperties({ "root.handlers=" + Recorder });
    // Demanding "ROOT" first registers the real root; "ROOT" then reads root.handlers, because
    // keys ignore case, and gets its own recorder.
    TKvLogger *upper = TKvLogger::getLogger("ROOT");
    TKvLogger *root = TKvLogger::getLogger("root");
    QVERIFY(upper != root);
    QCOMPARE(upper->LoggerName(), QStringLiteral("ROOT"));
    QCOMPARE(upper->Parent(), root);
    QCOMPARE(root->LoggerName(), QStringLiteral("root"));
    QCOMPARE(root->Parent(), nullptr);
    // "Root" resolves to the root logger, not to the separately registered "ROOT".
    QCOMPARE(TKvLogger::getLogger("Root"), root);
    QCOMPARE(TKvRecordingHandler::Lifecycle(), (QStringList { "made root", "made ROOT" }));
    upper->info("m");
    // One info call through ROOT reaches ROOT's recorder and then root's, giving two entries.
    QCOMPARE(TKvRecordingHandler::Entries().size(), 2);
}

// A failure while the root logger gets its handlers reaches the first demand; the root logger
// keeps the handlers made before it, and later demands build the other logger under it.
void TestLogCore::failingRootHandlersKeepRootRegistered()
{
    // The recorder listed before the unknown name is made and kept by root before the failure.
    UseProperties({ "root.handlers=" + Recorder + " Nothing" });
    try {
        TKvLogger::getLogger("X");
        // Reached only if the demand returns without throwing.
        QFAIL("the demand should fail");
    } catch (const EAssertionFailed &e) {
        QCOMPARE(e.Message(), QStringLiteral("No encontrada clase Nothing para root"));
    }
    TKvLogger *logger = TKvLogger::getLogger("X");
    QCOMPARE(logger->Parent(), TKvLogger::getLogger("root"));
    logger->info("m");
    // The second demand does not rebuild root's handlers, and X has no handlers key, so the one
    // entry is root's.
    QCOMPARE(TKvRecordingHandler::Lifecycle(), QStringList { "made root" });
    QCOMPARE(TKvRecordingHandler::Entries().size(), 1);
    QCOMPARE(TKvRecordingHandler::Entries().first().handlerLogger, QStringLiteral("root"));
}

void TestLogCore::resetGivesManagerWithEmptyProperties()
{
    UseProperties({ "X.level=OFF", "X.handlers=" + Recorder });
    QCOMPARE(TKvLogger::getLogger("X")->Level(), TKvLogLevel::OFF());
    TKvLogManager::Reset();
    // After a reset the manager has no properties, so a new X falls back to ALL and gets no
    // handlers.
    QVERIFY(TKvLogManager::getLogManager()->properties().isEmpty());
    TKvLogger *fresh = TKvLogger::getLogger("X");
    QCOMPARE(fresh->Level(), TKvLogLevel::ALL());
    fresh->info("m");
    QVERIFY(TKvRecordingHandler::Entries().isEmpty());
}

// created is the number of handlers constructed before the failure stopped the key. Splitting on
// each single blank leaves an empty name between two blanks, or first when the value starts with a
// blank. A comma is no separator, and a registered formatter class is rejected as a handler.
void TestLogCore::handlerKeyFailures_data()
{
    QTest::addColumn<QString>("handlers");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("created");
    QTest::newRow("unknown class") << "Nothing"
                                   << "No encontrada clase Nothing para X" << 0;
    QTest::newRow("two blanks give an empty name after the first handler")
        << Recorder + "  " + Recorder << "No encontrada clase  para X" << 1;
    // The empty name comes first, so the failure happens before any recorder is made.
    QTest::newRow("leading blank") << " " + Recorder << "No encontrada clase  para X" << 0;
    QTest::newRow("comma is part of the name")
        << Recorder + "," + Recorder
        << "No encontrada clase " + Recorder + "," + Recorder + " para X" << 0;
    // The class is found, so this failure comes from the type check rather than the lookup.
    QTest::newRow("formatter is not a handler")
        << Recorder + " TKvJsonTextFormatter"
        << "Clase handler TKvJsonTextFormatter para X no desciende de TKvHandler" << 1;
}

// The failure reaches the caller; the logger stays registered with the handlers made before,
// and the failing name is not tried again.
void TestLogCore::handlerKeyFailures()
{
    QFETCH(QString, handlers);
    QFETCH(QString, message);
    QFETCH(int, created);
    UseProperties({ "X.level=INFO", "X.handlers=" + handlers });
    try {
        TKvLogger::getLogger("X");
        QFAIL("the demand should fail");
    } catch (const EAssertionFailed &e) {
        QCOMPARE(e.Message(), message);
    }
    // This demand returns the logger already registered and does not retry the handlers key; the
    // level read before the failure stays INFO.
    TKvLogger *logger = TKvLogger::getLogger("X");
    QCOMPARE(logger->Level(), TKvLogLevel::INFO());
    logger->info("m");
    QCOMPARE(TKvRecordingHandler::Entries().size(), created);
    // CreatedCount matching the entries shows that no handler was made on the second demand.
    QCOMPARE(TKvRecordingHandler::CreatedCount, created);
}

// A single trailing blank adds no name and no failure, the class name is looked up without regard
// to case, and an empty value gives no handlers.
void TestLogCore::handlerKeySplitting_data()
{
    QTest::addColumn<QString>("handlers");
    QTest::addColumn<int>("created");
    QTest::newRow("one") << Recorder << 1;
    QTest::newRow("two") << Recorder + " " + Recorder << 2;
    QTest::newRow("single trailing blank") << Recorder + " " << 1;
    QTest::newRow("class name ignores case") << Recorder.toLower() << 1;
    QTest::newRow("empty value") << "" << 0;
}

void TestLogCore::handlerKeySplitting()
{
    QFETCH(QString, handlers);
    QFETCH(int, created);
    UseProperties({ "X.handlers=" + handlers });
    TKvLogger::getLogger("X")->info("m");
    QCOMPARE(TKvRecordingHandler::Entries().size(), created);
}

// The handler reads the logger's formatter key before its class's: X has its own key and gets
// TKvCSVTextFormatter2, while Y falls back to the recorder's. Its level comes from the class key
// WARNING.
void TestLogCore::handlerFormatterKeyOfLoggerWins()
{
    UseProperties({ "X.formatter=TKvCSVTextFormatter2", Recorder + ".formatter=TKvCSVTextFormatter",
        "Y.handlers=" + Recorder, "X.handlers=" + Recorder, Recorder + ".level=WARNING" });
    // Create builds a handler for a given logger name without demanding the logger; the unique_ptr
    // owns it and no logger holds it.
    std::unique_ptr<TKvHandler> forX
        = TKvHandler::Create(TKvRecordingHandler::staticMetaObject, "X");
    std::unique_ptr<TKvHandler> forY
        = TKvHandler::Create(TKvRecordingHandler::staticMetaObject, "Y");
    QCOMPARE(forX->Formatter()->metaObject()->className(), "TKvCSVTextFormatter2");
    QCOMPARE(forY->Formatter()->metaObject()->className(), "TKvCSVTextFormatter");
    QCOMPARE(forX->Level(), TKvLogLevel::WARNING());
    QCOMPARE(forX->loggerName(), QStringLiteral("X"));
}

// The failure message names the full key, "X.formatter", not only the logger.
void TestLogCore::formatterKeyFailures_data()
{
    QTest::addColumn<QString>("formatter");
    QTest::addColumn<QString>("message");
    QTest::newRow("unknown class") << "Nothing"
                                   << "No encontrada clase Nothing para X.formatter";
    QTest::newRow("handler is not a formatter")
        << Recorder
        << "Clase formatter " + Recorder + " para X.formatter no desciende de TKvFormatter";
}

// A formatter key that names no formatter class fails the handler's creation, so the logger
// gets no handler and no log file is started.
void TestLogCore::formatterKeyFailures()
{
    QFETCH(QString, formatter);
    QFETCH(QString, message);
    // A JSON file handler would start its log file when created, so an empty log directory shows
    // that the handler was never made.
    UseProperties({ "X.formatter=" + formatter, "X.handlers=TKvJsonFileHandler" });
    try {
        TKvLogger::getLogger("X");
        QFAIL("the demand should fail");
    } catch (const EAssertionFailed &e) {
        QCOMPARE(e.Message(), message);
    }
    QVERIFY(fFixture->LogFiles().isEmpty());
}

// Runs the core tests through QTest::qExec, with init and cleanup around each slot.
int RunLogCoreTests(int argc, char **argv)
{
    TestLogCore tests;
    return QTest::qExec(&tests, argc, argv);
}

#include "tst_log_core.moc"
