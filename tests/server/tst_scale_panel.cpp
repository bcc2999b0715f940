// The scales' panels on the real window under the offscreen platform, with pseudo-terminal
// scales: what a panel shows for each state of its scale, the desk's commands as the scale
// receives them, and the registration of a weighing from the panel.
#include "PdfText.h"
#include "ScaleTestSupport.h"
#include "TBancoPesagens.h"
#include "TFormServidor.h"
#include "TLinhaBalanca.h"
#include "TPainelBalancas.h"
#include "TRegistroPesagens.h"
#include "TServicoBalancas.h"
#include "WindowFixture.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QTabWidget>
#include <QtTest>

namespace
{

QString SerialSection(const QString &APort)
{
    return QStringLiteral("[frameConfiguracaoSerialBL1]\nPort=%1\nBaudRate=9600\n"
                          "StartString=\nStopString=\n")
        .arg(APort);
}

// A Toledo continuous frame: status words A (decimal point code) and B (flags), then weight and
// tare as six digits each.
QByteArray Toledo(int ACodigoPonto, int AFlags, const QByteArray &ADigitos)
{
    return QByteArray(1, '\x02') + char(0x28 | ACodigoPonto) + char(0x20 | AFlags) + ' ' + ADigitos
        + '\r';
}

// What the test does to the scale once it is read.
enum class Then { Nothing, Stop, HangUp };

const QStringList Marks { "Estavel", "Movimento", "NoZero", "BrutoLiquido", "Tara", "Faixa" };

} // namespace

class TestScalePanel : public QObject, protected WindowFixture
{
    Q_OBJECT

private slots:
    void init() { SetUpWindowTest(); }
    void cleanup() { TearDownWindowTest(); }

    void panelShowsTheScaleState_data();
    void panelShowsTheScaleState();
    void deskCommandReachesTheScale();
    void registrationShowsItsOutcome_data();
    void registrationShowsItsOutcome();
    void registeredWeighingPrintsItsTicket();
    void savedScaleGetsItsPanelAtOnce();
    void frameViewNamesTheConfiguredFormatBeforeTheFirstStart_data();
    void frameViewNamesTheConfiguredFormatBeforeTheFirstStart();
    void escapeClosesTheFrameView();
    void sourceIsShortenedWithItsWholeTextInTheTooltip();
    void digitsAreLargeAndLineUp();

private:
    // Starts the window's service on a scale of AFormat at the pseudo-terminal AScale, with
    // AExtra lines in GERAL.
    void StartScale(ScalePty &AScale, const QString &AFormat, const QString &AExtra = {});
    QString Text(const QString &AName) const { return Child<QLabel>(AName)->text(); }
};

void TestScalePanel::StartScale(ScalePty &AScale, const QString &AFormat, const QString &AExtra)
{
    WriteSettings(QStringLiteral("[GERAL]\nPortaHost=%1\nTempoLeituraCom=20\nTempoReconexao=0\n"
                                 "TipoLeituraOrigem_BL1=S\nFormato_BL1=%2\n%3")
                      .arg(FPort)
                      .arg(AFormat, AExtra)
        + SerialSection(AScale.DevicePath()));
    NewForm().show();
    Child<QPushButton>(QStringLiteral("btnServidor"))->click();
    QVERIFY(FCore->Core.Servico().Iniciado());
}

