// The JSON and CSV file handlers and the three formatters: file names, bytes and date texts.
#include "LogTestSupport.h"

#include "Errors.h"
#include "UKvCSVFileHandler.h"
#include "UKvCSVTextFormatter.h"
#include "UKvJsonFileHandler.h"
#include "UKvJsonTextFormatter.h"
#include "UKvLog.h"
#include "UKvLogFile.h"

#include <QDir>
#include <QProcess>
#include <QtTest>

namespace
{
// One record to publish: its level and message; its parameters are the message too.
struct TPublished {
    QString level;
    QString message;
};
using PublishedList = QList<TPublished>;

const QString Date = QStringLiteral("3/3/24 2:05:09 PM");

QByteArray JsonRecord(const QString &level, const QString &message)
{
    return QString("{\"Date\":\"" + Date + "\",\"Logger\":\"X\",\"Level\":\"" + level
        + "\",\"Class\":\"TPesoEstavel\",\"Method\":\"LimpaPeso\",\"Msg\":\"" + message
        + "\",Params:\"" + message + "\"}")
        .toLocal8Bit();
}

QByteArray CsvRecord(const QString &level, const QString &message)
{
    return QString(
        Date + ";X;" + level + ";TPesoEstavel;LimpaPeso;" + message + ";" + message + ";")
        .toLocal8Bit();
}

const QByteArray CsvHeader("Date;Logger;Level;Class;Method;Msg;Params\r\n");

// The log file a handler of logger X wrote, after publishing the records and freeing it.
QByteArray WrittenBytes(
    const QMetaObject &handlerClass, const TLogDirFixture &fixture, const PublishedList &records)
{
    {
        std::unique_ptr<TKvHandler> handler = TKvHandler::Create(handlerClass, "X");
        for (const TPublished &p : records)
            handler->publish(MakeRecord(TKvLogLevel::Parse(p.level), "X", p.message, p.message));
    }
    const QStringList files = fixture.LogFiles();
    if (files.size() != 1)
        return "<" + files.join(',').toLocal8Bit() + ">";
    return ReadBytes(fixture.LogDirPath() + "/" + files.first());
}

QDateTime StampOf(const QString &fileName, const QString &logger)
{
    return QDateTime::fromString(fileName.mid(logger.size(), 15), "yyyyMMdd-HHmmss");
}
} // namespace

Q_DECLARE_METATYPE(PublishedList)

class TestLogFiles : public QObject
{
    Q_OBJECT

private slots:
    void init() { fFixture = std::make_unique<TLogDirFixture>(); }
    void cleanup() { fFixture.reset(); }

    void jsonFileBytes_data();
    void jsonFileBytes();
    void csvFileBytes_data();
    void csvFileBytes();
    void formatterText_data();
    void formatterText();
    void dateTextFollowsLocaleWithoutTimeZone_data();
    void dateTextFollowsLocaleWithoutTimeZone();
    void fileNameAndDirectory();
    void twoLoggersWriteSeparateFiles();
    void secondFileOfSameNameFails();
    void logDirectoryThatCannotBeMadeFails();
    void logDirectoryFallsBackToUserStateDirectory();
    void fileHeldByAnotherProcessIsNotTruncated();
    void recordsAreInTheFileWhenLogReturns();
    void fullFileGoesOnInANewOneAndOldFilesGo_data();
    void fullFileGoesOnInANewOneAndOldFilesGo();

private:
    std::unique_ptr<TLogDirFixture> fFixture;
};

void TestLogFiles::jsonFileBytes_data()
{
    QTest::addColumn<QStringList>("properties");
    QTest::addColumn<PublishedList>("records");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("nothing accepted") << QStringList() << PublishedList() << QByteArray("[\r\n]");
    QTest::newRow("one record") << QStringList() << PublishedList { { "INFO", "a" } }
                                << "[\r\n" + JsonRecord("INFO", "a") + "]";
    QTest::newRow("two records") << QStringList()
                                 << PublishedList { { "INFO", "a" }, { "OFF", "b" } }
                                 << "[\r\n" + JsonRecord("INFO", "a") + ",\r\n"
            + JsonRecord("OFF", "b") + "]";
    QTest::newRow("record below threshold writes nothing, not even a separator")
        << QStringList { "TKvJsonFileHandler.level=INFO" }
        << PublishedList { { "INFO", "a" }, { "FINE", "dropped" }, { "SEVERE", "b" } }
        << "[\r\n" + JsonRecord("INFO", "a") + ",\r\n" + JsonRecord("SEVERE", "b") + "]";
    QTest::newRow("threshold OFF") << QStringList { "TKvJsonFileHandler.level=OFF" }
                                   << PublishedList { { "OFF", "a" } } << QByteArray("[\r\n]");
    QTest::newRow("quotes, backslashes and breaks unchanged")
        << QStringList() << PublishedList { { "INFO", "say \"hi\"\\;\r\n" } }
        << "[\r\n" + JsonRecord("INFO", "say \"hi\"\\;\r\n") + "]";
}

