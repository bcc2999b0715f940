// USB point-of-sale scales: the data report decoded from frames published for real scales, the
// report descriptor that tells a scale, the vendor:product lookup in a tree laid out as sysfs
// lays it out, and the source read through the reader from a FIFO standing for hidraw (whole
// reports), unplugged and plugged again under another number.
#include "DescritorHid.h"
#include "HidrawDevice.h"
#include "TConfiguracaoOrigemUsb.h"
#include "TFormatoHidPos.h"
#include "TLeSerial.h"

#include <QDir>
#include <QElapsedTimer>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

constexpr int Cap = 15000;

QString Resumo(const TResultadoQuadro &resultado)
{
    if (!resultado.Leitura)
        return QStringLiteral("skip:%1").arg(int(resultado.Motivo));
    const TLeituraBalanca &l = *resultado.Leitura;
    QStringList partes { l.Peso ? l.Peso->Texto() : QStringLiteral("none"),
        NomeUnidade(l.Unidade) };
    if (l.Movimento)
        partes << "motion";
    if (l.Faixa == TFaixa::Acima)
        partes << "over";
    if (l.NaoPronta)
        partes << "notready";
    if (l.NoZero)
        partes << "zero";
    return partes.join(u' ');
}

QString Skip(TMotivoDescarte motivo)
{
    return QStringLiteral("skip:%1").arg(int(motivo));
}

// A directory laid out as sysfs lays out hidraw devices: class/hidraw/<name>/device/uevent.
void AddHidraw(const QString &raiz, const QString &nome, const QByteArray &hidId)
{
    const QString dir = raiz + QStringLiteral("/class/hidraw/") + nome + QStringLiteral("/device");
    QVERIFY(QDir().mkpath(dir));
    QFile uevent(dir + QStringLiteral("/uevent"));
    QVERIFY(uevent.open(QIODevice::WriteOnly));
    uevent.write("DRIVER=hid-generic\nHID_ID=" + hidId + "\nHID_NAME=Some Scale\n");
}

class StatusLines : public TStatusSink
{
public:
    void AdicionaLinha(const QString &line) override { lines.append(line); }
    QStringList lines;
};

// A FIFO standing for a hidraw device; the test holds its writing end (opened read-write so
// that neither side waits for the other). Closing it is the device going away.
class StandIn
{
public:
    explicit StandIn(QString path)
        : fPath(std::move(path))
    {
        ::mkfifo(QFile::encodeName(fPath).constData(), 0600);
        fFd = ::open(QFile::encodeName(fPath).constData(), O_RDWR | O_CLOEXEC);
    }
    ~StandIn() { Unplug(); }
    StandIn(const StandIn &) = delete;
    StandIn &operator=(const StandIn &) = delete;
    bool IsOpen() const { return fFd >= 0; }
    bool Report(const QByteArray &report)
    {
        return ::write(fFd, report.constData(), size_t(report.size())) == report.size();
    }
    void Unplug()
    {
        if (fFd >= 0)
            ::close(std::exchange(fFd, -1));
        ::unlink(QFile::encodeName(fPath).constData());
    }

private:
    QString fPath;
    int fFd = -1;
};

} // namespace

class TestUsbScale : public QObject
{
    Q_OBJECT

private slots:
    void reports_data();
    void reports();
    void reportsCutFromAStream();
    void descriptors_data();
    void descriptors();
    void lookupByIds_data();
    void lookupByIds();
    void sourceReadsWholeReports();
    void readerFollowsTheScaleToAnotherNumber();
};