void TestScalePanel::panelShowsTheScaleState_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("extra");
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<Then>("then");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("digits");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QStringList>("lit");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<bool>("current");
    QTest::addColumn<bool>("commands");

    const QByteArray stable = "S S     12.50 kg\r\n";
    QTest::newRow("stable") << "sics"
                            << "" << stable << Then::Nothing << "Leyendo"
                            << "12.50"
                            << "kg" << QStringList { "Estavel" } << QStringList() << true << true;
    QTest::newRow("motion") << "sics"
                            << "" << QByteArray("S D     12.70 kg\r\n") << Then::Nothing
                            << "En movimiento"
                            << "12.70"
                            << "kg" << QStringList { "Movimento" } << QStringList() << true << true;
    QTest::newRow("net with tare")
        << "toledo"
        << "" << Toledo(3, 0x11, "000050000100") << Then::Nothing << "Leyendo"
        << "5.0"
        << "kg" << QStringList { "Estavel", "BrutoLiquido", "Tara" }
        << QStringList { "lblBrutoLiquidoBalanca1=Neto", "lblTaraBalanca1=Tara 10.0 kg" } << true
        << true;
    QTest::newRow("zero") << "sics"
                          << "" << QByteArray("S S      0.00 kg\r\n") << Then::Nothing << "Leyendo"
                          << "0.00"
                          << "kg" << QStringList { "Estavel", "NoZero" } << QStringList() << true
                          << true;
    QTest::newRow("over") << "sics"
                          << "" << QByteArray("S +\r\n") << Then::Nothing << "En movimiento"
                          << "—"
                          << "" << QStringList { "Faixa" }
                          << QStringList { "lblFaixaBalanca1=Sobrecarga" } << true << true;
    QTest::newRow("digit runs with their unit")
        << ""
        << "Unidade_BL1=kg\n"
        << FrameWeight1250 << Then::Nothing << "Leyendo"
        << "1250"
        << "kg" << QStringList { "Estavel" } << QStringList() << true << false;
    QTest::newRow("digit runs at zero within the tolerance")
        << ""
        << "UtilizaTolerancia=2\n"
        << QByteArray("000001\r000001\r000001\r000001\r") << Then::Nothing << "Leyendo"
        << "1"
        << "" << QStringList { "Estavel", "NoZero" } << QStringList() << true << false;
    QTest::newRow("unreadable") << "sics"
                                << "" << QByteArray("garbage\r\n") << Then::Nothing << "Ilegible"
                                << "—"
                                << "" << QStringList() << QStringList() << false << true;
    QTest::newRow("silent") << "sics"
                            << "" << QByteArray() << Then::Nothing << "Sin datos"
                            << "—"
                            << "" << QStringList() << QStringList() << false << true;
    QTest::newRow("failed") << "sics"
                            << "" << stable << Then::HangUp << "Falló"
                            << "—"
                            << "" << QStringList() << QStringList() << false << true;
    // The reader's last cycle leaves no reading: the stopped scale shows none.
    QTest::newRow("stopped") << "sics"
                             << "" << stable << Then::Stop << "Detenida"
                             << "—"
                             << "" << QStringList() << QStringList() << false << true;
}

// A panel shows what its scale's snapshot says: the state, the digits and unit, which marks are
// lit, and greyed digits for a scale that is not being read.
void TestScalePanel::panelShowsTheScaleState()
{
    QFETCH(QString, format);
    QFETCH(QString, extra);
    QFETCH(QByteArray, frame);
    QFETCH(Then, then);
    QFETCH(QString, state);
    QFETCH(QString, digits);
    QFETCH(QString, unit);
    QFETCH(QStringList, lit);
    QFETCH(QStringList, texts);
    QFETCH(bool, current);
    QFETCH(bool, commands);

    ScalePty scale;
    StartScale(scale, format, extra);
    if (!frame.isEmpty())
        scale.Stream(frame);
    auto *estado = Child<QLabel>(QStringLiteral("lblEstadoBalanca1"));
    if (then != Then::Nothing) {
        QTRY_VERIFY_WITH_TIMEOUT(estado->text().startsWith(QStringLiteral("Leyendo · ")), 15000);
        if (then == Then::Stop)
            Child<QPushButton>(QStringLiteral("btnServidor"))->click();
        else
            scale.HangUp();
    }
    QTRY_VERIFY2_WITH_TIMEOUT(estado->text().startsWith(state + QStringLiteral(" · ")),
        qPrintable(estado->text()), 15000);
    QTRY_COMPARE_WITH_TIMEOUT(Text(QStringLiteral("lblPesoBalanca1")), digits, 15000);
    QCOMPARE(Text(QStringLiteral("lblUnidadeBalanca1")), unit);
    for (const QString &mark : Marks) {
        auto *label = Child<QLabel>(QStringLiteral("lbl%1Balanca1").arg(mark));
        const bool shown = label->isVisible() && label->property("aceso").toBool();
        QVERIFY2(shown == lit.contains(mark), qPrintable(mark));
    }
    for (const QString &text : texts) {
        const QStringList nameAndText = text.split(QLatin1Char('='));
        QCOMPARE(Text(nameAndText[0]), nameAndText[1]);
    }
    QCOMPARE(Child<QLabel>(QStringLiteral("lblPesoBalanca1"))->property("atual").toBool(), current);
    for (const char *button : { "btnZeroBalanca1", "btnTaraBalanca1", "btnLimpaTaraBalanca1" })
        QCOMPARE(Child<QPushButton>(QLatin1String(button))->isVisible(), commands);
}

