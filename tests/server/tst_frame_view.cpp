// The view of a scale's newest frames, opened from the scale's line of the window, with a
// pseudo-terminal scale in a format or in digit runs: the bytes escaped, the weight's part
// highlighted, the reading beside each frame, following the running scale until paused.
// With KV_FRAME_VIEW_PNG set, the view of the first row is also saved there as a picture.
#include "ScaleTestSupport.h"
#include "TFormServidor.h"
#include "TJanelaQuadros.h"
#include "TServicoBalancas.h"
#include "TTextoQuadros.h"
#include "WindowCore.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextBrowser>
#include <QtTest>
#include <memory>

namespace
{

// The texts of the document shown with the highlight's background.
QStringList HighlightedParts(const QTextDocument &ADocument)
{
    const QColor highlight(QLatin1String(TTextoQuadros::CorDestaque));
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

class TestFrameView : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void viewFollowsTheRunningScale_data();
    void viewFollowsTheRunningScale();

private:
    template <typename T> T *Child(QObject *AParent, const QString &AName) const
    {
        return AParent->findChild<T *>(AName);
    }

    std::unique_ptr<QTemporaryDir> FDir;
    QString FOldDir;
    std::unique_ptr<WindowCore> FCore;
    std::unique_ptr<TFormServidor> FForm;
};

void TestFrameView::init()
{
    FDir = std::make_unique<QTemporaryDir>();
    FOldDir = QDir::currentPath();
    QDir::setCurrent(FDir->path());
}

void TestFrameView::cleanup()
{
    FForm.reset();
    FCore.reset();
    QDir::setCurrent(FOldDir);
    FDir.reset();
}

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
                      .arg(FreePort())
                      .arg(format, scale.DevicePath()));
    FCore = std::make_unique<WindowCore>();
    FForm = std::make_unique<TFormServidor>(FCore->Core.Servico(), FCore->Core.ServidorProtocolo(),
        FCore->Seat, [](const QString &, const QString &, QMessageBox::Icon) {});
    FForm->show();
    Child<QPushButton>(FForm.get(), QStringLiteral("btnServidor"))->click();
    scale.Stream(sent);

    Child<QPushButton>(FForm.get(), QStringLiteral("btnVerTramas1"))->click();
    auto *view = Child<TJanelaQuadros>(FForm.get(), QStringLiteral("janelaQuadros1"));
    QVERIFY(view);
    QVERIFY(view->isVisible());
    QVERIFY(view->isWindow());
    QCOMPARE(view->windowModality(), Qt::NonModal);
    auto *text = Child<QTextBrowser>(view, QStringLiteral("txtQuadros"));
    for (const QString &expected : shown)
        QTRY_VERIFY2_WITH_TIMEOUT(
            text->toPlainText().contains(expected), qPrintable(expected), 15000);
    const QStringList parts = HighlightedParts(*text->document());
    for (const QString &part : highlighted)
        QVERIFY2(parts.contains(part), qPrintable(parts.join(QLatin1Char('|'))));
    QVERIFY(Child<QLabel>(view, QStringLiteral("lblResumoQuadros"))
                ->text()
                .contains(format.isEmpty() ? QStringLiteral("dígitos") : format));

    if (QTest::currentDataTag() == QByteArray("ascii: stable, motion and garbage")
        && qEnvironmentVariableIsSet("KV_FRAME_VIEW_PNG"))
        QVERIFY(view->grab().save(qEnvironmentVariable("KV_FRAME_VIEW_PNG")));

    // Paused, the view keeps what it shows while frames go on arriving; then it follows again.
    const auto total = [this] { return FCore->Core.Servico().QuadrosRecentes(1)->Total(); };
    auto *pause = Child<QCheckBox>(view, QStringLiteral("chkPausarQuadros"));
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
