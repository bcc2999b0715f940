// The operator's window items on the offscreen platform, each against a temporary working
// directory with its ConfigSerial.ini: the scales' lines above the status log and the tray
// tooltip, the port test of the page's settings, the tolerance and pattern fields, the
// reconnection field, the status log's line limit, and the window's size on a large screen.
#include "ScaleTestSupport.h"
#include "TFormServidor.h"
#include "TLinhaBalanca.h"
#include "TMemoStatus.h"
#include "TServicoBalancas.h"
#include "TframeConfiguracaoSerial.h"
#include "WindowFixture.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QtTest>
#include <memory>

namespace
{

const QString AdviceLine
    = QStringLiteral("Por favor, revise la configuración de los puertos serial");

QString SerialSection(const QString &ASection, const QString &APort)
{
    return QStringLiteral("[%1]\nPort=%2\nBaudRate=9600\nStartString=\nStopString=\n")
        .arg(ASection, APort);
}

} // namespace

class TestWindowItems : public QObject, protected WindowFixture
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void scaleLineFollowsTheService();
    void trayTooltipNamesScalesNotReading();
    void trayIconWarnsWhileAScaleIsNotReading();
    void elapsedTimeInShortWords_data();
    void elapsedTimeInShortWords();
    void portTestUsesThePageSettings_data();
    void portTestUsesThePageSettings();
    void toleranceTakesTheLocaleDecimalSeparator_data();
    void toleranceTakesTheLocaleDecimalSeparator();
    void toleranceShowsARefusedEntry_data();
    void toleranceShowsARefusedEntry();
    void patternFieldShowsAnInvalidPattern_data();
    void patternFieldShowsAnInvalidPattern();
    void reconnectionFieldRangeTabOrderAndRoom();
    void statusLogKeepsItsNewestLines();
    void trayStartAndStopUpdateTheWindow_data();
    void trayStartAndStopUpdateTheWindow();
    void statusLogShowsTheStartOfItsLines_data();
    void statusLogShowsTheStartOfItsLines();
    void windowKeepsItsDesignSizeOnALargeScreen();

private:
    // Switches to the configuration page and back, which saves the settings file, and returns
    // the file's lines.
    QStringList SaveAndReadFile() const;
};

void TestWindowItems::init()
{
    SetUpWindowTest();
}

void TestWindowItems::cleanup()
{
    QLocale::setDefault(QLocale::system());
    TearDownWindowTest();
}

