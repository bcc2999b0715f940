// The newest frames of a scale on the web face: the frames of a running scale, serial or
// Ethernet, in a format or in digit runs, with their bytes escaped, the weight's place and the
// decoding; the record's bound; and the route's statuses and token rule.
#include "TQuadrosRecentes.h"
#include "WebFixture.h"
#include "WebTestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace
{

// A Toledo frame whose status words are digits themselves (A: whole number; B: gross, kg),
// 1250 kg, no tare; and the same frame with a letter among its weight digits ("\002" is STX).
const QByteArray ToledoFrame = QByteArrayLiteral("\002200001250000000\r");
// The same frame as above with one weight digit replaced by a letter, sent straight after it so a
// running scale alternates a frame that decodes with one the format must skip.
const QByteArray ToledoGarbage = QByteArrayLiteral("\00220000A250000000\r");

// Builds the JSON object that a frame's first "weightSpans" entry is compared with: where the
// weight sits in that frame and how many characters it takes.
QJsonObject Span(int AStart, int ALength)
{
    return { { "start", AStart }, { "length", ALength } };
}

} // namespace

// Each test writes its own settings with Configura, then creates and starts its own ServidorWeb in
// FServidor before making requests; init and cleanup hand set-up and tear-down to the WebFixture.
class TestWebFrames : public QObject, protected WebFixture<ServidorWeb>
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void framesOfARunningScale_data();
    void framesOfARunningScale();
    void framesRouteStatuses_data();
    void framesRouteStatuses();

private:
    // Writes scale 1's settings: ASource picks serial ('S') or Ethernet ('E'), AFormat names the
    // decoder (empty means digit runs), AScalePort is where the Ethernet source connects, and
    // AHttp adds extra lines to the [HTTP] section.
    void Configura(
        QChar ASource, const QString &AFormat, quint16 AScalePort, const QString &AHttp = {});
    QJsonObject Frames(int AScale = 1) const;
};

void TestWebFrames::init()
{
    SetUpWebTest();
}

void TestWebFrames::cleanup()
{
    TearDownWebTest();
}

void TestWebFrames::Configura(
    QChar ASource, const QString &AFormat, quint16 AScalePort, const QString &AHttp)
{
    // The two-argument arg call fills the two lowest markers left, %3 and %4, with the format and
    // the serial device path; the later calls then fill %5, %6 and %7 in order.
    WriteSettings(QStringLiteral("[GERAL]\nPortaHost=%1\nTempoLeituraCom=100\n"
                                 "TipoLeituraOrigem_BL1=%2\nFormato_BL1=%3\n"
                                 "[frameConfiguracaoSerialBL1]\nPort=%4\nBaudRate=9600\n"
                                 "[frameConfiguracaoSocketBl1]\nIpOrigem=127.0.0.1\n"
                                 "PortaOrigem=%5\n[HTTP]\nPorta=%6\n%7\n")
                      .arg(FPorta)
                      .arg(ASource)
                      .arg(AFormat, FScale->DevicePath())
                      .arg(AScalePort)
                      .arg(FPortaWeb)
                      .arg(AHttp));
}

// Reads the record of a scale through GET on its frames route and returns the parsed JSON body.
QJsonObject TestWebFrames::Frames(int AScale) const
{
    return Pedido(
        FPortaWeb, "GET", QByteArray("/api/v1/scales/") + QByteArray::number(AScale) + "/frames")
        .Json();
}

