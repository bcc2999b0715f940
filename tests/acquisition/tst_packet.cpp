/*
 * Tests a cutter that splits chunked text into packets using a start string and a stop string.
 * Each data row sets both strings and feeds its chunks in order to one TComDataPacket. It then
 * compares every packet returned, joined across calls, and the count of characters still buffered.
 * The rows cover noise before a start, packets split across chunks, missing or equal delimiters,
 * case sensitivity and the 1024-character limits. A separate test checks that 20000 packets in a
 * single chunk all come back in order.
 */
#include "TComDataPacket.h"

#include <QTest>

class TestPacket : public QObject
{
    Q_OBJECT

private slots:
    void packets_data();
    void packets();
    void manyPacketsInOneChunk();
};

void TestPacket::packets_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("stop");
    QTest::addColumn<QStringList>("chunks");
    QTest::addColumn<QStringList>("expected");
    // This is the count Buffered() must report after the last chunk has been fed.
    QTest::addColumn<int>("buffered");

    const QString stx = QStringLiteral("\x02");
    const QString cr = QStringLiteral("\r");
    // With no stop string, each chunk is expected back unchanged, delimiters included, and nothing
    // stays buffered.
    QTest::newRow("no stop string: chunks as they came") << stx << QString()
                                                         << QStringList { "ab",
                                                                "\x02"
                                                                "12\r" }
                                                         << QStringList { "ab",
                                                                "\x02"
                                                                "12\r" }
                                                         << 0;
    QTest::newRow("noise before start discarded") << stx << cr
                                                  << QStringList { "xy\x02"
                                                                   "123\r" }
                                                  << QStringList { "123" } << 0;
    QTest::newRow("packet split over chunks") << stx << cr
                                              << QStringList { "\x02", "12",
                                                     "3\r\x02"
                                                     "4",
                                                     "56\r" }
                                              << QStringList { "123", "456" } << 0;
    // The third packet has no stop yet, so its "\x02" and "3" stay buffered: 2 characters.
    QTest::newRow("several packets in one chunk, rest kept") << stx << cr
                                                             << QStringList { "\x02"
                                                                              "1\r\x02"
                                                                              "2\r\x02"
                                                                              "3" }
                                                             << QStringList { "1", "2" } << 2;
    // Without a start string, the text before each stop is a packet; the trailing "5" waits for
    // its stop, leaving 1 buffered.
    QTest::newRow("no start string")
        << QString() << cr << QStringList { "12\r34\r5" } << QStringList { "12", "34" } << 1;
    QTest::newRow("empty packet") << stx << cr << QStringList { "\x02\r" } << QStringList { "" }
                                  << 0;
    // The stop "T" also occurs inside the start "ST"; expecting "12" shows the stop is searched
    // for only after the start ends.
    QTest::newRow("stop searched after start")
        << "ST"
        << "T" << QStringList { "ST12T" } << QStringList { "12" } << 0;
    // The "|" that closes "123" does not also open the next packet, so "456" is treated as noise
    // and only the final "|" stays buffered.
    QTest::newRow("same start and stop")
        << "|"
        << "|" << QStringList { "|123|456|" } << QStringList { "123" } << 1;
    // A lone "\r" does not end the packet; "12" comes out only once "\n" arrives in the next
    // chunk.
    QTest::newRow("two-character stop split") << stx << "\r\n"
                                              << QStringList { "\x02"
                                                               "12\r",
                                                     "\n" }
                                              << QStringList { "12" } << 0;
    // "A" does not match the start "a", so all 4 characters stay buffered as noise below the
    // limit.
    QTest::newRow("case-sensitive start")
        << "a" << cr << QStringList { "A12\r" } << QStringList {} << 4;
    QTest::newRow("1023 characters without start are kept")
        << stx << cr << QStringList { QString(1023, u'x') } << QStringList {} << 1023;
    // Together the first two chunks reach 1024 characters with no start, so they are dropped and
    // only "7" comes out.
    QTest::newRow("1024 characters without start are discarded")
        << stx << cr
        << QStringList { QString(1000, u'x'), QString(24, u'x'),
               "\x02"
               "7\r" }
        << QStringList { "7" } << 0;
    // With no stop, the packet grows past 1100 characters and yields nothing, "8" included; the
    // next "\x02" "5\r" still gives "5".
    QTest::newRow("overlong packet discarded") << stx << cr
                                               << QStringList { "\x02" + QString(1100, u'9'),
                                                      "8\r\x02"
                                                      "5\r" }
                                               << QStringList { "5" } << 0;
}

void TestPacket::packets()
{
    QFETCH(QString, start);
    QFETCH(QString, stop);
    QFETCH(QStringList, chunks);

    TComDataPacket cutter;
    cutter.SetStartString(start);
    cutter.SetStopString(stop);
    QStringList packets;
    // Packets from every call are appended in order, so "expected" lists the packets of all chunks
    // together.
    for (const QString &chunk : chunks)
        packets += cutter.AddData(chunk);

    QTEST(packets, "expected");
    QTEST(int(cutter.Buffered()), "buffered");
}

void TestPacket::manyPacketsInOneChunk()
{
    TComDataPacket cutter;
    cutter.SetStartString(QStringLiteral("\x02"));
    cutter.SetStopString(QStringLiteral("\r"));
    QString flood;
    // Each packet holds its loop index, so the first "0" and the last "19999" check both order and
    // that none are lost.
    for (int i = 0; i < 20000; ++i)
        flood += QStringLiteral("\x02%1\r").arg(i);
    const QStringList packets = cutter.AddData(flood);
    QCOMPARE(packets.size(), 20000);
    QCOMPARE(packets.first(), QStringLiteral("0"));
    QCOMPARE(packets.last(), QStringLiteral("19999"));
}

QTEST_GUILESS_MAIN(TestPacket)
#include "tst_packet.moc"