QStringList TestWindowItems::SaveAndReadFile() const
{
    auto *paginas = Child<QTabWidget>(QStringLiteral("pcGeral"));
    paginas->setCurrentIndex(paginas->currentIndex() == 0 ? 1 : 0);
    QFile file(QStringLiteral("ConfigSerial.ini"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QRegularExpression("\r?\n"));
}

// Scale 1's line shows what the service knows: stopped before the start, reading with the
// weight once frames arrive, stopped again after the stop; scale 2 has no line with one scale.
void TestWindowItems::scaleLineFollowsTheService()
{
    ScalePty scale;
    WriteSettings(QStringLiteral("[GERAL]\nPortaHost=%1\nTempoLeituraCom=20\nPassaZero=1\n"
                                 "TipoLeituraOrigem_BL1=S\nTipoLeituraOrigem_BL2=S\n")
                      .arg(FPort)
        + SerialSection("frameConfiguracaoSerialBL1", scale.DevicePath()));
    NewForm().show();
    auto *state = Child<QLabel>(QStringLiteral("lblEstadoBalanca1"));
    auto *weight = Child<QLabel>(QStringLiteral("lblPesoBalanca1"));
    QVERIFY(Child<QWidget>(QStringLiteral("linhaBalanca1"))->isVisible());
    QVERIFY(!Child<QWidget>(QStringLiteral("linhaBalanca2"))->isVisible());
    QVERIFY(Child<QLabel>(QStringLiteral("lblNomeBalanca1"))->text().contains(scale.DevicePath()));
    QVERIFY2(state->text().startsWith(QStringLiteral("Detenida · ")), qPrintable(state->text()));

    Child<QPushButton>(QStringLiteral("btnServidor"))->click();
    scale.Stream(FrameWeight1250);
    QTRY_COMPARE_WITH_TIMEOUT(weight->text(), QStringLiteral("1250"), 15000);
    QTRY_COMPARE_WITH_TIMEOUT(Child<QLabel>(QStringLiteral("lblZeroBalanca1"))->text(),
        QStringLiteral("Pasó por cero"), 15000);
    QVERIFY2(state->text().startsWith(QStringLiteral("Leyendo · ")), qPrintable(state->text()));
    FCore->Core.Servico().LimpaPassouZero(1);
    QCOMPARE(Child<QLabel>(QStringLiteral("lblZeroBalanca1"))->text(),
        QStringLiteral("No pasó por cero"));

    Child<QPushButton>(QStringLiteral("btnServidor"))->click();
    QVERIFY2(state->text().startsWith(QStringLiteral("Detenida · ")), qPrintable(state->text()));
    QCOMPARE(weight->text(), QStringLiteral("1250"));

    Child<QComboBox>(QStringLiteral("cbBalancas"))->setCurrentIndex(1);
    QVERIFY(Child<QWidget>(QStringLiteral("linhaBalanca2"))->isVisible());
}

// With two scales, one reading and one whose port is missing (not started), the tooltip names
// only the second; once the service stops it names both.
void TestWindowItems::trayTooltipNamesScalesNotReading()
{
    ScalePty scale;
    WriteSettings(QStringLiteral("[GERAL]\nPortaHost=%1\nTempoLeituraCom=20\nNBalanca=2\n"
                                 "TipoLeituraOrigem_BL1=S\nTipoLeituraOrigem_BL2=S\n")
                      .arg(FPort)
        + SerialSection("frameConfiguracaoSerialBL1", scale.DevicePath())
        + SerialSection("frameConfiguracaoSerialBL2", FDir->filePath("no-such-tty")));
    NewForm();
    const QString title = FForm->windowTitle();
    QCOMPARE(FForm->TrayIcon()->toolTip(), title + "\nBalanza 1: Detenida\nBalanza 2: Detenida");
    Child<QPushButton>(QStringLiteral("btnServidor"))->click();
    scale.Stream(FrameWeight1250);
    QTRY_COMPARE_WITH_TIMEOUT(FForm->TrayIcon()->toolTip(), title + "\nBalanza 2: Detenida", 15000);
    Child<QPushButton>(QStringLiteral("btnServidor"))->click();
    QCOMPARE(FForm->TrayIcon()->toolTip(), title + "\nBalanza 1: Detenida\nBalanza 2: Detenida");
}

// The tray icon takes its warning form while the service runs with a scale that is not being
// read, its plain form while every scale reads, and its greyed form once stopped.
void TestWindowItems::trayIconWarnsWhileAScaleIsNotReading()
{
    ScalePty scale;
    WriteSettings(QStringLiteral("[GERAL]\nPortaHost=%1\nTempoLeituraCom=20\nTempoReconexao=0\n"
                                 "TipoLeituraOrigem_BL1=S\n")
                      .arg(FPort)
        + SerialSection("frameConfiguracaoSerialBL1", scale.DevicePath()));
    NewForm();
    Child<QPushButton>(QStringLiteral("btnServidor"))->click();
    scale.Stream(FrameWeight1250);
    QTRY_COMPARE_WITH_TIMEOUT(
        Child<QLabel>(QStringLiteral("lblPesoBalanca1"))->text(), QStringLiteral("1250"), 15000);
    QCOMPARE(FForm->ImagemBandeja(), 0);
    scale.HangUp();
    QTRY_COMPARE_WITH_TIMEOUT(FForm->ImagemBandeja(), 2, 15000);
    Child<QPushButton>(QStringLiteral("btnServidor"))->click();
    QCOMPARE(FForm->ImagemBandeja(), 1);
}

void TestWindowItems::elapsedTimeInShortWords_data()
{
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("words");
    QTest::newRow("just now") << qint64(0) << "0 s";
    QTest::newRow("under a minute") << qint64(59) << "59 s";
    QTest::newRow("a minute") << qint64(60) << "1 min";
    QTest::newRow("under an hour") << qint64(3599) << "59 min";
    QTest::newRow("an hour and a minute") << qint64(3660) << "1 h 01 min";
    QTest::newRow("a day and an hour") << qint64(90000) << "1 d 1 h";
}

void TestWindowItems::elapsedTimeInShortWords()
{
    QFETCH(qint64, seconds);
    QFETCH(QString, words);
    QCOMPARE(TempoDecorrido(seconds), words);
}

void TestWindowItems::portTestUsesThePageSettings_data()
{
    QTest::addColumn<bool>("pageShowsTheScale");
    QTest::newRow("page shows a missing port, the file a working one") << false;
    QTest::newRow("page shows a working port, the file a missing one") << true;
}

// "Testa Serial" tests the port the page shows, not the stored one, names it in its message,
// and on a failure gives the system's reason; the page keeps showing the operator's choice.
void TestWindowItems::portTestUsesThePageSettings()
{
    QFETCH(bool, pageShowsTheScale);
    ScalePty scale;
    const QString missing = FDir->filePath(QStringLiteral("no-such-tty"));
    const QString shown = pageShowsTheScale ? scale.DevicePath() : missing;
    WriteSettings(QStringLiteral("[GERAL]\nTipoLeituraOrigem_BL1=S\n")
        + SerialSection(
            "frameConfiguracaoSerialBL1", pageShowsTheScale ? missing : scale.DevicePath()));
    NewForm();
    auto *frame = Child<TframeConfiguracaoSerial>(QStringLiteral("frameConfiguracaoSerialBL1"));
    TValoresSerial page = frame->Valores();
    page.Port = shown;
    frame->MostraValores(page);

    Child<QPushButton>(QStringLiteral("btnTestaB1"))->click();
    QCOMPARE(frame->Valores().Port, shown);
    if (pageShowsTheScale) {
        QCOMPARE(FMessages,
            QStringList({ "Test ejecutado satisfactoriamente.\nPuerto probado: " + shown }));
        QVERIFY(Lines().isEmpty());
        return;
    }
    QCOMPARE(FMessages,
        QStringList({ "Error al conectar al puerto: " + shown + "\nNo such file or directory" }));
    QCOMPARE(Lines(),
        QStringList({ "Error al abrir la puerta " + shown, AdviceLine,
            "Motivo: No such file or directory" }));
}

void TestWindowItems::toleranceTakesTheLocaleDecimalSeparator_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("typed");
    // The value in force and the text saved, or 0 when the entry is refused.
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("stored");
    QTest::newRow("comma locale, comma") << "de_DE"
                                         << "2,5" << 2.5 << "2,5";
    QTest::newRow("comma locale, three decimals") << "de_DE"
                                                  << "1,250" << 1.25 << "1,25";
    QTest::newRow("comma locale, point") << "de_DE"
                                         << "2.5" << 0.0 << "0";
    QTest::newRow("point locale, comma") << "en_US"
                                         << "2,5" << 0.0 << "0";
    QTest::newRow("point locale, comma as thousands") << "en_US"
                                                      << "1,250" << 0.0 << "0";
    QTest::newRow("point locale, point") << "en_US"
                                         << "2.5" << 2.5 << "2.5";
}