void TestLogFiles::jsonFileBytes()
{
    QFETCH(QStringList, properties);
    QFETCH(PublishedList, records);
    QFETCH(QByteArray, bytes);
    UseProperties(properties);
    QCOMPARE(WrittenBytes(TKvJsonFileHandler::staticMetaObject, *fFixture, records), bytes);
}

void TestLogFiles::csvFileBytes_data()
{
    QTest::addColumn<QStringList>("properties");
    QTest::addColumn<PublishedList>("records");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("nothing accepted") << QStringList() << PublishedList() << CsvHeader;
    QTest::newRow("two records, no break after the last")
        << QStringList() << PublishedList { { "INFO", "a" }, { "WARNING", "b" } }
        << CsvHeader + CsvRecord("INFO", "a") + "\r\n" + CsvRecord("WARNING", "b");
    QTest::newRow("record below threshold writes nothing")
        << QStringList { "TKvCSVFileHandler.level=WARNING" }
        << PublishedList { { "SEVERE", "dropped" }, { "WARNING", "a" }, { "SEVERE", "dropped" },
               { "OFF", "b" } }
        << CsvHeader + CsvRecord("WARNING", "a") + "\r\n" + CsvRecord("OFF", "b");
    QTest::newRow("threshold OFF") << QStringList { "TKvCSVFileHandler.level=OFF" }
                                   << PublishedList { { "OFF", "a" } } << CsvHeader;
    QTest::newRow("short formatter from the logger's key, same header")
        << QStringList { "TKvCSVFileHandler.formatter=TKvCSVTextFormatter",
               "X.formatter=TKvCSVTextFormatter2" }
        << PublishedList { { "INFO", "a;b" }, { "INFO", "c" } }
        << CsvHeader + (Date + ";a;b;\r\n" + Date + ";c;").toLocal8Bit();
    QTest::newRow("JSON formatter from the class key")
        << QStringList { "TKvCSVFileHandler.formatter=TKvJsonTextFormatter" }
        << PublishedList { { "INFO", "a" } } << CsvHeader + JsonRecord("INFO", "a");
}

void TestLogFiles::csvFileBytes()
{
    QFETCH(QStringList, properties);
    QFETCH(PublishedList, records);
    QFETCH(QByteArray, bytes);
    UseProperties(properties);
    QCOMPARE(WrittenBytes(TKvCSVFileHandler::staticMetaObject, *fFixture, records), bytes);
}

void TestLogFiles::formatterText_data()
{
    QTest::addColumn<QString>("formatter");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QVariant>("params");
    QTest::addColumn<QTime>("time");
    QTest::addColumn<QString>("text");
    const QString rest = ";X;SEVERE;TPesoEstavel;LimpaPeso;";
    QTest::newRow("JSON, Params key unquoted")
        << "TKvJsonTextFormatter"
        << "m" << QVariant(QVariantList { 1, "a" }) << QTime(14, 5, 9)
        << "{\"Date\":\"" + Date
            + "\",\"Logger\":\"X\",\"Level\":\"SEVERE\",\"Class\":"
              "\"TPesoEstavel\",\"Method\":\"LimpaPeso\",\"Msg\":\"m\",Params:\"{1, 'a'}\"}";
    QTest::newRow("CSV, semicolon and quote unchanged")
        << "TKvCSVTextFormatter"
        << "a;\"b\"" << QVariant("x\ry") << QTime(14, 5, 9) << Date + rest + "a;\"b\";x\ry;";
    QTest::newRow("CSV, no parameters")
        << "TKvCSVTextFormatter"
        << "m" << QVariant() << QTime(14, 5, 9) << Date + rest + "m;;";
    QTest::newRow("short CSV") << "TKvCSVTextFormatter2"
                               << "m" << QVariant(QVariantList()) << QTime(14, 5, 9)
                               << Date + ";{};";
    QTest::newRow("exact midnight has no time part")
        << "TKvCSVTextFormatter2"
        << "m" << QVariant("p") << QTime(0, 0) << "3/3/24;p;";
    QTest::newRow("a millisecond after midnight has one")
        << "TKvCSVTextFormatter2"
        << "m" << QVariant("p") << QTime(0, 0, 0, 1) << "3/3/24 12:00:00 AM;p;";
}