// The desk's zero reaches the scale though the remote faces may not command it, and the
// scale's confirmation shows in the panel and in the status log.
void TestScalePanel::deskCommandReachesTheScale()
{
    ScalePty scale;
    StartScale(scale, QStringLiteral("sics"), QStringLiteral("ComandosBalanca=0\n"));
    scale.Stream("S S     12.50 kg\r\n");
    QTRY_COMPARE_WITH_TIMEOUT(
        Text(QStringLiteral("lblPesoBalanca1")), QStringLiteral("12.50"), 15000);
    Child<QPushButton>(QStringLiteral("btnZeroBalanca1"))->click();
    QTRY_VERIFY_WITH_TIMEOUT(scale.Received().contains("Z\r\n"), 15000);
    scale.Write("Z A\r\n");
    const QString outcome = QStringLiteral("Cero: confirmado por la balanza");
    QTRY_COMPARE_WITH_TIMEOUT(Text(QStringLiteral("lblResultadoBalanca1")), outcome, 15000);
    QVERIFY(Lines().contains(QStringLiteral("Balanza 1: ") + outcome));
}

void TestScalePanel::registrationShowsItsOutcome_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QByteArray>("then");
    QTest::addColumn<QString>("outcome");

    const QByteArray stable = "S S     12.50 kg\r\n";
    const QByteArray moving = "S D     12.50 kg\r\n";
    QTest::newRow("stable: registered")
        << stable << QByteArray() << "^Registrada 1-000001 · [0-9a-f]{8}$";
    QTest::newRow("never stable: refused")
        << moving << QByteArray() << "^No registrada: la balanza no tiene peso estable$";
    QTest::newRow("moving after a stable weight: refused")
        << stable << moving << "^No registrada: la balanza está en movimiento$";
}

// Registrar registers as the web face does: the ID and the start of the hash of a stored
// record, or the refusal's reason in words.
void TestScalePanel::registrationShowsItsOutcome()
{
    QFETCH(QByteArray, frame);
    QFETCH(QByteArray, then);
    QFETCH(QString, outcome);

    ScalePty scale;
    StartScale(scale, QStringLiteral("sics"));
    TRegistroPesagens registro(FCore->Core.Servico(), FCore->Seat);
    FForm->SetRegistro(&registro);
    FCore->Core.Servico().CarregaConfiguracoes();
    scale.Stream(frame);
    QTRY_COMPARE_WITH_TIMEOUT(
        Text(QStringLiteral("lblPesoBalanca1")), QStringLiteral("12.50"), 15000);
    if (!then.isEmpty()) {
        scale.Stream(then);
        QTRY_VERIFY_WITH_TIMEOUT(
            Text(QStringLiteral("lblEstadoBalanca1")).startsWith(QStringLiteral("En movimiento")),
            15000);
    }
    Child<QLineEdit>(QStringLiteral("edtReferenciaBalanca1"))->setText(QStringLiteral("lote 7"));
    Child<QPushButton>(QStringLiteral("btnRegistraBalanca1"))->click();
    const QRegularExpression expected(outcome);
    QTRY_VERIFY2_WITH_TIMEOUT(
        expected.match(Text(QStringLiteral("lblResultadoBalanca1"))).hasMatch(),
        qPrintable(Text(QStringLiteral("lblResultadoBalanca1"))), 15000);
    QVERIFY(Lines().contains(
        QStringLiteral("Balanza 1: ") + Text(QStringLiteral("lblResultadoBalanca1"))));
    QVERIFY(registro.Banco());
    const std::optional<TPesagem> stored = registro.Banco()->Busca(QStringLiteral("1-000001"));
    QCOMPARE(stored.has_value(), outcome.startsWith(QStringLiteral("^Registrada")));
    if (stored) {
        QCOMPARE(stored->Referencia, QStringLiteral("lote 7"));
        QVERIFY(Text(QStringLiteral("lblResultadoBalanca1"))
                    .endsWith(QString::fromLatin1(stored->Hash.left(8))));
    }
    FForm->SetRegistro(nullptr);
}

