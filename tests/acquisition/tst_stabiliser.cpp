#include "LogCapture.h"
#include "TPesoEstavel.h"

#include <QTest>

namespace
{

const QString DefaultPattern = QStringLiteral("\\d\\d\\d\\d\\d+");
const QString DefaultReading
    = QStringLiteral("000000000\r000000000\r000000000\r000000000\r000000000");

} // namespace

class TestStabiliser : public QObject
{
    Q_OBJECT

private slots:
    void init() { fLog.entries.clear(); }

    void stableWeight_data();
    void stableWeight();
    void eachStableStepNotifies();
    void recordsOfOneReading();
    void emptyReadingChangesNothing();
    void invalidPatternRaisesBetweenFirstAndSecondRecord();
    void flagLetter();
    void madeUpReadingNeverSetsFlag();

private:
    LogCapture fLog { QStringLiteral("PESOCRU") };
};

void TestStabiliser::stableWeight_data()
{
    QTest::addColumn<QString>("reading");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("length");
    QTest::addColumn<double>("tolerance");
    QTest::addColumn<bool>("usesFlag");
    QTest::addColumn<QString>("weight");
    QTest::addColumn<bool>("flag");
    QTest::addColumn<int>("notifications");

    const QString digits = QStringLiteral("\\d+");
    // The flag starts cleared in every row, so a row that sets it shows True.
    QTest::newRow("default reading")
        << DefaultReading << DefaultPattern << 0 << 0 << 0.0 << true << "0" << true << 1;
    QTest::newRow("three equal values")
        << "120 120 120" << digits << 0 << 0 << 0.0 << true << "0" << false << 0;
    QTest::newRow("four equal values")
        << "120 120 120 120" << digits << 0 << 0 << 0.0 << true << "120" << false << 1;
    // The newest value still moves while the older ones agree: the weight is one that agreed.
    QTest::newRow("first value of the agreeing run")
        << "500 120 120 120 120" << digits << 0 << 0 << 0.0 << true << "120" << false << 1;
    QTest::newRow("run after a broken run")
        << "80 80 80 95 95 95 95" << digits << 0 << 0 << 0.0 << true << "95" << false << 1;
    // Entries: 100 200 200 "" 200 200 200; the dropped pairs do not end the run.
    QTest::newRow("run across dropped pairs") << "1100 1200 1200 1 1200 1200 1200" << digits << 2
                                              << 5 << 0.0 << true << "200" << false << 1;
    QTest::newRow("drift within tolerance")
        << "100 102 104 106" << digits << 0 << 0 << 2.0 << true << "100" << false << 1;
    QTest::newRow("drift beyond tolerance")
        << "100 103 106 109" << digits << 0 << 0 << 2.0 << true << "0" << false << 0;
    QTest::newRow("negative tolerance")
        << DefaultReading << DefaultPattern << 0 << 0 << -1.0 << true << "0" << false << 0;
    QTest::newRow("decimal point") << "+0012.34kg+0012.34kg+0012.34kg+0012.34kg" << DefaultPattern
                                   << 0 << 0 << 0.0 << true << "0" << false << 0;
    QTest::newRow("leading zeros") << "0001234,0001234,0001234,0001234" << digits << 0 << 0 << 0.0
                                   << true << "1234" << false << 1;
    QTest::newRow("unanchored search keeps whole piece")
        << "x9123456x9123456x9123456x9123456" << QStringLiteral("345") << 0 << 0 << 0.0 << true
        << "9123456" << false << 1;
    QTest::newRow("window from position 2") << "0012345 0012345 0012345 0012345" << digits << 2 << 3
                                            << 0.0 << true << "12" << false << 1;
    QTest::newRow("window from position 0")
        << "123456 123456 123456 123456" << digits << 0 << 4 << 0.0 << true << "1234" << false << 1;
    QTest::newRow("window beyond piece")
        << "123456 123456 123456 123456" << digits << 9 << 3 << 0.0 << true << "0" << false << 0;
    QTest::newRow("window length 0 ignores position")
        << "123456 123456 123456 123456" << digits << 5 << 0 << 0.0 << true << "123456" << false
        << 1;
    // Entries: 100 100 "" 100 100 100; the dropped pairs leave the counter as it was.
    QTest::newRow("empty entry keeps counter")
        << "1100 1100 1 1100 1100 1100" << digits << 2 << 5 << 0.0 << true << "100" << false << 1;
    QTest::newRow("first stable step ends the run")
        << "7 7 7 7 9 9 9 9" << digits << 0 << 0 << 0.0 << true << "7" << false << 1;
    QTest::newRow("flag at tolerance")
        << "5 5 5 5" << digits << 0 << 0 << 5.0 << true << "5" << true << 1;
    QTest::newRow("flag above tolerance")
        << "6 6 6 6" << digits << 0 << 0 << 5.0 << true << "6" << false << 1;
    QTest::newRow("flag not in use")
        << DefaultReading << DefaultPattern << 0 << 0 << 0.0 << false << "0" << false << 1;
    QTest::newRow("above 32-bit range") << "3000000000 3000000000 3000000000 3000000000" << digits
                                        << 0 << 0 << 0.0 << true << "0" << false << 0;
    QTest::newRow("empty pattern")
        << DefaultReading << QString() << 0 << 0 << 0.0 << true << "0" << false << 0;
    QTest::newRow("no digits") << "abc def" << digits << 0 << 0 << 0.0 << true << "0" << false << 0;
}

