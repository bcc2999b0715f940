// kv-scale-simulator as a program: wrong options are refused with a message, and the frames
// come at the asked rate, also above the hundred per second that one timer tick per frame gives.
#include <QElapsedTimer>
#include <QProcess>
#include <QtTest>

class TestScaleSimulator : public QObject
{
    Q_OBJECT

private slots:
    void refusesBadOptions_data();
    void refusesBadOptions();
    void keepsTheFrameRate_data();
    void keepsTheFrameRate();
};

void TestScaleSimulator::refusesBadOptions_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    QTest::newRow("port above 65535") << QStringList { "--tcp-port", "70000" } << "--tcp-port";
    QTest::newRow("negative port") << QStringList { "--tcp-port", "-1" } << "--tcp-port";
    QTest::newRow("unknown escape") << QStringList { "--start", "\\q" } << "bad escape";
    QTest::newRow("short hex escape") << QStringList { "--stop", "\\x4" } << "bad escape";
    QTest::newRow("hex escape without hex digits")
        << QStringList { "--stop", "\\xZZ" } << "bad escape";
    QTest::newRow("backslash at the end") << QStringList { "--start", "ST\\" } << "bad escape";
}

void TestScaleSimulator::refusesBadOptions()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    QProcess simulator;
    simulator.start(QStringLiteral(KV_SCALE_SIMULATOR),
        arguments << "--count"
                  << "1");
    QVERIFY(simulator.waitForFinished(20000));
    QCOMPARE(simulator.exitCode(), 2);
    QVERIFY(simulator.readAllStandardOutput().isEmpty());
    const QString errors = QString::fromLocal8Bit(simulator.readAllStandardError());
    QVERIFY2(errors.contains(message), qPrintable(errors));
}

// The frames are due by the clock: the run of `count` frames takes count / fps seconds, never
// less, and not much more.
void TestScaleSimulator::keepsTheFrameRate_data()
{
    QTest::addColumn<int>("fps");
    QTest::addColumn<int>("count");
    QTest::newRow("150 per second") << 150 << 300;
    QTest::newRow("2000 per second") << 2000 << 4000;
}

void TestScaleSimulator::keepsTheFrameRate()
{
    QFETCH(int, fps);
    QFETCH(int, count);
    QProcess simulator;
    simulator.start(QStringLiteral(KV_SCALE_SIMULATOR),
        { "--fps", QString::number(fps), "--count", QString::number(count) });
    QVERIFY(simulator.waitForReadyRead(20000));
    QElapsedTimer running;
    running.start();
    QVERIFY(simulator.waitForFinished(20000));
    const double seconds = double(running.elapsed()) / 1000;
    const double expected = double(count) / fps;
    QCOMPARE(simulator.exitCode(), 0);
    QVERIFY2(seconds >= 0.95 * expected && seconds <= 1.5 * expected + 0.5,
        qPrintable(QStringLiteral("%1 s for %2 s of frames").arg(seconds).arg(expected)));
}

QTEST_GUILESS_MAIN(TestScaleSimulator)
#include "tst_scale_simulator.moc"