// A comma is the decimal separator where the locale has it and refused elsewhere, never read
// as a thousands separator; what the field takes is what the file stores and reads back.
void TestWindowItems::toleranceTakesTheLocaleDecimalSeparator()
{
    QFETCH(QString, locale);
    QFETCH(QString, typed);
    QFETCH(double, value);
    QFETCH(QString, stored);
    QLocale::setDefault(QLocale(locale));
    NewForm().show();
    QVERIFY(QTest::qWaitForWindowActive(FForm.get()));
    Child<QTabWidget>(QStringLiteral("pcGeral"))->setCurrentIndex(1);
    auto *field = Child<QDoubleSpinBox>(QStringLiteral("edTolerancia"));
    field->setFocus();
    QTRY_VERIFY(field->hasFocus());
    field->selectAll();
    QTest::keyClicks(field, typed);
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(field->value(), value);
    QVERIFY(SaveAndReadFile().contains("UtilizaTolerancia=" + stored));

    NewForm();
    QCOMPARE(Child<QDoubleSpinBox>(QStringLiteral("edTolerancia"))->value(), value);
}

void TestWindowItems::toleranceShowsARefusedEntry_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("refused");
    QTest::newRow("comma locale, point") << "es_ES"
                                         << "3.7" << true;
    QTest::newRow("comma locale, comma") << "es_ES"
                                         << "3,7" << false;
    QTest::newRow("point locale, comma") << "C"
                                         << "3,7" << true;
    QTest::newRow("point locale, point") << "C"
                                         << "3.7" << false;
}