// Once a weighing is registered at the panel, its ticket goes to the printer the operator
// chooses (here a PDF file): the record's ID, reference and the signing key's fingerprint.
void TestScalePanel::registeredWeighingPrintsItsTicket()
{
    ScalePty scale;
    StartScale(scale, QStringLiteral("sics"));
    TRegistroPesagens registro(FCore->Core.Servico(), FCore->Seat);
    FForm->SetRegistro(&registro);
    const auto semRegistro = qScopeGuard([&] { FForm->SetRegistro(nullptr); });
    FCore->Core.Servico().CarregaConfiguracoes();
    const QString pdf = QDir::current().filePath(QStringLiteral("ticket.pdf"));
    Child<TPainelBalancas>(QStringLiteral("painelBalancas"))
        ->SetEscolheImpressora([&pdf](QPrinter &AImpressora) {
            AImpressora.setOutputFormat(QPrinter::PdfFormat);
            AImpressora.setOutputFileName(pdf);
            return true;
        });
    auto *imprime = Child<QPushButton>(QStringLiteral("btnImprimeBalanca1"));
    QVERIFY(imprime->isHidden());

    scale.Stream("S S     12.50 kg\r\n");
    QTRY_COMPARE_WITH_TIMEOUT(
        Text(QStringLiteral("lblPesoBalanca1")), QStringLiteral("12.50"), 15000);
    Child<QLineEdit>(QStringLiteral("edtReferenciaBalanca1"))->setText(QStringLiteral("lote 7"));
    Child<QPushButton>(QStringLiteral("btnRegistraBalanca1"))->click();
    QTRY_VERIFY_WITH_TIMEOUT(!imprime->isHidden(), 15000);
    imprime->click();

    QVERIFY(
        Lines().contains(QStringLiteral("Balanza 1: Ticket de 1-000001 enviado a la impresora")));
    const QString texto = PdfText(pdf);
    QVERIFY2(texto.contains(QStringLiteral("1-000001")), qPrintable(texto));
    QVERIFY2(texto.contains(QStringLiteral("lote 7")), qPrintable(texto));
    QVERIFY(!registro.ImpressaoChave().isEmpty());
    QVERIFY2(texto.simplified().contains(registro.ImpressaoChave().left(19)), qPrintable(texto));
}

// A scale given a source on the settings page has its panel, stopped, once the page is left,
// before any start; started, it reads.
void TestScalePanel::savedScaleGetsItsPanelAtOnce()
{
    ScalePty scale;
    WriteSettings(QStringLiteral("[GERAL]\nPortaHost=%1\nTempoLeituraCom=20\n").arg(FPort)
        + SerialSection(scale.DevicePath()));
    NewForm().show();
    auto *panel = Child<QWidget>(QStringLiteral("linhaBalanca1"));
    QVERIFY(!panel->isVisible());
    auto *pages = Child<QTabWidget>(QStringLiteral("pcGeral"));
    pages->setCurrentIndex(1);
    auto *kind = Child<QComboBox>(QStringLiteral("cboTipoLeituraBl1"));
    kind->setCurrentIndex(kind->findData(QStringLiteral("S")));
    pages->setCurrentIndex(0);
    QVERIFY(panel->isVisible());
    auto *state = Child<QLabel>(QStringLiteral("lblEstadoBalanca1"));
    QVERIFY2(state->text().startsWith(QStringLiteral("Detenida · ")), qPrintable(state->text()));
    Child<QPushButton>(QStringLiteral("btnServidor"))->click();
    scale.Stream(FrameWeight1250);
    QTRY_VERIFY2_WITH_TIMEOUT(
        state->text().startsWith(QStringLiteral("Leyendo · ")), qPrintable(state->text()), 15000);
}