// Frames from public descriptions of HID scales: the usage tables' Scale page (status 0x70+n,
// units 0x50+n), the DYMO M10/M25 write-ups and user reports of Stamps.com scales.
void TestUsbScale::reports_data()
{
    QTest::addColumn<QByteArray>("report");
    QTest::addColumn<QString>("expected");

    QTest::newRow("7.85 lb stable") << QByteArray::fromHex("03040CFE1103") << "7.85 lb";
    QTest::newRow("DYMO 20 g") << QByteArray::fromHex("030402001400") << "20 g";
    QTest::newRow("DYMO 645.2 oz") << QByteArray::fromHex("03040BFF3419") << "645.2 oz";
    QTest::newRow("DYMO M10 empty: stable at zero, oz")
        << QByteArray::fromHex("03020BFF0000") << "0.0 oz zero";
    QTest::newRow("in motion kg") << QByteArray::fromHex("030303FDE803") << "1.000 kg motion";
    QTest::newRow("under zero is negative") << QByteArray::fromHex("030502000A00") << "-10 g";
    QTest::newRow("over weight") << QByteArray::fromHex("03060CFFFFFF") << "6553.5 lb over";
    QTest::newRow("requires calibration") << QByteArray::fromHex("030702000000") << "0 g notready";
    QTest::newRow("requires re-zeroing") << QByteArray::fromHex("030802000500") << "5 g notready";
    QTest::newRow("positive exponent") << QByteArray::fromHex("030403010700") << "70 kg";
    QTest::newRow("milligrams") << QByteArray::fromHex("030401007B00") << "123 mg";
    QTest::newRow("carats") << QByteArray::fromHex("030404FF0F00") << "1.5 ct";
    QTest::newRow("metric ton") << QByteArray::fromHex("030408FE0F00") << "0.15 t";
    QTest::newRow("fault") << QByteArray::fromHex("030102000000")
                           << Skip(TMotivoDescarte::RespostaErro);
    QTest::newRow("unknown status")
        << QByteArray::fromHex("030902000000") << Skip(TMotivoDescarte::Lixo);
    QTest::newRow("troy ounce is no unit the server names")
        << QByteArray::fromHex("03040A000100") << Skip(TMotivoDescarte::NaoEPeso);
    QTest::newRow("another report")
        << QByteArray::fromHex("040402001400") << Skip(TMotivoDescarte::NaoEPeso);
    QTest::newRow("short") << QByteArray::fromHex("0304020014")
                           << Skip(TMotivoDescarte::ComprimentoInvalido);
    QTest::newRow("exponent beyond an exact weight")
        << QByteArray::fromHex("030402801400") << Skip(TMotivoDescarte::Lixo);
}

void TestUsbScale::reports()
{
    QFETCH(QByteArray, report);
    QFETCH(QString, expected);
    QCOMPARE(Resumo(TFormatoHidPos().Decodifica(report)), expected);
}

// Reports that come together, or split anywhere, are cut into the same whole reports; bytes
// before a report ID are skipped.
void TestUsbScale::reportsCutFromAStream()
{
    const QByteArray bytes = QByteArray::fromHex("FF"
                                                 "03040CFE1103"
                                                 "030402001400"
                                                 "03020BFF0000");
    const TFormatoHidPos formato;
    for (qsizetype corte = 0; corte <= bytes.size(); ++corte) {
        const std::unique_ptr<TCortadorQuadros> cortador = formato.NovoCortador();
        QList<QByteArray> quadros = cortador->Adiciona(bytes.first(corte));
        quadros += cortador->Adiciona(bytes.sliced(corte));
        QCOMPARE(quadros,
            QList<QByteArray>({ QByteArray::fromHex("03040CFE1103"),
                QByteArray::fromHex("030402001400"), QByteArray::fromHex("03020BFF0000") }));
        QCOMPARE(cortador->Descartados(), 1);
    }
}

