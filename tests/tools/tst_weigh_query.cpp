// weigh-query against the real server program: the replies as printed, commands without a
// reply, an unreachable server and a wrong call.
#include "FreePort.h"
#include "ServerProcess.h"

#include <QProcess>
#include <QtTest>

namespace
{

struct ToolRun {
    int exitCode = -1;
    QString output;
    QString errors;
};

ToolRun RunTool(const QStringList &arguments)
{
    QProcess tool;
    tool.start(QStringLiteral(KV_WEIGH_QUERY), arguments);
    tool.waitForFinished(20000);
    return { tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1,
        QString::fromLocal8Bit(tool.readAllStandardOutput()),
        QString::fromLocal8Bit(tool.readAllStandardError()) };
}

} // namespace

class TestWeighQuery : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void printsReplies_data();
    void printsReplies();
    void unreachableServerFails();
    void commandMissingIsUsageError();

private:
    ServerProcess fServer;
};

// One server for the whole program: no scale has a source, one scale configured.
void TestWeighQuery::initTestCase()
{
    QVERIFY(fServer.Start(QString(), QString()));
}

void TestWeighQuery::printsReplies_data()
{
    QTest::addColumn<QStringList>("commands");
    QTest::addColumn<QString>("expected");
    const QString defaultReply
        = QStringLiteral("S000000000\\r000000000\\r000000000\\r000000000\\r000000000");
    QTest::newRow("count of scales") << QStringList { "CFGB" } << "CFGB => 1\n";
    QTest::newRow("scale without source: default reply, carriage returns shown")
        << QStringList { "PSB1" } << "PSB1 => " + defaultReply + "\n";
    QTest::newRow("clear has no reply") << QStringList { "PSL1" } << "PSL1 => (no reply)\n";
    QTest::newRow("a command after one without reply is still answered") << QStringList { "PSL2",
        "CFGB", "PSB2" } << "PSL2 => (no reply)\nCFGB => 1\nPSB2 => " + defaultReply + "\n";
}

void TestWeighQuery::printsReplies()
{
    QFETCH(QStringList, commands);
    QFETCH(QString, expected);
    const ToolRun run
        = RunTool(QStringList { "--port", QString::number(fServer.Port()) } + commands);
    QCOMPARE(run.errors, QString());
    QCOMPARE(run.output, expected);
    QCOMPARE(run.exitCode, 0);
}

void TestWeighQuery::unreachableServerFails()
{
    const ToolRun run = RunTool({ "--port", QString::number(FreePort()), "CFGB" });
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.errors.contains("cannot reach"), qPrintable(run.errors));
    QCOMPARE(run.output, QString());
}

void TestWeighQuery::commandMissingIsUsageError()
{
    const ToolRun run = RunTool({ "--port", QString::number(fServer.Port()) });
    QCOMPARE(run.exitCode, 2);
}

QTEST_GUILESS_MAIN(TestWeighQuery)
#include "tst_weigh_query.moc"
