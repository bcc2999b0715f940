// The logging properties: key lookup, level keys, the default lines and reading kvlog.config.
#include "LogTestSupport.h"

#include "Errors.h"
#include "UKvLog.h"

#include <QDir>
#include <QStringEncoder>
#include <QtTest>

namespace
{
// These are the lines the manager holds when no kvlog.config exists, compared verbatim; blank and
// '#' lines are kept as lines, and only the root level is set to OFF.
const QStringList DefaultLines {
    "# Global logging properties.",
    "# ------------------------------------------",
    "root.handlers=TKvFileHandlerNULL",
    "root.level=OFF",
    "",
    "# Handlers",
    "# -----------------------------------------",
    "",
    "# --- TKvVarnockFormatter ---",
    "# Override of global logging level",
    "#TKvVarnockHandler.formatter=TKvVarnockFormatter",
    "#TKvVarnockHandler.level=INFO",
    "",
    "# --- TKvFileHandler ---",
    "# Override of global logging level",
    "TKvJsonFileHandler.formatter=TKvJsonTextFormatter",
    "TKvJsonFileHandler.level=OFF",
    "",
    "# Loggers",
    "# -----------------------------------------",
    "# Override of handlers logging level",
    "#faturas.handlers=TKvJsonFileHandler",
    "#mensagens.handlers=TKvJsonFileHandler",
};

// The encoder writes no byte order mark; each data row prepends the mark bytes itself.
QByteArray Utf16(const QString &text, QStringEncoder::Encoding encoding)
{
    QStringEncoder encoder(encoding);
    return encoder(text);
}
} // namespace

class TestLogConfig : public QObject
{
    Q_OBJECT

private slots:
    // Each test function gets a new fixture, so it starts with a reset manager and empty recording
    // lists; cleanup restores the environment.
    void init() { fFixture = std::make_unique<TLogDirFixture>(); }
    void cleanup() { fFixture.reset(); }

    void propertyLookup_data();
    void propertyLookup();
    void levelKey_data();
    void levelKey();
    void configFileName();
    void configFileNextToProgramThenInUserConfig();
    void withoutConfigFileDefaultsDiscardEverything();
    void configFileLines_data();
    void configFileLines();
    void unreadableConfigFileFails();
    void loadingFreesEarlierLoggersAndHandlers();
    void configFileRoutesPesocruToCsvAndRoot();

private:
    std::unique_ptr<TLogDirFixture> fFixture;
};

// The key is everything before the first '=', blanks included, and its case is ignored; the value
// is everything after that '='. The first matching line wins, lines without '=' never match, '#'
// is an ordinary character, and a missing key gives an empty string.
void TestLogConfig::propertyLookup_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::newRow("plain") << QStringList { "a=1" } << "a"
                           << "1";
    QTest::newRow("key ignores case") << QStringList { "Root.Level=OFF" } << "root.level"
                                      << "OFF";
    // The line's key is "root.level " with a trailing blank, so a lookup of "root.level" finds
    // nothing.
    QTest::newRow("blank before = belongs to the key")
        << QStringList { "root.level = OFF" } << "root.level"
        << "";
    QTest::newRow("blanks are kept") << QStringList { "root.level = OFF" } << "root.level "
                                     << " OFF";
    QTest::newRow("value runs to the end, more = included") << QStringList { "a=b=c " } << "a"
                                                            << "b=c ";
    QTest::newRow("first matching line wins") << QStringList { "a=1", "A=2" } << "a"
                                              << "1";
    // A bare "a" has no '=', so the search moves on and finds the second line.
    QTest::newRow("line without = is never found") << QStringList { "a", "a=2" } << "a"
                                                   << "2";
    QTest::newRow("# has no meaning of its own") << QStringList { "#a=1" } << "#a"
                                                 << "1";
    QTest::newRow("commented key is not the key") << QStringList { "#a=1" } << "a"
                                                  << "";
    QTest::newRow("empty key") << QStringList { "=x" } << ""
                               << "x";
}

void TestLogConfig::propertyLookup()
{
    QFETCH(QStringList, lines);
    QFETCH(QString, key);
    QFETCH(QString, value);
    UseProperties(lines);
    QCOMPARE(TKvLogManager::getLogManager()->getProperty(key), value);
}

// Unknown, empty or blank-padded values leave the threshold at its default of ALL.
void TestLogConfig::levelKey_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("threshold");
    QTest::newRow("no key") << QStringList() << "ALL";
    QTest::newRow("lower case name") << QStringList { "STARTUP.level=info" } << "INFO";
    QTest::newRow("key ignores case") << QStringList { "startup.LEVEL=SEVERE" } << "SEVERE";
    QTest::newRow("unknown name") << QStringList { "STARTUP.level=INF" } << "ALL";
    QTest::newRow("empty value") << QStringList { "STARTUP.level=" } << "ALL";
    // An empty value still counts as the first matching line, so the OFF line is never read.
    QTest::newRow("empty value is absent, later line not seen")
        << QStringList { "STARTUP.level=", "STARTUP.level=OFF" } << "ALL";
    // Parse does no trimming, so "OFF " is an unknown name.
    QTest::newRow("trailing blank") << QStringList { "STARTUP.level=OFF " } << "ALL";
}

