// The main form on a small screen: 1024 by 600 pixels with a scale factor of 1.5 (683 by 400
// at the window's scale), on the offscreen platform with that screen. Every control can still
// be reached: the window fits the screen and its pages scroll.
#include "TAjusteTela.h"
#include "TFormServidor.h"
#include "TJanelaQuadros.h"
#include "WindowCore.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

class TestSmallScreen : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void fittingSize_data();
    void fittingSize();
    void everyControlCanBeReached_data();
    void everyControlCanBeReached();
    void frameViewFitsTheScreen();

private:
    std::unique_ptr<QTemporaryDir> FDir;
    QString FOldDir;
};

void TestSmallScreen::init()
{
    FDir = std::make_unique<QTemporaryDir>();
    FOldDir = QDir::currentPath();
    QDir::setCurrent(FDir->path());
}

void TestSmallScreen::cleanup()
{
    QDir::setCurrent(FOldDir);
    FDir.reset();
}

void TestSmallScreen::fittingSize_data()
{
    QTest::addColumn<QSize>("available");
    QTest::addColumn<QSize>("fitted");
    QTest::newRow("room for the design") << QSize(800, 600) << QSize(529, 479);
    QTest::newRow("exactly the design") << QSize(529, 479) << QSize(529, 479);
    QTest::newRow("too low, room for the bar") << QSize(683, 370) << QSize(545, 370);
    QTest::newRow("too low and too narrow") << QSize(500, 370) << QSize(500, 370);
    QTest::newRow("too narrow, room for the bar") << QSize(400, 700) << QSize(400, 495);
}

// The design size where it fits; otherwise the area, with the scroll bar beside the design.
void TestSmallScreen::fittingSize()
{
    QFETCH(QSize, available);
    QFETCH(QSize, fitted);
    QCOMPARE(TamanhoQueCabe(QSize(529, 479), available, 16), fitted);
}

void TestSmallScreen::everyControlCanBeReached_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("control");
    QTest::newRow("server button") << 0 << "btnServidor";
    QTest::newRow("commands option") << 0 << "chbVisualizarComandosCliente";
    QTest::newRow("reconnection field") << 1 << "edTempoReconexao";
    QTest::newRow("scale commands option") << 1 << "chbComandosBalanca";
    QTest::newRow("port test of scale 1") << 1 << "btnTestaB1";
    QTest::newRow("stop string of scale 1") << 1 << "edtStopString";
}

// The window lies within the screen's available area, and scrolling brings each control
// fully into the window.
void TestSmallScreen::everyControlCanBeReached()
{
    QFETCH(int, page);
    QFETCH(QString, control);
    WindowCore core;
    TFormServidor form(core.Core.Servico(), core.Core.ServidorProtocolo(), core.Seat,
        [](const QString &, const QString &, QMessageBox::Icon) {});
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QRect area = form.screen()->availableGeometry();
    QVERIFY2(area.contains(form.frameGeometry()),
        qPrintable(QStringLiteral("%1,%2 %3x%4")
                       .arg(form.frameGeometry().x())
                       .arg(form.frameGeometry().y())
                       .arg(form.frameGeometry().width())
                       .arg(form.frameGeometry().height())));

    form.findChild<QTabWidget *>(QStringLiteral("pcGeral"))->setCurrentIndex(page);
    auto *scroll = form.findChild<QScrollArea *>(QStringLiteral("rolagemJanela"));
    QWidget *widget = form.findChild<QWidget *>(control);
    QVERIFY(widget);
    scroll->ensureWidgetVisible(widget, 0, 0);
    const QRect shown(widget->mapTo(scroll->viewport(), QPoint(0, 0)), widget->size());
    QVERIFY2(scroll->viewport()->rect().contains(shown),
        qPrintable(QStringLiteral("%1 at %2,%3 in a viewport of %4x%5")
                       .arg(control)
                       .arg(shown.x())
                       .arg(shown.y())
                       .arg(scroll->viewport()->width())
                       .arg(scroll->viewport()->height())));
}

// The frame view, larger by design than this screen, opens within its available area.
void TestSmallScreen::frameViewFitsTheScreen()
{
    TJanelaQuadros view(1, [] { return std::shared_ptr<const TQuadrosRecentes>(); });
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const QRect area = view.screen()->availableGeometry();
    QVERIFY2(area.contains(view.frameGeometry()),
        qPrintable(QStringLiteral("%1x%2 at %3,%4")
                       .arg(view.frameGeometry().width())
                       .arg(view.frameGeometry().height())
                       .arg(view.frameGeometry().x())
                       .arg(view.frameGeometry().y())));
}

// The screen is set before the application starts: 1024 by 600 device pixels, scale 1.5.
int main(int argc, char **argv)
{
    QTemporaryDir configuration;
    const QString file = configuration.filePath(QStringLiteral("screen.json"));
    QFile json(file);
    if (!json.open(QIODevice::WriteOnly))
        return 1;
    json.write(R"({"screens": [{"name": "small", "x": 0, "y": 0, "width": 1024, "height": 600,
        "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    json.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + file.toLocal8Bit());
    qputenv("QT_SCALE_FACTOR", "1.5");
    QApplication app(argc, argv);
    TestSmallScreen test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_small_screen.moc"