void TestLogFiles::formatterText()
{
    QFETCH(QString, formatter);
    QFETCH(QString, message);
    QFETCH(QVariant, params);
    QFETCH(QTime, time);
    QFETCH(QString, text);
    UseProperties({ "X.formatter=" + formatter });
    std::unique_ptr<TKvFormatter> f
        = TKvLogManager::getLogManager()->getFormatterProperty("X.formatter", nullptr);
    TKvLogRecord rec = MakeRecord(TKvLogLevel::SEVERE(), "X", message, params);
    rec.SetDatetime(QDateTime(QDate(2024, 3, 3), time));
    QCOMPARE(f->Format(rec), text);
    QCOMPARE(rec.Message(), message);
}

void TestLogFiles::dateTextFollowsLocaleWithoutTimeZone_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("text");
    QTest::newRow("en_US") << "en_US"
                           << "3/3/24 2:05:09 PM";
    QTest::newRow("de_DE") << "de_DE"
                           << "03.03.24 14:05:09";
    QTest::newRow("es_ES, zone in brackets") << "es_ES"
                                             << "3/3/24 14:05:09";
    QTest::newRow("pt_BR") << "pt_BR"
                           << "03/03/2024 14:05:09";
}

void TestLogFiles::dateTextFollowsLocaleWithoutTimeZone()
{
    QFETCH(QString, locale);
    QFETCH(QString, text);
    const QLocale saved;
    QLocale::setDefault(QLocale(locale));
    const QString result = TKvFormatter::DateText(QDateTime(QDate(2024, 3, 3), QTime(14, 5, 9)));
    QLocale::setDefault(saved);
    QCOMPARE(result, text);
}

void TestLogFiles::fileNameAndDirectory()
{
    const QString appDir = fFixture->Path() + "/a/b";
    KvSetApplicationDir(appDir);
    UseProperties({ "PESOCRU.handlers=TKvCSVFileHandler TKvJsonFileHandler" });
    const QDateTime before = QDateTime::currentDateTime().addMSecs(-1000);
    TKvLogger::getLogger("PESOCRU");
    const QDateTime after = QDateTime::currentDateTime();
    const QStringList files = QDir(appDir + "/log").entryList(QDir::Files, QDir::Name);
    QCOMPARE(files.size(), 2);
    QVERIFY2(QRegularExpression("^PESOCRU\\d{8}-\\d{6}\\.CSV$").match(files[0]).hasMatch(),
        qPrintable(files[0]));
    QVERIFY2(QRegularExpression("^PESOCRU\\d{8}-\\d{6}\\.LOG$").match(files[1]).hasMatch(),
        qPrintable(files[1]));
    const QDateTime stamp = StampOf(files[0], "PESOCRU");
    QVERIFY2(stamp >= before && stamp <= after, qPrintable(files[0]));
}

void TestLogFiles::twoLoggersWriteSeparateFiles()
{
    UseProperties({ "A.handlers=TKvJsonFileHandler", "B.handlers=TKvJsonFileHandler" });
    TKvLogger::getLogger("A")->log(TKvLogLevel::INFO(), "S", "M", "to A", QVariant());
    TKvLogger::getLogger("B")->log(TKvLogLevel::INFO(), "S", "M", "to B", QVariant());
    TKvLogManager::Reset();
    const QStringList files = fFixture->LogFiles();
    QCOMPARE(files.size(), 2);
    QVERIFY(files[0].startsWith("A") && files[1].startsWith("B"));
    QVERIFY(ReadBytes(fFixture->LogDirPath() + "/" + files[0]).contains("\"Msg\":\"to A\""));
    QVERIFY(ReadBytes(fFixture->LogDirPath() + "/" + files[1]).contains("\"Msg\":\"to B\""));
}