void TestStabiliser::stableWeight()
{
    QFETCH(QString, reading);
    QFETCH(QString, pattern);
    QFETCH(int, position);
    QFETCH(int, length);
    QFETCH(double, tolerance);
    QFETCH(bool, usesFlag);

    TPesoEstavel peso(QStringLiteral("Bascula1"), usesFlag, pattern);
    peso.SetPosicaoInicial(position);
    peso.SetTamanhoString(length);
    peso.SetTolerancia(tolerance);
    peso.SetPassouZero(false);
    int notifications = 0;
    peso.SetOnNovoPeso([&](TPesoEstavel *sender) {
        QCOMPARE(sender, &peso);
        ++notifications;
    });

    peso.LimpaPeso(reading);

    QTEST(peso.PesoEstavel(), "weight");
    QTEST(peso.PassouZero(), "flag");
    QTEST(notifications, "notifications");
}

void TestStabiliser::eachStableStepNotifies()
{
    TPesoEstavel peso(QStringLiteral("Bascula2"), true, DefaultPattern);
    int notifications = 0;
    peso.SetOnNovoPeso([&](TPesoEstavel *) { ++notifications; });
    peso.LimpaPeso(DefaultReading);
    peso.LimpaPeso(DefaultReading);
    QCOMPARE(notifications, 2);
    QCOMPARE(peso.PesoEstavel(), QStringLiteral("0"));
}

void TestStabiliser::recordsOfOneReading()
{
    TPesoEstavel peso(QStringLiteral("Bascula1"), true, QStringLiteral("\\d+"));
    const QString reading = QStringLiteral("A0012;12;12;12B");
    peso.LimpaPeso(reading);

    QCOMPARE(fLog.entries.size(), 3);
    const QStringList methods { QStringLiteral("Peso lido direto"), QStringLiteral("PosRegex"),
        QStringLiteral("LeituraOK") };
    const QStringList messages { QStringLiteral("PesoCru"), QStringLiteral("LeituraLimpa"),
        QStringLiteral("PesoEstavel") };
    const QStringList parameters { reading, QStringLiteral("0012\r\n12\r\n12\r\n12\r\n"),
        QStringLiteral("12") };
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(fLog.entries[i].source, QStringLiteral("TPesoEstavel.LimpaPeso"));
        QCOMPARE(fLog.entries[i].method, methods[i]);
        QCOMPARE(fLog.entries[i].message, messages[i]);
        QCOMPARE(fLog.entries[i].parameters, parameters[i]);
    }
}

void TestStabiliser::emptyReadingChangesNothing()
{
    TPesoEstavel peso(QStringLiteral("Bascula1"), true, DefaultPattern);
    peso.SetPassouZero(false);
    peso.LimpaPeso(QString());
    QVERIFY(fLog.entries.isEmpty());
    QCOMPARE(peso.PesoEstavel(), QStringLiteral("0"));
    QCOMPARE(peso.PassouZero(), false);
}

void TestStabiliser::invalidPatternRaisesBetweenFirstAndSecondRecord()
{
    TPesoEstavel peso(QStringLiteral("Bascula1"), true, QStringLiteral("(\\d"));
    QVERIFY_THROWS_EXCEPTION(std::exception, peso.LimpaPeso(DefaultReading));
    QCOMPARE(fLog.entries.size(), 1);
    QCOMPARE(fLog.entries[0].method, QStringLiteral("Peso lido direto"));
    // The stabiliser stays usable: the next call fails the same way, nothing carried over.
    QVERIFY_THROWS_EXCEPTION(std::exception, peso.LimpaPeso(DefaultReading));
    QCOMPARE(fLog.entries.size(), 2);
}

void TestStabiliser::flagLetter()
{
    TPesoEstavel peso(QStringLiteral("Bascula1"), true, DefaultPattern);
    QCOMPARE(peso.GetPassouZero(), QStringLiteral("S"));
    peso.SetPassouZero(false);
    QCOMPARE(peso.GetPassouZero(), QStringLiteral("N"));
}

// The reading a silent cycle makes up gives the weight 0 with its records and notification,
// but no zero was seen: the flag stays cleared and the weight counts as none of the scale's.
void TestStabiliser::madeUpReadingNeverSetsFlag()
{
    TPesoEstavel peso(QStringLiteral("Bascula1"), true, DefaultPattern);
    int notifications = 0;
    peso.SetOnNovoPeso([&](TPesoEstavel *) { ++notifications; });
    peso.LimpaPeso(QStringLiteral("001250\r001250\r001250\r001250"));
    QVERIFY(peso.PesoDaBalanca());
    peso.SetPassouZero(false);

    peso.LimpaPesoInventado(DefaultReading);
    QCOMPARE(peso.PesoEstavel(), QStringLiteral("0"));
    QCOMPARE(peso.PassouZero(), false);
    QVERIFY(!peso.PesoDaBalanca());
    QCOMPARE(notifications, 2);
    QCOMPARE(fLog.entries.size(), 6);

    // The same reading from the scale is a real zero.
    peso.LimpaPeso(DefaultReading);
    QCOMPARE(peso.PassouZero(), true);
    QVERIFY(peso.PesoDaBalanca());
    peso.ZeraPeso();
    QVERIFY(!peso.PesoDaBalanca());
}

QTEST_GUILESS_MAIN(TestStabiliser)
#include "tst_stabiliser.moc"
