#include "TLimiteTaxa.h"

#include <QTest>

// The token bucket per client that limits registrations, with the time given by the test.
class TestRateLimit : public QObject
{
    Q_OBJECT

private slots:
    void bucketPerClient_data();
    void bucketPerClient();
    void manyClientsKeepTheirBuckets();
};

void TestRateLimit::bucketPerClient_data()
{
    QTest::addColumn<int>("rajada");
    QTest::addColumn<double>("porSegundo");
    // Each step: "client milliseconds answer" (0: taken; otherwise seconds to wait).
    QTest::addColumn<QStringList>("passos");
    QTest::newRow("a burst, then the wait for the next")
        << 3 << 2.0 << QStringList { "a 0 0", "a 0 0", "a 0 0", "a 0 1", "a 10 1" };
    QTest::newRow("clients apart") << 1 << 2.0 << QStringList { "a 0 0", "a 0 1", "b 0 0" };
    QTest::newRow("refilled at the rate")
        << 2 << 2.0 << QStringList { "a 0 0", "a 0 0", "a 499 1", "a 500 0", "a 500 1" };
    QTest::newRow("never more than the burst")
        << 2 << 2.0 << QStringList { "a 0 0", "a 60000 0", "a 60000 0", "a 60000 1" };
    QTest::newRow("a refusal takes nothing")
        << 1 << 1.0 << QStringList { "a 0 0", "a 100 1", "a 900 1", "a 1000 0" };
    QTest::newRow("slow rate, long wait") << 1 << 0.01 << QStringList { "a 0 0", "a 0 100" };
    QTest::newRow("clock going back") << 1 << 1.0 << QStringList { "a 5000 0", "a 0 1" };
}

void TestRateLimit::bucketPerClient()
{
    QFETCH(int, rajada);
    QFETCH(double, porSegundo);
    QFETCH(QStringList, passos);
    TLimiteTaxa limite(porSegundo, rajada);
    for (const QString &passo : std::as_const(passos)) {
        const QStringList partes = passo.split(QLatin1Char(' '));
        QVERIFY2(
            limite.Toma(partes[0], partes[1].toLongLong()) == partes[2].toInt(), qPrintable(passo));
    }
}

// Many clients at once: none gets a fresh bucket while its own is still short.
void TestRateLimit::manyClientsKeepTheirBuckets()
{
    TLimiteTaxa limite(1.0, 1);
    for (int i = 0; i < 5000; ++i)
        QCOMPARE(limite.Toma(QString::number(i), 0), 0);
    QCOMPARE(limite.Toma(QStringLiteral("0"), 500), 1);
    QCOMPARE(limite.Toma(QStringLiteral("4999"), 500), 1);
    QCOMPARE(limite.Toma(QStringLiteral("0"), 1000), 0);
}

QTEST_GUILESS_MAIN(TestRateLimit)
#include "tst_rate_limit.moc"