// An entry the tolerance field will refuse shows red with a tooltip that says why while it is
// typed; an accepted one shows as usual.
void TestWindowItems::toleranceShowsARefusedEntry()
{
    QFETCH(QString, locale);
    QFETCH(QString, typed);
    QFETCH(bool, refused);
    QLocale::setDefault(QLocale(locale));
    NewForm().show();
    Child<QTabWidget>(QStringLiteral("pcGeral"))->setCurrentIndex(1);
    auto *field = Child<QDoubleSpinBox>(QStringLiteral("edTolerancia"));
    const QString usualTip = field->toolTip();
    field->setFocus();
    QTRY_VERIFY(field->hasFocus());
    field->selectAll();
    QTest::keyClicks(field, typed);
    QCOMPARE(field->text(), typed);
    QCOMPARE(!field->styleSheet().isEmpty(), refused);
    QCOMPARE(field->toolTip() != usualTip, refused);
    if (refused)
        QVERIFY2(field->toolTip().contains(typed), qPrintable(field->toolTip()));
}

void TestWindowItems::patternFieldShowsAnInvalidPattern_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::newRow("the default pattern") << "\\d\\d\\d\\d\\d+";
    QTest::newRow("an empty pattern") << "";
    QTest::newRow("an open group") << "(\\d+";
    QTest::newRow("an open class") << "[0-";
    QTest::newRow("a lone quantifier") << "+\\d";
}

// While the operator types, an invalid pattern turns the field red and its tooltip names the
// compiler's error; the pattern is saved all the same, as typed.
void TestWindowItems::patternFieldShowsAnInvalidPattern()
{
    QFETCH(QString, pattern);
    const QRegularExpression compiled(pattern, QRegularExpression::DotMatchesEverythingOption);
    NewForm();
    auto *field = Child<QLineEdit>(QStringLiteral("txtEpxReg"));
    const QColor validBase = field->palette().color(QPalette::Base);
    field->selectAll();
    field->del();
    QTest::keyClicks(field, pattern);
    QCOMPARE(field->text(), pattern);
    if (compiled.isValid()) {
        QCOMPARE(field->palette().color(QPalette::Base), validBase);
        QVERIFY(field->toolTip().isEmpty());
    } else {
        QVERIFY(field->palette().color(QPalette::Base) != validBase);
        QVERIFY2(field->toolTip().contains(compiled.errorString()), qPrintable(field->toolTip()));
    }
    QVERIFY(SaveAndReadFile().contains("ExpRegular=" + pattern));
}

// The reconnection pause takes 0 to 3600 s, comes right after the reading interval when
// tabbing, and keeps clear of its neighbours inside its group.
void TestWindowItems::reconnectionFieldRangeTabOrderAndRoom()
{
    NewForm();
    auto *field = Child<QSpinBox>(QStringLiteral("edTempoReconexao"));
    QCOMPARE(field->minimum(), 0);
    QCOMPARE(field->maximum(), 3600);

    QWidget *next = Child<QLineEdit>(QStringLiteral("edTempoLeitura"))->nextInFocusChain();
    while (!(next->focusPolicy() & Qt::TabFocus))
        next = next->nextInFocusChain();
    QVERIFY2(next == field || next->parent() == field, qPrintable(next->objectName()));

    auto *group = Child<QGroupBox>(QStringLiteral("GBConfGerais"));
    QVERIFY(group->contentsRect().contains(field->geometry()));
    const QRect room = field->geometry().adjusted(-3, -3, 3, 3);
    for (QWidget *other : group->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (other != field && other->objectName() != QStringLiteral("lblTempoReconexao"))
            QVERIFY2(!room.intersects(other->geometry()), qPrintable(other->objectName()));
    }
}

// The log keeps its newest lines up to its limit, and still follows its end.
void TestWindowItems::statusLogKeepsItsNewestLines()
{
    NewForm().show();
    auto *log = Child<TMemoStatus>(QStringLiteral("Status"));
    const int extra = 5;
    for (int n = 0; n < TMemoStatus::LinhasMaximas + extra; ++n)
        log->AdicionaLinha(QStringLiteral("linea %1").arg(n));
    QCOMPARE(log->blockCount(), TMemoStatus::LinhasMaximas);
    QCOMPARE(log->document()->firstBlock().text(), QStringLiteral("linea %1").arg(extra));
    QCOMPARE(log->document()->lastBlock().text(),
        QStringLiteral("linea %1").arg(TMemoStatus::LinhasMaximas + extra - 1));
    QCOMPARE(log->verticalScrollBar()->value(), log->verticalScrollBar()->maximum());
    QVERIFY(!log->isUndoRedoEnabled());
}