void TestScalePanel::frameViewNamesTheConfiguredFormatBeforeTheFirstStart_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("named");
    QTest::newRow("toledo") << "toledo"
                            << "formato toledo";
    QTest::newRow("digit runs") << ""
                                << "formato dígitos";
}

// Before any start there are no frames yet; the frame view names the format the scale is set to.
void TestScalePanel::frameViewNamesTheConfiguredFormatBeforeTheFirstStart()
{
    QFETCH(QString, format);
    QFETCH(QString, named);
    ScalePty scale;
    WriteSettings(QStringLiteral("[GERAL]\nPortaHost=%1\nTipoLeituraOrigem_BL1=S\nFormato_BL1=%2\n")
                      .arg(FPort)
                      .arg(format)
        + SerialSection(scale.DevicePath()));
    NewForm().show();
    Child<QPushButton>(QStringLiteral("btnVerTramas1"))->click();
    auto *view = FForm->findChild<QWidget *>(QStringLiteral("janelaQuadros1"));
    QVERIFY(view);
    const QString summary = view->findChild<QLabel *>(QStringLiteral("lblResumoQuadros"))->text();
    QVERIFY2(summary.contains(named), qPrintable(summary));
}

void TestScalePanel::escapeClosesTheFrameView()
{
    ScalePty scale;
    WriteSettings(QStringLiteral("[GERAL]\nPortaHost=%1\nTipoLeituraOrigem_BL1=S\n").arg(FPort)
        + SerialSection(scale.DevicePath()));
    NewForm().show();
    Child<QPushButton>(QStringLiteral("btnVerTramas1"))->click();
    auto *view = FForm->findChild<QWidget *>(QStringLiteral("janelaQuadros1"));
    QVERIFY(view && view->isVisible());
    QVERIFY(QTest::qWaitForWindowActive(view));
    QTest::keyClick(view->findChild<QWidget *>(QStringLiteral("txtQuadros")), Qt::Key_Escape);
    QTRY_VERIFY(!view->isVisible());
}

// A source too long for the panel is cut with "…"; the tooltip holds it whole.
void TestScalePanel::sourceIsShortenedWithItsWholeTextInTheTooltip()
{
    const QString host
        = QStringLiteral("a-weighbridge-with-a-very-long-host-name.warehouse.example.com");
    WriteSettings(QStringLiteral("[GERAL]\nPortaHost=%1\nTipoLeituraOrigem_BL1=E\n"
                                 "[frameConfiguracaoSocketBl1]\nIpOrigem=%2\nPortaOrigem=4001\n")
                      .arg(FPort)
                      .arg(host));
    NewForm().show();
    auto *name = Child<QLabel>(QStringLiteral("lblNomeBalanca1"));
    QTRY_VERIFY(name->text().contains(QStringLiteral("…")));
    QCOMPARE(name->toolTip(), QStringLiteral("Balanza 1  %1:4001").arg(host));
    QVERIFY(name->fontMetrics().horizontalAdvance(name->text()) <= name->contentsRect().width());
}

// The digits are large enough to read from a distance and stand in one column on every panel.
void TestScalePanel::digitsAreLargeAndLineUp()
{
    ScalePty one, two;
    WriteSettings(QStringLiteral("[GERAL]\nPortaHost=%1\nNBalanca=2\nTipoLeituraOrigem_BL1=S\n"
                                 "TipoLeituraOrigem_BL2=S\n")
                      .arg(FPort)
        + SerialSection(one.DevicePath())
        + QStringLiteral("[frameConfiguracaoSerialBL2]\nPort=%1\n").arg(two.DevicePath()));
    NewForm().show();
    auto *first = Child<QLabel>(QStringLiteral("lblPesoBalanca1"));
    auto *second = Child<QLabel>(QStringLiteral("lblPesoBalanca2"));
    QVERIFY(first->isVisible() && second->isVisible());
    QVERIFY(QFontInfo(first->font()).pixelSize() >= 28);
    QCOMPARE(first->mapTo(FForm.get(), first->rect().topRight()).x(),
        second->mapTo(FForm.get(), second->rect().topRight()).x());
}

QTEST_MAIN(TestScalePanel)
#include "tst_scale_panel.moc"
