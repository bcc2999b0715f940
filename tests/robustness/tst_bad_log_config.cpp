#include "BadFileContents.h"
#include "Errors.h"
#include "UKvLog.h"
#include "UKvLogManager.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

// kvlog.config with broken contents: loading never fails on the contents, demanding a logger
// fails only with the framework's own messages, and only the handlers named get created.
class TestBadLogConfig : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void demandLoggerAfterLoading_data();
    void demandLoggerAfterLoading();
    void unreadableFileRaisesInOutError();

private:
    void WriteConfig(const QByteArray &bytes) const;
    QStringList LogFiles() const;

    std::unique_ptr<QTemporaryDir> FDir;
};

void TestBadLogConfig::initTestCase()
{
    FDir = std::make_unique<QTemporaryDir>();
    KvSetApplicationDir(FDir->path());
    KvInitializeLogging();
}

void TestBadLogConfig::init()
{
    FDir = std::make_unique<QTemporaryDir>();
    QVERIFY(FDir->isValid());
    KvSetApplicationDir(FDir->path());
}

void TestBadLogConfig::cleanup()
{
    TKvLogManager::Reset();
    KvSetApplicationDir(QString());
    FDir.reset();
}

void TestBadLogConfig::WriteConfig(const QByteArray &bytes) const
{
    QFile file(getConfigFileName());
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

QStringList TestBadLogConfig::LogFiles() const
{
    return QDir(FDir->filePath(QStringLiteral("log"))).entryList(QDir::Files, QDir::Name);
}

void TestBadLogConfig::demandLoggerAfterLoading_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QStringList>("fileExtensions");

    const QString noError;
    const QStringList noFiles;
    const QByteArray csvLine("PESOCRU.handlers=TKvCSVFileHandler");
    const QStringList csv { QStringLiteral(".CSV") };

    QTest::newRow("binary garbage") << RandomBytes(64 * 1024, 11) << noError << noFiles;
    QTest::newRow("huge line") << QByteArray(4 * 1024 * 1024, 'x') << noError << noFiles;
    QTest::newRow("huge level value")
        << QByteArray("PESOCRU.level=") + RandomLineBytes(1024 * 1024, 12) << noError << noFiles;
    QTest::newRow("many null handlers")
        << QByteArray("PESOCRU.handlers=") + QByteArray("TKvFileHandlerNULL ").repeated(5000)
        << noError << noFiles;
    QTest::newRow("huge unknown class name")
        << QByteArray("PESOCRU.handlers=") + QByteArray(100000, 'X')
        << QStringLiteral("No encontrada clase %1 para PESOCRU").arg(QString(100000, u'X'))
        << noFiles;
    QTest::newRow("NUL inside a class name")
        << QByteArrayLiteral("PESOCRU.handlers=TKvCSV\0FileHandler")
        << QStringLiteral("No encontrada clase TKvCSV%1FileHandler para PESOCRU").arg(QChar(0))
        << noFiles;
    QTest::newRow("NUL inside a key")
        << QByteArrayLiteral("PESO\0CRU.handlers=Bogus\n") << noError << noFiles;
    QTest::newRow("lone carriage returns end lines")
        << QByteArray("root.level=OFF\rPESOCRU.handlers=Bogus\r")
        << QStringLiteral("No encontrada clase Bogus para PESOCRU") << noFiles;
    QTest::newRow("UTF-8 byte-order mark") << QByteArray("\xEF\xBB\xBF") + csvLine + "\r\n"
                                           << noError << csv;
    QTest::newRow("UTF-16 little-endian")
        << Utf16WithBom(QString::fromLatin1(csvLine), true) << noError << csv;
    QTest::newRow("UTF-16 big-endian")
        << Utf16WithBom(QString::fromLatin1(csvLine), false) << noError << csv;
    QTest::newRow("byte-order mark only") << QByteArray("\xFF\xFE") << noError << noFiles;
    QTest::newRow("invalid UTF-8 in a class name")
        << QByteArray("PESOCRU.handlers=Bo\xFFgus")
        << QStringLiteral("No encontrada clase Bo\uFFFDgus para PESOCRU") << noFiles;
    QTest::newRow("root handler is a formatter")
        << QByteArray("root.handlers=TKvJsonTextFormatter\n")
        << QStringLiteral("Clase handler TKvJsonTextFormatter para root no desciende de TKvHandler")
        << noFiles;
    QTest::newRow("missing logger sections")
        << QByteArray("# only a comment\n\n\n") << noError << noFiles;
    QTest::newRow("garbage lines around a handler line")
        << RandomLineBytes(4096, 13) + "\n" + csvLine + "\n" + RandomLineBytes(4096, 14) << noError
        << csv;
}

void TestBadLogConfig::demandLoggerAfterLoading()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);
    QFETCH(QStringList, fileExtensions);
    WriteConfig(bytes);
    loadConfiguration();

    QString raised;
    try {
        TKvLogger *logger = TKvLogger::getLogger(QStringLiteral("PESOCRU"));
        logger->log(TKvLogLevel::INFO(), QStringLiteral("TestBadLogConfig"),
            QStringLiteral("demand"), QStringLiteral("message"), QVariant(QStringLiteral("x")));
    } catch (const EAssertionFailed &e) {
        raised = e.Message();
    }
    QCOMPARE(raised, error);

    const QStringList files = LogFiles();
    QCOMPARE(files.size(), fileExtensions.size());
    for (qsizetype i = 0; i < files.size(); ++i) {
        QVERIFY2(files.at(i).startsWith(QStringLiteral("PESOCRU")), qPrintable(files.at(i)));
        QVERIFY2(files.at(i).endsWith(fileExtensions.at(i)), qPrintable(files.at(i)));
    }
}

void TestBadLogConfig::unreadableFileRaisesInOutError()
{
    // A directory in place of the file exists but cannot be read as one.
    QVERIFY(QDir(FDir->path()).mkdir(QStringLiteral("kvlog.config")));
    QVERIFY_THROWS_EXCEPTION(EInOutError, loadConfiguration());
}

QTEST_GUILESS_MAIN(TestBadLogConfig)
#include "tst_bad_log_config.moc"