void TestWebFrames::framesOfARunningScale_data()
{
    QTest::addColumn<QChar>("source");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QByteArray>("sent");
    // A frame the scale sent, escaped, begins so; the weight's place in it; what it says.
    QTest::addColumn<QString>("escaped");
    QTest::addColumn<QJsonObject>("span");
    QTest::addColumn<QString>("weight");
    // A frame that gives no weight is reported with this code.
    QTest::addColumn<QString>("skipped");

    const QString toledoEscaped = QStringLiteral("\\x02200001250000000\\r");
    QTest::newRow("toledo, serial") << QChar('S') << "toledo" << ToledoFrame + ToledoGarbage
                                    << toledoEscaped << Span(7, 6) << "1250"
                                    << "garbage";
    QTest::newRow("toledo, ethernet") << QChar('E') << "toledo" << ToledoFrame + ToledoGarbage
                                      << toledoEscaped << Span(7, 6) << "1250"
                                      << "garbage";
    // With no format, the scale's frames are cut into runs of digits; the trailing "12\r" adds a
    // short run after the weight frame.
    const QByteArray digits = FrameWeight1250 + "12\r";
    QTest::newRow("digit runs, serial")
        << QChar('S') << QString() << digits << QStringLiteral("001250\\r001250\\r") << Span(0, 6)
        << "001250" << QString();
    QTest::newRow("digit runs, ethernet")
        << QChar('E') << QString() << digits << QStringLiteral("001250\\r001250\\r") << Span(0, 6)
        << "001250" << QString();
}

void TestWebFrames::framesOfARunningScale()
{
    QFETCH(QChar, source);
    QFETCH(QString, format);
    QFETCH(QByteArray, sent);
    QFETCH(QString, escaped);
    QFETCH(QJsonObject, span);
    QFETCH(QString, weight);
    QFETCH(QString, skipped);

    // The TCP scale is created before the settings are written because its port must go into them;
    // it carries the same bytes as the serial stream.
    ScaleTcp tcp(sent);
    Configura(source, format, tcp.Port());
    FServidor = std::make_unique<ServidorWeb>();
    FServidor->Inicia();
    // Only a serial source is fed through the device; an Ethernet source reads from the TCP scale.
    if (source == u'S')
        FScale->Stream(sent);

    // Enough frames to have filled the record more than once.
    QVERIFY(WaitFor(
        [&] { return Frames().value("total").toInt() > 2 * TQuadrosRecentes::Capacidade; }, 30000));
    const QJsonObject record = Frames();
    QCOMPARE(record.value("scale").toInt(), 1);
    QCOMPARE(record.value("format"), format.isEmpty() ? QJsonValue() : QJsonValue(format));
    QCOMPARE(record.value("capacity").toInt(), TQuadrosRecentes::Capacidade);
    const QJsonArray frames = record.value("frames").toArray();
    // However many frames arrived, the record keeps exactly Capacidade of them.
    QCOMPARE(frames.size(), TQuadrosRecentes::Capacidade);

    bool sawWeight = false;
    bool sawSkipped = skipped.isEmpty();
    QDateTime previous;
    for (const QJsonValue &value : frames) {
        const QJsonObject frame = value.toObject();
        const QDateTime at = QDateTime::fromString(frame.value("at").toString(), Qt::ISODateWithMs);
        QVERIFY2(
            at.isValid() && at.timeSpec() == Qt::UTC, qPrintable(frame.value("at").toString()));
        // Frames are listed oldest first: each time must be equal to or later than the previous
        // one.
        QVERIFY(!previous.isValid() || previous <= at);
        previous = at;
        const QString bytes = frame.value("bytes").toString();
        // Neither CR nor STX may appear raw in "bytes"; both must have been escaped.
        QVERIFY2(
            !bytes.contains(QLatin1Char('\r')) && !bytes.contains(QChar(2)), qPrintable(bytes));
        // A skipped frame must carry its code with a null reading and no weight spans.
        if (!skipped.isEmpty() && frame.value("skipped").toString() == skipped) {
            sawSkipped = true;
            QVERIFY(frame.value("reading").isNull());
            QVERIFY(frame.value("weightSpans").toArray().isEmpty());
        }
        // Only frames that begin with the weight frame's escaped bytes are checked for the decoded
        // weight; the others are passed over.
        if (!bytes.startsWith(escaped))
            continue;
        sawWeight = true;
        QCOMPARE(frame.value("weightSpans").toArray().first().toObject(), span);
        // In digit-run mode each run taken is paired with one span, so the two arrays have the
        // same length.
        if (format.isEmpty()) {
            const QJsonArray taken = frame.value("taken").toArray();
            QCOMPARE(taken.first().toString(), weight);
            QCOMPARE(frame.value("weightSpans").toArray().size(), taken.size());
            QVERIFY(frame.value("skipped").isNull());
        } else {
            // A formatted frame must decode to the full reading: 1250 displayed, kilograms, gross,
            // not in motion and within range.
            const QJsonObject reading = frame.value("reading").toObject();
            QCOMPARE(reading.value("display").toString(), weight);
            QCOMPARE(reading.value("unit").toString(), "kg");
            QCOMPARE(reading.value("grossNet").toString(), "gross");
            QCOMPARE(reading.value("motion").toBool(), false);
            QCOMPARE(reading.value("range").toString(), "ok");
            QVERIFY(frame.value("skipped").isNull());
        }
    }
    QVERIFY(sawWeight);
    QVERIFY2(sawSkipped, qPrintable(skipped));
}