void TestLogConfig::levelKey()
{
    QFETCH(QStringList, lines);
    QFETCH(QString, threshold);
    UseProperties(lines);
    QCOMPARE(TKvLogger::getLogger("STARTUP")->Level()->Name(), threshold);
}

// The file name joins the application directory and kvlog.config; a trailing slash does not double
// the separator, and an empty directory falls back to QCoreApplication::applicationDirPath().
void TestLogConfig::configFileName()
{
    QCOMPARE(getConfigFileName(), fFixture->Path() + "/kvlog.config");
    KvSetApplicationDir(fFixture->Path() + "/");
    QCOMPARE(getConfigFileName(), fFixture->Path() + "/kvlog.config");
    KvSetApplicationDir(QString());
    QCOMPARE(KvApplicationDir(), QCoreApplication::applicationDirPath());
}

// kvlog.config next to the program wins; without it the user's own one is read.
void TestLogConfig::configFileNextToProgramThenInUserConfig()
{
    // The per-user file sits under the XDG_CONFIG_HOME that the fixture pointed into its
    // directory.
    const QString perUser = fFixture->UserConfigPath() + "/VarnockSerialServer/kvlog.config";
    QVERIFY(QDir().mkpath(QFileInfo(perUser).path()));
    WriteBytes(perUser, "user=1\n");
    QCOMPARE(getConfigFileName(), perUser);
    // loadConfiguration reads whichever file getConfigFileName picked; the stored lines have no
    // line breaks.
    loadConfiguration();
    QCOMPARE(TKvLogManager::getLogManager()->properties(), QStringList { "user=1" });

    // Once a file exists next to the program it is chosen, even though the per-user file is still
    // there.
    WriteBytes(fFixture->Path() + "/kvlog.config", "program=1\n");
    QCOMPARE(getConfigFileName(), fFixture->Path() + "/kvlog.config");
    loadConfiguration();
    QCOMPARE(TKvLogManager::getLogManager()->properties(), QStringList { "program=1" });
}

void TestLogConfig::withoutConfigFileDefaultsDiscardEverything()
{
    // With no config file anywhere, initialization installs DefaultLines.
    KvInitializeLogging();
    QCOMPARE(TKvLogManager::getLogManager()->properties(), DefaultLines);
    QCOMPARE(TKvLogger::getLogger("root")->Level(), TKvLogLevel::OFF());
    for (const char *name : { "PESOCRU", "STARTUP", "root", "faturas" }) {
        TKvLogger *logger = TKvLogger::getLogger(name);
        QCOMPARE(
            logger->Level(), QString(name) == "root" ? TKvLogLevel::OFF() : TKvLogLevel::ALL());
        // OFF has the highest value, so this record passes an ALL threshold; the test still
        // expects nothing on disk.
        logger->log(TKvLogLevel::OFF(), "S", "M", "m", QVariant("x"));
        logger->log(TKvLogLevel::INFO(), "S", "M", "m", QVariantList());
    }
    // The handlers are freed before the checks, so any file they write while closing would exist
    // by now.
    TKvLogManager::Reset();
    QVERIFY(!QDir(fFixture->LogDirPath()).exists());
    // The temporary directory must hold no entry at all, not even the user-state or user-config
    // directories.
    QCOMPARE(
        QDir(fFixture->Path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
}

// LF, CR and CR LF each end a line, while LF followed by CR counts as two breaks. A final break
// adds no empty line, an empty file gives no lines and blanks are kept. A BOM picks UTF-8, UTF-16
// LE or UTF-16 BE; without one the locale encoding is used.
void TestLogConfig::configFileLines_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("lines");
    // The literal is split so the hex escape does not absorb the letter that follows it.
    const QString accented = QString::fromUtf8("a=Balan\xC3\xA7"
                                               "a");
    QTest::newRow("LF") << QByteArray("a=1\nb=2\n") << QStringList { "a=1", "b=2" };
    QTest::newRow("CR") << QByteArray("a=1\rb=2") << QStringList { "a=1", "b=2" };
    QTest::newRow("CR LF") << QByteArray("a=1\r\nb=2\r\n") << QStringList { "a=1", "b=2" };
    QTest::newRow("LF CR is two breaks")
        << QByteArray("a=1\n\rb=2") << QStringList { "a=1", "", "b=2" };
    QTest::newRow("empty lines kept") << QByteArray("\r\n\r\nx") << QStringList { "", "", "x" };
    // A lone break ends one empty line and starts nothing after it, so the result is one line.
    QTest::newRow("lone break is one empty line") << QByteArray("\r\n") << QStringList { "" };
    QTest::newRow("empty file") << QByteArray() << QStringList();
    QTest::newRow("blanks kept") << QByteArray(" a = 1 \n") << QStringList { " a = 1 " };
    QTest::newRow("UTF-8 BOM") << QByteArray("\xEF\xBB\xBF") + accented.toUtf8() + "\r\nb=2"
                               << QStringList { accented, "b=2" };
    QTest::newRow("UTF-16 LE BOM")
        << QByteArray("\xFF\xFE", 2) + Utf16(accented + "\nb=2\n", QStringEncoder::Utf16LE)
        << QStringList { accented, "b=2" };
    QTest::newRow("UTF-16 BE BOM")
        << QByteArray("\xFE\xFF", 2) + Utf16(accented + "\rb=2", QStringEncoder::Utf16BE)
        << QStringList { accented, "b=2" };
    QTest::newRow("no BOM: locale encoding") << accented.toLocal8Bit() << QStringList { accented };
}

void TestLogConfig::configFileLines()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, lines);
    // The path getConfigFileName gives here is the one next to the program, inside the fixture
    // directory.
    WriteBytes(getConfigFileName(), bytes);
    loadConfiguration();
    QCOMPARE(TKvLogManager::getLogManager()->properties(), lines);
}

