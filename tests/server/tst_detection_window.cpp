// The detection on the window's settings page: run, cancel, and accept into the page's fields.
#include "ScaleTestSupport.h"
#include "TFormServidor.h"
#include "WindowFixture.h"

#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QtTest>
#include <memory>

class TestDetectionWindow : public QObject, protected WindowFixture
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void acceptedDetectionFillsThePageWithoutSaving();
    void cancelStopsTheDetection();

private:
    QWidget *SocketFrame() const
    {
        return FForm->findChild<QWidget *>(QStringLiteral("frameConfiguracaoSocketBl1"));
    }
    template <typename T> T *InFrame(const QString &AName) const
    {
        return SocketFrame()->findChild<T *>(AName);
    }
    void ShowAddress(quint16 APort);
};

void TestDetectionWindow::init()
{
    SetUpWindowTest();
    WriteSettings(
        QStringLiteral("[GERAL]\nPortaHost=%1\nTipoLeituraOrigem_BL1=E\n[HTTP]\nAtivo=0\n")
            .arg(FPort));
    NewForm().show();
    FForm->findChild<QTabWidget *>(QStringLiteral("pcGeral"))->setCurrentIndex(1);
}

void TestDetectionWindow::cleanup()
{
    TearDownWindowTest();
}

void TestDetectionWindow::ShowAddress(quint16 APort)
{
    InFrame<QLineEdit>(QStringLiteral("maskIP"))->setText(QStringLiteral("127.0.0.1"));
    InFrame<QLineEdit>(QStringLiteral("maskPorta"))->setText(QString::number(APort));
}

// A request scale found at the frame's address: "Ver tramas" shows the frames the detection saw
// as the found format reads them; "Aplicar" shows its format on the page; the settings file
// stays as it was until the operator saves. KV_DETECTION_SCREENSHOT names a PNG
// file to keep a picture of the page with the result.
void TestDetectionWindow::acceptedDetectionFillsThePageWithoutSaving()
{
    QProcess simulator;
    simulator.start(QStringLiteral(KV_SCALE_SIMULATOR),
        { "--tcp-port", "0", "--format", "sics", "--decimals", "2", "--weight", "1250" });
    QVERIFY(WaitFor([&] { return simulator.canReadLine(); }));
    ShowAddress(quint16(simulator.readLine().trimmed().toUInt()));
    QFile settings(QStringLiteral("ConfigSerial.ini"));
    QVERIFY(settings.open(QIODevice::ReadOnly));
    const QByteArray before = settings.readAll();
    settings.close();

    InFrame<QPushButton>(QStringLiteral("btnDetectar"))->click();
    auto *result = InFrame<QLabel>(QStringLiteral("lblDeteccao"));
    QVERIFY(WaitFor([&] { return result->text().contains(QStringLiteral("Confianza")); }, 40000));
    QVERIFY2(result->text().contains(QStringLiteral("Formato: sics")), qPrintable(result->text()));
    QVERIFY(result->text().contains(QStringLiteral("peso 12.50 kg, estable")));
    if (const QByteArray shot = qgetenv("KV_DETECTION_SCREENSHOT"); !shot.isEmpty())
        QVERIFY(InFrame<QDialog>(QStringLiteral("dlgDeteccao"))
                    ->grab()
                    .save(QString::fromLocal8Bit(shot)));
    InFrame<QPushButton>(QStringLiteral("btnVerTramasDeteccao"))->click();
    auto *frames = InFrame<QTextBrowser>(QStringLiteral("txtQuadros"));
    QVERIFY(frames);
    QVERIFY2(WaitFor([&] { return frames->toPlainText().contains(QStringLiteral("12.50 kg")); }),
        qPrintable(frames->toPlainText()));
    QVERIFY(InFrame<QLabel>(QStringLiteral("lblResumoQuadros"))
                ->text()
                .contains(QStringLiteral("formato sics")));
    auto *apply = InFrame<QPushButton>(QStringLiteral("btnAplicarDeteccao"));
    QVERIFY(apply->isEnabled());
    apply->click();
    simulator.kill();
    simulator.waitForFinished();

    auto *format = FForm->findChild<QComboBox *>(QStringLiteral("cbFormatoBL1"));
    QCOMPARE(format->currentData().toString(), QStringLiteral("sics"));
    QVERIFY(settings.open(QIODevice::ReadOnly));
    QCOMPARE(settings.readAll(), before);
}

// "Cancelar" ends a detection on a silent scale at once, with nothing to apply.
void TestDetectionWindow::cancelStopsTheDetection()
{
    ScaleTcp silent { QByteArray() };
    ShowAddress(silent.Port());
    auto *detect = InFrame<QPushButton>(QStringLiteral("btnDetectar"));
    detect->click();
    auto *cancel = InFrame<QPushButton>(QStringLiteral("btnCancelarDeteccao"));
    QVERIFY(WaitFor([&] { return silent.OpenConnections() == 1; }));
    cancel->click();
    auto *result = InFrame<QLabel>(QStringLiteral("lblDeteccao"));
    QVERIFY2(
        result->text().contains(QStringLiteral("Detección cancelada")), qPrintable(result->text()));
    QVERIFY(!InFrame<QPushButton>(QStringLiteral("btnAplicarDeteccao"))->isEnabled());
    QVERIFY(WaitFor([&] { return silent.OpenConnections() == 0; }));
}

QTEST_MAIN(TestDetectionWindow)
#include "tst_detection_window.moc"