void TestWebFrames::framesRouteStatuses_data()
{
    QTest::addColumn<QByteArray>("metodo");
    QTest::addColumn<QByteArray>("caminho");
    QTest::addColumn<QString>("http");
    QTest::addColumn<QByteArray>("autorizacao");
    QTest::addColumn<int>("status");

    // Rows that use this line require an Authorization header with the same token after "Bearer ";
    // a header that lacks its last character is rejected with 401.
    const QString token = QStringLiteral("Token=s3cret");
    QTest::newRow("scale 3") << QByteArray("GET") << QByteArray("/api/v1/scales/3/frames")
                             << QString() << QByteArray() << 404;
    QTest::newRow("scale 0") << QByteArray("GET") << QByteArray("/api/v1/scales/0/frames")
                             << QString() << QByteArray() << 404;
    QTest::newRow("scale x") << QByteArray("GET") << QByteArray("/api/v1/scales/x/frames")
                             << QString() << QByteArray() << 404;
    QTest::newRow("frames by POST") << QByteArray("POST") << QByteArray("/api/v1/scales/1/frames")
                                    << QString() << QByteArray() << 405;
    // Scale 2 has no source configured, yet its route still answers 200 with a record.
    QTest::newRow("scale without source")
        << QByteArray("GET") << QByteArray("/api/v1/scales/2/frames") << QString() << QByteArray()
        << 200;
    QTest::newRow("token missing") << QByteArray("GET") << QByteArray("/api/v1/scales/1/frames")
                                   << token << QByteArray() << 401;
    QTest::newRow("token wrong") << QByteArray("GET") << QByteArray("/api/v1/scales/1/frames")
                                 << token << QByteArray("Bearer s3cre") << 401;
    QTest::newRow("token right") << QByteArray("GET") << QByteArray("/api/v1/scales/1/frames")
                                 << token << QByteArray("Bearer s3cret") << 200;
}

void TestWebFrames::framesRouteStatuses()
{
    QFETCH(QByteArray, metodo);
    QFETCH(QByteArray, caminho);
    QFETCH(QString, http);
    QFETCH(QByteArray, autorizacao);
    QFETCH(int, status);
    // Serial source, no format and Ethernet port 0; only the HTTP line changes between rows.
    Configura(QChar('S'), QString(), 0, http);
    FServidor = std::make_unique<ServidorWeb>();
    FServidor->Inicia();
    QList<QPair<QByteArray, QByteArray>> campos;
    if (!autorizacao.isEmpty())
        campos.append(qMakePair(QByteArray("Authorization"), autorizacao));
    const RespostaLida r = Pedido(FPortaWeb, metodo, caminho, campos);
    QCOMPARE(r.Status, status);
    // Every status, errors included, must come back with a JSON content type.
    QCOMPARE(r.Campos.value("content-type"), QByteArray("application/json"));
    // A 405 must also list the methods the route accepts.
    if (status == 405)
        QCOMPARE(r.Campos.value("allow"), QByteArray("GET, HEAD, OPTIONS"));
    if (status != 200)
        return;
    const QJsonObject record = r.Json();
    // The scale number is the fifth path segment: "/api/v1/scales/2/frames" splits into "", "api",
    // "v1", "scales", "2", "frames", so index 4 gives 2.
    QCOMPARE(record.value("scale").toInt(), caminho.split('/').value(4).toInt());
    QVERIFY(record.value("frames").isArray());
}

QTEST_MAIN(TestWebFrames)
#include "tst_web_frames.moc"