// A second handler that would open the file another handler is writing fails instead of
// truncating it; the first handler's file stays whole.
void TestLogFiles::secondFileOfSameNameFails()
{
    UseProperties({ "X.handlers=TKvJsonFileHandler TKvJsonFileHandler" });
    for (int attempt = 0; attempt < 20; ++attempt) {
        TKvLogManager::getLogManager()->setProperties(
            { "X.handlers=TKvJsonFileHandler TKvJsonFileHandler" });
        const QString second = QDateTime::currentDateTime().toString("yyyyMMddHHmmss");
        bool failed = false;
        try {
            TKvLogger::getLogger("X");
        } catch (const EInOutError &e) {
            failed = e.Message().startsWith("Unable to create ");
        }
        if (QDateTime::currentDateTime().toString("yyyyMMddHHmmss") != second) {
            UseProperties({});
            continue;
        }
        QVERIFY(failed);
        TKvLogger::getLogger("X")->info("kept");
        TKvLogManager::Reset();
        const QStringList files = fFixture->LogFiles();
        QCOMPARE(files.size(), 1);
        const QByteArray bytes = ReadBytes(fFixture->LogDirPath() + "/" + files.first());
        QVERIFY(bytes.startsWith("[\r\n{") && bytes.endsWith("\"}]"));
        return;
    }
    QSKIP("the clock changed its second during every attempt");
}

void TestLogFiles::logDirectoryThatCannotBeMadeFails()
{
    WriteBytes(fFixture->Path() + "/plainfile", "x");
    KvSetApplicationDir(fFixture->Path() + "/plainfile");
    qputenv("XDG_STATE_HOME", QFile::encodeName(fFixture->Path() + "/plainfile/state"));
    UseProperties({ "X.handlers=TKvCSVFileHandler TKvRecordingHandler" });
    QVERIFY_THROWS_EXCEPTION(EInOutError, TKvLogger::getLogger("X"));
    TKvLogger::getLogger("X")->info("m");
    QCOMPARE(TKvRecordingHandler::Entries().size(), 0);
}

// A program whose own directory cannot take a "log" directory (installed in a system folder)
// writes its log files under the user's state directory and tells where, once.
void TestLogFiles::logDirectoryFallsBackToUserStateDirectory()
{
    WriteBytes(fFixture->Path() + "/plainfile", "x");
    KvSetApplicationDir(fFixture->Path() + "/plainfile");
    QStringList notices;
    KvSetLogDirectoryNotice([&notices](const QString &dir) { notices << dir; });
    UseProperties({ "X.handlers=TKvCSVFileHandler TKvJsonFileHandler" });
    TKvLogger::getLogger("X")->info("m");
    TKvLogManager::Reset();

    const QString dir = fFixture->UserStatePath() + "/VarnockSerialServer/log";
    const QStringList files = QDir(dir).entryList(QDir::Files, QDir::Name);
    QCOMPARE(files.size(), 2);
    QVERIFY(ReadBytes(dir + "/" + files[0]).startsWith(CsvHeader));
    QCOMPARE(notices, QStringList { dir });

    // A notice asked for later hears of the directory already in use.
    QStringList late;
    KvSetLogDirectoryNotice([&late](const QString &d) { late << d; });
    QCOMPARE(late, QStringList { dir });
}

// Another program holding the file the handler would create keeps it: the handler fails and
// leaves the other program's text in place.
void TestLogFiles::fileHeldByAnotherProcessIsNotTruncated()
{
    QVERIFY(QDir().mkpath(fFixture->LogDirPath()));
    // The handler's file name has the current second in it: the next few seconds' names are
    // all held.
    const QDateTime now = QDateTime::currentDateTime();
    QStringList held;
    QString script;
    for (int s = 0; s < 4; ++s) {
        held << fFixture->LogDirPath() + "/X" + now.addSecs(s).toString("yyyyMMdd-HHmmss") + ".LOG";
        WriteBytes(held.last(), "other writer");
        script
            += QStringLiteral("exec %1>>'%2'; flock -n %1 || exit 1; ").arg(s + 3).arg(held.last());
    }
    QProcess holder;
    holder.start("sh", { "-c", script + "echo held; exec sleep 60" });
    QVERIFY(holder.waitForReadyRead(10000));
    QCOMPARE(holder.readAll(), QByteArray("held\n"));

    UseProperties({ "X.handlers=TKvJsonFileHandler" });
    QVERIFY_THROWS_EXCEPTION(EInOutError, TKvLogger::getLogger("X"));
    holder.kill();
    holder.waitForFinished();
    for (const QString &file : held)
        QCOMPARE(ReadBytes(file), QByteArray("other writer"));
}

