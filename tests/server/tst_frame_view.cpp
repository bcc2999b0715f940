// The view of a scale's newest frames, opened from the scale's line of the window, with a
// pseudo-terminal scale in a format or in digit runs: the bytes escaped, the weight's part
// highlighted, the reading beside each frame, following the running scale until paused.
// With KV_FRAME_VIEW_PNG set, the view of the first row is also saved there as a picture.
#include "ScaleTestSupport.h"
#include "TFormServidor.h"
#include "TJanelaQuadros.h"
#include "TServicoBalancas.h"
#include "TTextoQuadros.h"
#include "WindowFixture.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTextBlock>
#include <QTextBrowser>
#include <QtTest>

namespace
{

// The texts of the document shown with the highlight's background.
QStringList HighlightedParts(const QTextDocument &ADocument)
{
    const QColor highlight { QLatin1String(TTextoQuadros::CorDestaque) };
    QStringList parts;
    for (QTextBlock block = ADocument.begin(); block.isValid(); block = block.next()) {
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
            const QTextCharFormat format = fragment.fragment().charFormat();
            if (format.background().style() != Qt::NoBrush
                && format.background().color() == highlight)
                parts << fragment.fragment().text();
        }
    }
    return parts;
}

} // namespace

class TestFrameView : public QObject, private WindowFixture
{
    Q_OBJECT

private slots:
    void init() { SetUpWindowTest(); }
    void cleanup() { TearDownWindowTest(); }

    void viewFollowsTheRunningScale_data();
    void viewFollowsTheRunningScale();
};

void TestFrameView::viewFollowsTheRunningScale_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QByteArray>("sent");
    // Texts the view shows, and the parts it highlights.
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QStringList>("highlighted");

    QTest::newRow("ascii: stable, motion and garbage")
        << "ascii" << QByteArray("ST,GS,+0012.50kg\r\nUS,GS,+0012.40kg\r\nZZ,GS,+0012.50kg\r\n")
        << QStringList { "ST,GS,+0012.50kg", "12.50 kg · bruto · estable",
               "12.40 kg · bruto · en movimiento", "ZZ,GS,+0012.50kg",
               "Descartada: caracteres inesperados" }
        << QStringList { "+0012.50", "+0012.40" };
    QTest::newRow("toledo: control bytes escaped") // "\002" is STX
        << "toledo" << QByteArray("\002200001250000000\r")
        << QStringList { "\\x02200001250000000\\r", "1250 kg · bruto · tara 0 · estable" }
        << QStringList { "001250" };
    QTest::newRow("digit runs: every run taken")
        << QString() << FrameWeight1250
        << QStringList { "001250\\r001250\\r001250\\r001250\\r",
               "Tomado: 001250, 001250, 001250, 001250" }
        << QStringList { "001250" };
}

void TestFrameView::viewFollowsTheRunningScale()
{
    QFETCH(QString, format);
    QFETCH(QByteArray, sent);
    QFETCH(QStringList, shown);
    QFETCH(QStringList, highlighted);

    ScalePty scale;
    WriteSettings(QStringLiteral("[GERAL]\nPortaHost=%1\nTempoLeituraCom=20\n"
                                 "TipoLeituraOrigem_BL1=S\nFormato_BL1=%2\n"
                                 "[frameConfiguracaoSerialBL1]\nPort=%3\nBaudRate=9600\n"
                                 "[HTTP]\nAtivo=0\n")
                      .arg(FPort)
                      .arg(format, scale.DevicePath()));
    NewForm().show();
    Child<QPushButton>(QStringLiteral("btnServidor"))->click();
    scale.Stream(sent);

    Child<QPushButton>(QStringLiteral("btnVerTramas1"))->click();
    auto *view = Child<TJanelaQuadros>(QStringLiteral("janelaQuadros1"));
    QVERIFY(view);
    QVERIFY(view->isVisible());
    QVERIFY(view->isWindow());
    QCOMPARE(view->windowModality(), Qt::NonModal);
    auto *text = view->findChild<QTextBrowser *>(QStringLiteral("txtQuadros"));
    for (const QString &expected : shown)
        QTRY_VERIFY2_WITH_TIMEOUT(
            text->toPlainText().contains(expected), qPrintable(expected), 15000);
    const QStringList parts = HighlightedParts(*text->document());
    for (const QString &part : highlighted)
        QVERIFY2(parts.contains(part), qPrintable(parts.join(QLatin1Char('|'))));
    QVERIFY(view->findChild<QLabel *>(QStringLiteral("lblResumoQuadros"))
                ->text()
                .contains(format.isEmpty() ? QStringLiteral("dígitos") : format));

    if (QTest::currentDataTag() == QByteArray("ascii: stable, motion and garbage")
        && qEnvironmentVariableIsSet("KV_FRAME_VIEW_PNG"))
        QVERIFY(view->grab().save(qEnvironmentVariable("KV_FRAME_VIEW_PNG")));

    // Paused, the view keeps what it shows while frames go on arriving; then it follows again.
    const auto total = [this] { return FCore->Core.Servico().QuadrosRecentes(1)->Total(); };
    auto *pause = view->findChild<QCheckBox *>(QStringLiteral("chkPausarQuadros"));
    pause->setChecked(true);
    const QString paused = text->toPlainText();
    const quint64 totalPaused = total();
    QVERIFY(WaitFor([&] { return total() > totalPaused + 20; }));
    QCOMPARE(text->toPlainText(), paused);
    pause->setChecked(false);
    QVERIFY(text->toPlainText() != paused);
}

QTEST_MAIN(TestFrameView)
#include "tst_frame_view.moc"