void TestWindowItems::trayStartAndStopUpdateTheWindow_data()
{
    QTest::addColumn<bool>("startFirst");
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("started");
    QTest::newRow("Parar from the tray") << true << "Parar1" << false;
    QTest::newRow("Inicializar from the tray") << false << "Inicializar" << true;
}

// The tray's start and stop leave the server button (its text and icon) and the settings page
// as the service is.
void TestWindowItems::trayStartAndStopUpdateTheWindow()
{
    QFETCH(bool, startFirst);
    QFETCH(QString, action);
    QFETCH(bool, started);
    WriteSettings(QStringLiteral("[GERAL]\nPortaHost=%1\n").arg(FPort));
    NewForm().show();
    if (startFirst)
        Child<QPushButton>(QStringLiteral("btnServidor"))->click();
    FForm->findChild<QAction *>(action)->trigger();
    QCOMPARE(FCore->Core.Servico().Iniciado(), started);
    QCOMPARE(Child<QPushButton>(QStringLiteral("btnServidor"))->text(),
        started ? QStringLiteral("Parar Servidor") : QStringLiteral("Iniciar Servidor"));
    QCOMPARE(FForm->ImagemBotaoServidor(), started ? 1 : 0);
    auto *pages = Child<QTabWidget>(QStringLiteral("pcGeral"));
    QCOMPARE(pages->isTabEnabled(1), !started);
}

void TestWindowItems::statusLogShowsTheStartOfItsLines_data()
{
    QTest::addColumn<int>("when");
    // Whether the longest line is the newest one.
    QTest::addColumn<bool>("longLast");
    // When the lines are added: 0 with the log shown, 1 with the window hidden, 2 before the
    // window is first shown.
    QTest::newRow("shown, long line first") << 0 << false;
    QTest::newRow("shown, long line last") << 0 << true;
    QTest::newRow("hidden, long line first") << 1 << false;
    QTest::newRow("hidden, long line last") << 1 << true;
    QTest::newRow("before the first show, long line last") << 2 << true;
}

// However long the longest line, the log shows the beginning of every line: it never follows
// the end of a line sideways.
void TestWindowItems::statusLogShowsTheStartOfItsLines()
{
    QFETCH(int, when);
    QFETCH(bool, longLast);
    NewForm();
    if (when < 2)
        FForm->show();
    if (when == 1)
        FForm->hide();
    auto *log = Child<TMemoStatus>(QStringLiteral("Status"));
    const QString longLine = QStringLiteral("Puerta ") + QString(400, QLatin1Char('x'));
    if (!longLast)
        log->AdicionaLinha(longLine);
    for (int n = 0; n < 50; ++n)
        log->AdicionaLinha(QStringLiteral("linea %1").arg(n));
    if (longLast)
        log->AdicionaLinha(longLine);
    FForm->show();
    QTRY_VERIFY(log->horizontalScrollBar()->maximum() > 0);
    QCOMPARE(log->horizontalScrollBar()->value(), 0);
    QCOMPARE(log->verticalScrollBar()->value(), log->verticalScrollBar()->maximum());
}

// Where the screen has room the window keeps its design size and shows no scroll bar.
void TestWindowItems::windowKeepsItsDesignSizeOnALargeScreen()
{
    NewForm().show();
    QVERIFY(QTest::qWaitForWindowExposed(FForm.get()));
    QCOMPARE(FForm->size(), QSize(529, 479));
    auto *scroll = Child<QScrollArea>(QStringLiteral("rolagemJanela"));
    QVERIFY(!scroll->verticalScrollBar()->isVisible());
    QVERIFY(!scroll->horizontalScrollBar()->isVisible());
    auto *pages = Child<QTabWidget>(QStringLiteral("pcGeral"));
    QCOMPARE(pages->mapTo(FForm.get(), QPoint(0, 0)), QPoint(0, 0));
    QCOMPARE(pages->size(), QSize(529, 479));
}

QTEST_MAIN(TestWindowItems)
#include "tst_window_items.moc"