void TestLogFiles::fullFileGoesOnInANewOneAndOldFilesGo_data()
{
    QTest::addColumn<const QMetaObject *>("handlerClass");
    QTest::addColumn<QByteArray>("start");
    QTest::addColumn<QByteArray>("end");
    QTest::newRow("JSON") << &TKvJsonFileHandler::staticMetaObject << QByteArray("[\r\n")
                          << QByteArray("]");
    QTest::newRow("CSV") << &TKvCSVFileHandler::staticMetaObject << CsvHeader << QByteArray();
}

// A file past the size limit is closed and the records go on in a new file of a later second;
// of the logger's files only the newest are kept, each of them whole.
void TestLogFiles::fullFileGoesOnInANewOneAndOldFilesGo()
{
    QFETCH(const QMetaObject *, handlerClass);
    QFETCH(QByteArray, start);
    QFETCH(QByteArray, end);
    KvSetLogFileLimits(300, 2);
    const auto limites = qScopeGuard([] { KvSetLogFileLimits(32 * 1024 * 1024, 30); });
    {
        std::unique_ptr<TKvHandler> handler = TKvHandler::Create(*handlerClass, "X");
        for (int file = 0; file < 4; ++file) {
            const QString second = QTime::currentTime().toString("hhmmss");
            for (int record = 0; record < 3; ++record)
                handler->publish(MakeRecord(TKvLogLevel::INFO(), "X", "m", "p"));
            QTRY_VERIFY_WITH_TIMEOUT(QTime::currentTime().toString("hhmmss") != second, 5000);
        }
    }
    const QStringList files = fFixture->LogFiles();
    QCOMPARE(files.size(), 2);
    for (const QString &file : files) {
        const QByteArray bytes = ReadBytes(fFixture->LogDirPath() + "/" + file);
        QVERIFY2(bytes.startsWith(start) && bytes.endsWith(end) && bytes.size() < 1000,
            bytes.constData());
        QVERIFY(bytes.contains(";m;") || bytes.contains("\"Msg\":\"m\""));
    }
}

// Every write is flushed: the bytes are in the file while the handler still holds it open.
void TestLogFiles::recordsAreInTheFileWhenLogReturns()
{
    UseProperties({ "X.handlers=TKvJsonFileHandler", "X.level=INFO" });
    TKvLogger *logger = TKvLogger::getLogger("X");
    logger->log(TKvLogLevel::INFO(), "TFormServidor", "IniciaServidor", "Iniciando Servidor...",
        QVariantList());
    logger->log(TKvLogLevel::FINE(), "S", "M", "dropped", QVariant());
    logger->log(TKvLogLevel::WARNING(), "S", "M", "w", QVariant(3));
    const QString file = fFixture->LogDirPath() + "/" + fFixture->LogFiles().value(0);
    static const QRegularExpression date("\"Date\":\"[^\"]*\"");
    const QByteArray expected
        = "[\r\n{\"Date\":D,\"Logger\":\"X\",\"Level\":\"INFO\",\"Class\":\"TFormServidor\","
          "\"Method\":\"IniciaServidor\",\"Msg\":\"Iniciando Servidor...\",Params:\"{}\"},\r\n"
          "{\"Date\":D,\"Logger\":\"X\",\"Level\":\"WARNING\",\"Class\":\"S\",\"Method\":\"M\","
          "\"Msg\":\"w\",Params:\"3\"}";
    QCOMPARE(QString::fromLocal8Bit(ReadBytes(file)).replace(date, "\"Date\":D").toLocal8Bit(),
        expected);
    TKvLogManager::Reset();
    QCOMPARE(QString::fromLocal8Bit(ReadBytes(file)).replace(date, "\"Date\":D").toLocal8Bit(),
        expected + "]");
}

int RunLogFilesTests(int argc, char **argv)
{
    TestLogFiles tests;
    return QTest::qExec(&tests, argc, argv);
}

#include "tst_log_files.moc"