void TestUsbScale::descriptors_data()
{
    QTest::addColumn<QByteArray>("descriptor");
    QTest::addColumn<bool>("scale");

    // A scale's application collection: Usage Page (Scale), Usage (Scale Device), then the
    // data report with report ID 3.
    QTest::newRow("scale, one-byte usage page")
        << QByteArray::fromHex("058D0920A101858D0932A102850309700971150025082501750895018102C0C0")
        << true;
    QTest::newRow("scale, two-byte usage page") << QByteArray::fromHex("068D000920A101C0") << true;
    QTest::newRow("scale page after a long item")
        << QByteArray::fromHex("FE02AB0102058D0920") << true;
    QTest::newRow("a long item's data is no usage page")
        << QByteArray::fromHex("FE02AB058D05010906") << false;
    QTest::newRow("keyboard") << QByteArray::fromHex("05010906A101050719E029E7150025017501")
                              << false;
    QTest::newRow("0x8D as another item's data")
        << QByteArray::fromHex("05010906A101158D258D0A8D00") << false;
    QTest::newRow("cut short before the page's data") << QByteArray::fromHex("0501090606") << false;
    QTest::newRow("empty") << QByteArray() << false;
}

void TestUsbScale::descriptors()
{
    QFETCH(QByteArray, descriptor);
    QFETCH(bool, scale);
    QCOMPARE(DescritorDeBalanca(descriptor), scale);
}

void TestUsbScale::lookupByIds_data()
{
    QTest::addColumn<QString>("ids");
    QTest::addColumn<QString>("expected");

    QTest::newRow("DYMO M10") << "0922:8003"
                              << "hidraw2";
    QTest::newRow("lower case hex") << "1446:6a73"
                                    << "hidraw10";
    QTest::newRow("none") << "0922:8004" << QString();
}

// A keyboard and a scale with the same ids twice (hidraw2 before hidraw10, by number), and a
// device without a uevent.
void TestUsbScale::lookupByIds()
{
    QFETCH(QString, ids);
    QFETCH(QString, expected);
    QTemporaryDir sys;
    AddHidraw(sys.path(), "hidraw0", "0003:0000046D:0000C52B");
    AddHidraw(sys.path(), "hidraw10", "0003:00001446:00006A73");
    AddHidraw(sys.path(), "hidraw11", "0003:00000922:00008003");
    AddHidraw(sys.path(), "hidraw2", "0003:00000922:00008003");
    QVERIFY(QDir().mkpath(sys.path() + "/class/hidraw/hidraw3/device"));
    const quint16 vendor = ids.left(4).toUShort(nullptr, 16);
    const quint16 product = ids.right(4).toUShort(nullptr, 16);
    QCOMPARE(FindHidrawDevice(sys.path(), vendor, product).value_or(QString()), expected);
}

// A receive brings the report; a quiet scale's report holds: a receive whose wait runs out
// gives it again, one ended by Interrupt() does not. The writer going away is the device
// unplugged: no longer connected, and a receive brings nothing.
void TestUsbScale::sourceReadsWholeReports()
{
    QTemporaryDir dev;
    StandIn hidraw(dev.filePath("hidraw0"));
    QVERIFY(hidraw.IsOpen());
    TConfiguracaoOrigemUsb origem(dev.filePath("hidraw0"));
    origem.Open();
    QVERIFY(origem.Connected());
    QVERIFY(!origem.SendBuf("W"));
    char bloco[64];
    QCOMPARE(origem.ReceiveBuf(bloco, sizeof bloco, 0), 0);
    QVERIFY(hidraw.Report(QByteArray::fromHex("03040CFE1103")));
    QCOMPARE(origem.ReceiveBuf(bloco, sizeof bloco, Cap), 6);
    QCOMPARE(QByteArray(bloco, 6), QByteArray::fromHex("03040CFE1103"));
    QCOMPARE(origem.ReceiveBuf(bloco, sizeof bloco, 1), 6);
    QCOMPARE(QByteArray(bloco, 6), QByteArray::fromHex("03040CFE1103"));
    origem.Interrupt();
    QCOMPARE(origem.ReceiveBuf(bloco, sizeof bloco, Cap), 0);
    QVERIFY(hidraw.Report(QByteArray::fromHex("030402001400")));
    QCOMPARE(origem.ReceiveBuf(bloco, sizeof bloco, Cap), 6);
    QCOMPARE(QByteArray(bloco, 6), QByteArray::fromHex("030402001400"));
    hidraw.Unplug();
    QCOMPARE(origem.ReceiveBuf(bloco, sizeof bloco, Cap), 0);
    QVERIFY(!origem.Connected());
    QVERIFY(origem.Active());
    origem.Close();
    QVERIFY(!origem.Active());
}