// A kvlog.config that exists but cannot be read fails the load instead of silently using
// the defaults.
void TestLogConfig::unreadableConfigFileFails()
{
    // A directory at the config path exists but cannot be read as a file, so the load throws
    // EInOutError.
    QVERIFY(QDir(fFixture->Path()).mkdir("kvlog.config"));
    QVERIFY_THROWS_EXCEPTION(EInOutError, loadConfiguration());
}

// Loggers and handlers made before the load go with the old manager: the JSON file gets its
// closing bracket and a later demand builds the logger from the loaded lines.
void TestLogConfig::loadingFreesEarlierLoggersAndHandlers()
{
    // On first demand X builds a JSON file handler, which creates its log file in the log
    // directory right away.
    UseProperties({ "X.handlers=TKvJsonFileHandler" });
    TKvLogger *before = TKvLogger::getLogger("X");
    // A non-null parent shows that the root logger was set up before X.
    QVERIFY(before->Parent() != nullptr);
    const QStringList files = fFixture->LogFiles();
    QCOMPARE(files.size(), 1);
    WriteBytes(getConfigFileName(), "X.level=WARNING\r\n");
    loadConfiguration();
    // Loading resets the old manager, which frees X's handler; the handler closes its JSON array,
    // and since nothing was logged the file holds only the brackets and a CR LF.
    QCOMPARE(ReadBytes(fFixture->LogDirPath() + "/" + files.first()), QByteArray("[\r\n]"));
    QCOMPARE(TKvLogManager::getLogManager()->properties(), QStringList { "X.level=WARNING" });
    TKvLogger *after = TKvLogger::getLogger("X");
    QCOMPARE(after->Level(), TKvLogLevel::WARNING());
    // The record passes WARNING, but the new properties give neither X nor root a handler, so no
    // new file appears.
    after->warning("m");
    QCOMPARE(fFixture->LogFiles(), files);
}

void TestLogConfig::configFileRoutesPesocruToCsvAndRoot()
{
    WriteBytes(getConfigFileName(),
        "PESOCRU.handlers=TKvCSVFileHandler\r\n"
        "root.handlers=TKvRecordingHandler\r\n");
    KvInitializeLogging();
    TKvLogger *logger = TKvLogger::getLogger("PESOCRU");
    // PESOCRU has no level key, so its threshold stays ALL.
    QCOMPARE(logger->Level(), TKvLogLevel::ALL());
    logger->log(TKvLogLevel::INFO(), "TPesoEstavel", "LimpaPeso", "Peso cru", QVariant("0012"));
    // The single entry comes from root's recording handler, which keeps the record's logger name
    // rather than its own.
    QCOMPARE(TKvRecordingHandler::Entries().size(), 1);
    QCOMPARE(TKvRecordingHandler::Entries().first().loggerName, QStringLiteral("PESOCRU"));
    const QStringList files = fFixture->LogFiles();
    QCOMPARE(files.size(), 1);
    // The CSV file name is the logger name, eight digits, a dash, six digits and the .CSV
    // extension.
    QVERIFY2(QRegularExpression("^PESOCRU\\d{8}-\\d{6}\\.CSV$").match(files.first()).hasMatch(),
        qPrintable(files.first()));
}

// QTest::qExec runs each private slot in turn, with init before it and cleanup after it.
int RunLogConfigTests(int argc, char **argv)
{
    TestLogConfig tests;
    return QTest::qExec(&tests, argc, argv);
}

#include "tst_log_config.moc"