// Through the reader as the service builds it: the scale named by its ids, read as a format's
// frames; unplugged, it is reported and retried; plugged in again under another number, the
// reconnection finds it and its reports are read again.
void TestUsbScale::readerFollowsTheScaleToAnotherNumber()
{
    QTemporaryDir sys;
    QTemporaryDir dev;
    AddHidraw(sys.path(), "hidraw3", "0003:00000922:00008003");
    auto primeira = std::make_unique<StandIn>(dev.filePath("hidraw3"));
    auto formato = std::make_shared<TFormatoHidPos>();
    auto peso = std::make_shared<TPesoEstavel>(QStringLiteral("Bascula1"), true, "\\d+");
    peso->SetFormato(formato);
    StatusLines status;
    QPointer<TLeSerial> leitor = new TLeSerial(nullptr,
        std::make_shared<TConfiguracaoOrigemUsb>("0922:8003", sys.path(), dev.path()), &peso, 50,
        &status);
    leitor->SetFormato(formato, {});
    leitor->SetTempoReconexao(1);
    int comDados = 0;
    int semDados = 0;
    leitor->SetOnEvento([&](TLeSerial::TEvento evento) {
        comDados += evento == TLeSerial::TEvento::ComDados;
        semDados += evento == TLeSerial::TEvento::SemDados;
    });
    leitor->start();
    const auto fim = qScopeGuard([&] {
        if (leitor)
            leitor->EndNow();
        QElapsedTimer esperou;
        esperou.start();
        while (leitor && esperou.elapsed() < Cap)
            QTest::qWait(10);
    });

    // Readings agree over a few cycles before they are stable: the scale repeats its report.
    const auto envia = [](StandIn &hidraw, const QByteArray &relatorio) {
        for (int i = 0; i < 3; ++i)
            hidraw.Report(relatorio);
    };
    QTRY_VERIFY_WITH_TIMEOUT(
        (envia(*primeira, QByteArray::fromHex("03040CFE1103")), peso->PesoEstavel() == "7.85"),
        Cap);
    QCOMPARE(peso->LeituraEstavel()->Unidade, TUnidade::Lb);
    // A scale that reports only on a change goes quiet: its cycles still bring its report.
    const int antes = comDados;
    QTRY_VERIFY_WITH_TIMEOUT(comDados >= antes + 3, Cap);
    QCOMPARE(semDados, 0);
    QCOMPARE(peso->PesoEstavel(), QStringLiteral("7.85"));

    primeira.reset();
    QDir(sys.path()).removeRecursively();
    AddHidraw(sys.path(), "hidraw5", "0003:00000922:00008003");
    QTRY_VERIFY_WITH_TIMEOUT(
        status.lines.contains(QStringLiteral("Conexión cerrada por la puerta 0922:8003")), Cap);
    QTRY_VERIFY_WITH_TIMEOUT(
        status.lines.contains(QStringLiteral("Reintentando la puerta 0922:8003 cada 1 s")), Cap);
    StandIn segunda(dev.filePath("hidraw5"));
    QTRY_VERIFY_WITH_TIMEOUT(
        status.lines.contains(QStringLiteral("Reconectada la puerta 0922:8003")), Cap);
    QTRY_VERIFY_WITH_TIMEOUT(
        (envia(segunda, QByteArray::fromHex("030402001400")), peso->PesoEstavel() == "20"), Cap);
    QCOMPARE(peso->LeituraEstavel()->Unidade, TUnidade::G);
}

QTEST_GUILESS_MAIN(TestUsbScale)
#include "tst_usb_scale.moc"
