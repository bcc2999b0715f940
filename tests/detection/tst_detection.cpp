// Detection of a scale, run as the program's --detect against scales on a line that garbles
// like a real one.
#include "EscapesPedido.h"
#include "GravaDeteccao.h"
#include "ScaleFormats.h"
#include "ScaleTestSupport.h"
#include "TAssinaturaRegistros.h"
#include "TBancoPesagens.h"
#include "TDetectorBalanca.h"
#include "TPropostaNumeros.h"
#include "TRegistroPesagens.h"
#include "TValoresConfigSerial.h"
#include "UartLine.h"
#include "UartScale.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace
{

UartSettings Line(int baud, const char *framing)
{
    UartSettings s;
    s.baud = baud;
    s.dataBits = framing[0] - '0';
    s.parity = framing[1];
    // A scale's own receiver checks the parity of what it hears.
    s.checkParity = true;
    return s;
}

// A scale of the simulator's formats: 12.50 kg, stable.
std::shared_ptr<SimulatedScale> FormatScale(ScaleFormat format)
{
    FormatSettings settings;
    settings.format = format;
    settings.decimals = 2;
    auto scale = std::make_shared<SimulatedScale>(settings);
    scale->Load(1250);
    scale->Load(1250);
    return scale;
}

UartScale::Behaviour FormatBehaviour(const QString &name, const UartSettings &line)
{
    const ScaleFormat format = *ScaleFormatFromName(name);
    const auto scale = FormatScale(format);
    UartScale::Behaviour b;
    b.line = line;
    if (AnswersOnlyWhenAsked(format)) {
        b.answer = [scale](const QByteArray &bytes) { return scale->Receive(bytes); };
    } else {
        b.framesPerSecond = 15;
        b.nextFrame = [scale] { return scale->WeightFrame(); };
    }
    return b;
}

UartScale::Behaviour FrameBehaviour(const QByteArray &frame, const UartSettings &line)
{
    UartScale::Behaviour b;
    b.line = line;
    b.framesPerSecond = 15;
    b.nextFrame = [frame] { return frame; };
    return b;
}

struct Run {
    int exitCode = -1;
    QString output;
};

} // namespace

class TestDetection : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void uartLineGarblesLikeAWire_data();
    void uartLineGarblesLikeAWire();
    void bareNumbersProposal_data();
    void bareNumbersProposal();

    void writeKeepsTheFileAsItWas_data();
    void writeGoesToTheChosenScale_data();
    void writeGoesToTheChosenScale();
    void writeKeepsTheFileAsItWas();
    void detectsSerialScale_data();
    void detectsSerialScale();
    void reportsWhatWasSeenWhenNothingIsFound_data();
    void reportsWhatWasSeenWhenNothingIsFound();
    void detectsTcpScale_data();
    void detectsTcpScale();
    void framesSeenAreSignalled();
    void settingsTheDeviceRefusesAreSkipped();
    void refusesADeviceTheServerHolds();
    void writtenSettingsServeTheRightWeight();
    void writtenSettingsAreSettingsEvents();
    void hidrawDeviceIsToldByItsDescriptor();
    void writesAUsbScale();

private:
    // With ARecorder false the program sees the pseudo-terminal as it is, which refuses 7-bit and
    // parity settings.
    Run Detect(const QStringList &arguments, bool ARecorder = true);
    QString RecordFile() const { return FDir->filePath(QStringLiteral("termios.txt")); }

    std::unique_ptr<QTemporaryDir> FDir;
    QString FOldDir;
};

void TestDetection::init()
{
    FDir = std::make_unique<QTemporaryDir>();
    QVERIFY(FDir->isValid());
    FOldDir = QDir::currentPath();
    QDir::setCurrent(FDir->path());
}

void TestDetection::cleanup()
{
    QDir::setCurrent(FOldDir);
    FDir.reset();
}

// Runs the program's detection with the termios recorder preloaded, serving the test's scales
// while it runs.
Run TestDetection::Detect(const QStringList &arguments, bool ARecorder)
{
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (ARecorder)
        environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(KV_TERMIOS_RECORDER));
    environment.insert(QStringLiteral("TERMIOS_RECORD_FILE"), RecordFile());
    // Under AddressSanitizer the preloaded library comes before the sanitizer's runtime.
    environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("verify_asan_link_order=0"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), FDir->path());
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(FDir->path());
    program.start(QStringLiteral(KV_SERVER_PROGRAM), QStringList { "--detect" } + arguments);
    WaitFor([&] { return program.state() == QProcess::NotRunning; }, 120000);
    Run run;
    run.exitCode = program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
    run.output
        = QString::fromLocal8Bit(program.readAllStandardOutput() + program.readAllStandardError());
    return run;
}

void TestDetection::uartLineGarblesLikeAWire_data()
{
    QTest::addColumn<UartSettings>("sender");
    QTest::addColumn<UartSettings>("receiver");
    QTest::addColumn<QByteArray>("expected");
    const QByteArray text = "ST,GS,+12.50kg\r\n";
    QTest::newRow("same settings") << Line(9600, "7E") << Line(9600, "7E") << text;
    QByteArray withParity;
    for (const char c : text)
        withParity.append(char(c | ((qPopulationCount(uint(uchar(c))) & 1) << 7)));
    QTest::newRow("7E1 read as 8N1 shows the parity bit")
        << Line(9600, "7E") << Line(9600, "8N") << withParity;
    QTest::newRow("8N1 heard by a 7E1 receiver that checks parity drops odd characters")
        << Line(9600, "8N") << Line(9600, "7E") << QByteArray("SGS+.50\n");
}

void TestDetection::uartLineGarblesLikeAWire()
{
    QFETCH(UartSettings, sender);
    QFETCH(UartSettings, receiver);
    QFETCH(QByteArray, expected);
    QCOMPARE(UartTransfer("ST,GS,+12.50kg\r\n", sender, receiver), expected);
    // A wrong speed never passes the text.
    UartSettings slower = receiver;
    slower.baud = receiver.baud / 2;
    QVERIFY(UartTransfer("ST,GS,+12.50kg\r\n", sender, slower) != expected);
}

void TestDetection::bareNumbersProposal_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<qint64>("weight");
    QTest::newRow("STX and six digits: the default pattern") << QByteArray("\x02"
                                                                           "001250")
                                                             << ExpRegularPadrao << qint64(1250);
    QTest::newRow("blank-padded short weight") << QByteArray("  1250") << "\\d+" << qint64(1250);
    QTest::newRow("a five-digit id beside the weight")
        << QByteArray("P12345 W001250 kg") << "^\\d{6}$" << qint64(1250);
    QTest::newRow("two runs of the same width: no proposal")
        << QByteArray("001250 000100") << QString() << qint64(0);
    QTest::newRow("bytes that are not text: no proposal") << QByteArray("0012\xb5"
                                                                        "50")
                                                          << QString() << qint64(0);
}

void TestDetection::bareNumbersProposal()
{
    QFETCH(QByteArray, frame);
    QFETCH(QString, pattern);
    QFETCH(qint64, weight);
    const auto proposal = PropoeNumeros(QList<QByteArray>(5, frame), 4);
    QCOMPARE(proposal.has_value(), !pattern.isEmpty());
    if (!proposal)
        return;
    QCOMPARE(proposal->ExpRegular, pattern);
    QCOMPARE(proposal->Peso, weight);
    QCOMPARE(proposal->StopString, QString());
}

void TestDetection::writeKeepsTheFileAsItWas_data()
{
    QTest::addColumn<QStringConverter::Encoding>("encoding");
    QTest::addColumn<QString>("lineEnd");
    QTest::newRow("UTF-8, CRLF") << QStringConverter::Utf8 << QStringLiteral("\r\n");
    QTest::newRow("UTF-8, LF") << QStringConverter::Utf8 << QStringLiteral("\n");
    QTest::newRow("UTF-16LE with its mark, CRLF")
        << QStringConverter::Utf16LE << QStringLiteral("\r\n");
}

// The detected keys go in; every other line, the encoding and the line ends stay.
void TestDetection::writeKeepsTheFileAsItWas()
{
    QFETCH(QStringConverter::Encoding, encoding);
    QFETCH(QString, lineEnd);
    const QStringList lines { "; notas del técnico", "[GERAL]", "PortaHost=9300",
        "Formato_BL2=sics", "[HTTP]", "Porta=9400", "[frameConfiguracaoSerialBL1]",
        "FlowControl=Hardware", "StartString=ST" };
    const bool mark = encoding != QStringConverter::Utf8;
    QStringEncoder encoder(
        encoding, mark ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
    {
        QFile file(QStringLiteral("ConfigSerial.ini"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(encoder(lines.join(lineEnd) + lineEnd));
    }
    TResultadoDeteccao found;
    found.Estado = TResultadoDeteccao::TEstado::Encontrada;
    found.Alvo = QStringLiteral("/dev/ttyUSB0");
    found.Ajuste = TAjusteLinha { 2400, QSerialPort::Data7, QSerialPort::EvenParity };
    found.Leitura.Formato = QStringLiteral("toledo");
    GravaDeteccao(QStringLiteral("ConfigSerial.ini"), 1, found);

    QFile file(QStringLiteral("ConfigSerial.ini"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QCOMPARE(bytes.startsWith("\xff\xfe"), mark);
    QStringDecoder decoder(encoding);
    const QString text = decoder(bytes);
    QVERIFY(!decoder.hasError());
    for (const QString &line : lines.first(6))
        QVERIFY2(text.contains(line + lineEnd), qPrintable(line));
    QCOMPARE(text.count(u'\n'), text.count(lineEnd));
    const TValoresConfigSerial read = LeValoresConfigSerial(QStringLiteral("ConfigSerial.ini"), {});
    QCOMPARE(read.Balanca(1).Serial.Port, QStringLiteral("/dev/ttyUSB0"));
    QCOMPARE(read.Balanca(1).Serial.BaudRate, QStringLiteral("2400"));
    QCOMPARE(read.Balanca(1).Serial.DataBits, QStringLiteral("7"));
    QCOMPARE(read.Balanca(1).Serial.Parity, QStringLiteral("Even"));
    QCOMPARE(read.Balanca(1).Serial.FlowControl, QStringLiteral("None"));
    QCOMPARE(read.Balanca(1).Serial.StartString, QStringLiteral("ST"));
    QCOMPARE(read.Balanca(1).Formato, QStringLiteral("toledo"));
    QCOMPARE(read.Balanca(1).TipoLeituraOrigem, QStringLiteral("S"));
    QCOMPARE(read.Balanca(2).Formato, QStringLiteral("sics"));
    QCOMPARE(read.Http.Porta, 9400);
}

void TestDetection::writeGoesToTheChosenScale_data()
{
    QTest::addColumn<int>("scale");
    QTest::newRow("scale 2") << 2;
    QTest::newRow("scale 3") << 3;
    QTest::newRow("scale 16") << 16;
}

// The found settings go to the keys and section of the scale asked for, and to no other.
void TestDetection::writeGoesToTheChosenScale()
{
    QFETCH(int, scale);
    {
        QFile file(QStringLiteral("ConfigSerial.ini"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[GERAL]\r\nNBalanca=16\r\n");
    }
    TResultadoDeteccao found;
    found.Estado = TResultadoDeteccao::TEstado::Encontrada;
    found.Alvo = QStringLiteral("/dev/ttyUSB7");
    found.Ajuste = TAjusteLinha { 2400, QSerialPort::Data7, QSerialPort::EvenParity };
    found.Leitura.Formato = QStringLiteral("toledo");
    GravaDeteccao(QStringLiteral("ConfigSerial.ini"), scale, found);

    const TValoresConfigSerial read = LeValoresConfigSerial(QStringLiteral("ConfigSerial.ini"), {});
    for (int n = 1; n <= MaximoBalancas; ++n) {
        const TValoresBalanca &b = read.Balanca(n);
        QCOMPARE(
            b.Serial.Port, n == scale ? QStringLiteral("/dev/ttyUSB7") : TValoresSerial().Port);
        QCOMPARE(b.Formato, n == scale ? QStringLiteral("toledo") : QString());
        QCOMPARE(b.TipoLeituraOrigem, n == scale ? QStringLiteral("S") : QString());
    }
}

void TestDetection::detectsSerialScale_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<int>("baud");
    QTest::addColumn<QString>("framing");
    QTest::addColumn<QString>("expected");
    const struct {
        int baud;
        const char *framing;
    } settings[] = { { 9600, "8N" }, { 2400, "7E" }, { 19200, "8E" } };
    for (const char *format : { "toledo", "ascii", "sics", "sma", "nci" })
        for (const auto &s : settings)
            QTest::addRow("%s %d %s1", format, s.baud, s.framing)
                << QString::fromLatin1(format) << QByteArray() << s.baud
                << QString::fromLatin1(s.framing) << QStringLiteral("Formato: %1 (").arg(format);
    QTest::addRow("toledo 4800 7O1") << "toledo" << QByteArray() << 4800 << "7O"
                                     << "Formato: toledo (";
    QTest::addRow("sics 1200 7O1") << "sics" << QByteArray() << 1200 << "7O"
                                   << "Formato: sics (";
    const QString numbers = QStringLiteral("ExpRegular=");
    QTest::addRow("numbers STX CR 9600 8N1") << QString()
                                             << QByteArray("\x02"
                                                           "001250\r")
                                             << 9600 << "8N" << numbers + ExpRegularPadrao + " ";
    QTest::addRow("numbers padded CRLF 4800 7E1")
        << QString() << QByteArray("  1250\r\n") << 4800 << "7E" << numbers + "\\d+ ";
    QTest::addRow("numbers labelled 38400 8N1") << QString() << QByteArray("P12345 W001250 kg\r\n")
                                                << 38400 << "8N" << numbers + "^\\d{6}$ ";
}

void TestDetection::detectsSerialScale()
{
    QFETCH(QString, format);
    QFETCH(QByteArray, frame);
    QFETCH(int, baud);
    QFETCH(QString, framing);
    QFETCH(QString, expected);
    const UartSettings line = Line(baud, qPrintable(framing));
    UartScale scale(format.isEmpty() ? FrameBehaviour(frame, line) : FormatBehaviour(format, line),
        RecordFile());
    const Run run = Detect({ scale.DevicePath() });
    QVERIFY2(run.exitCode == 0, qPrintable(run.output));
    QVERIFY2(run.output.contains(QStringLiteral("(%1 %2%3)")
                                     .arg(baud)
                                     .arg(framing.at(0))
                                     .arg(framing.at(1) + QStringLiteral("1"))),
        qPrintable(run.output));
    QVERIFY2(run.output.contains(expected), qPrintable(run.output));
    QVERIFY2(run.output.contains(format.isEmpty() ? QStringLiteral("peso 1250")
                                                  : QStringLiteral("peso 12.50 kg, estable")),
        qPrintable(run.output));
    // Nothing but the formats' own weight requests reached the scale.
    QString heard = QString::fromLatin1(scale.Received());
    for (const char *request : { "SI\r\n", "\nW\r", "W\r" })
        heard.remove(QString::fromLatin1(request));
    if (framing == QStringLiteral("8N") && baud == 9600)
        QCOMPARE(heard, QString());
}

void TestDetection::reportsWhatWasSeenWhenNothingIsFound_data()
{
    QTest::addColumn<bool>("noise");
    QTest::addColumn<QString>("expected");
    QTest::newRow("silent line") << false << QStringLiteral("No llegó ningún byte.");
    QTest::newRow("line of noise") << true << QStringLiteral("Visto con 9600 8N1: \"");
}

void TestDetection::reportsWhatWasSeenWhenNothingIsFound()
{
    QFETCH(bool, noise);
    QFETCH(QString, expected);
    UartScale::Behaviour b;
    b.line = Line(9600, "8N");
    if (noise) {
        b.framesPerSecond = 20;
        b.nextFrame = [] {
            QByteArray bytes(24, '\0');
            for (char &c : bytes)
                c = char(QRandomGenerator::global()->bounded(256));
            return bytes;
        };
    }
    UartScale scale(b, RecordFile());
    const Run run = Detect({ scale.DevicePath(), "--seconds", "6" });
    QVERIFY2(run.exitCode == 1, qPrintable(run.output));
    QVERIFY2(run.output.contains(QStringLiteral("No se encontró ninguna balanza")),
        qPrintable(run.output));
    QVERIFY2(run.output.contains(expected), qPrintable(run.output));
}

void TestDetection::detectsTcpScale_data()
{
    QTest::addColumn<QString>("format");
    for (const char *format : { "toledo", "ascii", "sics", "sma", "nci" })
        QTest::newRow(format) << QString::fromLatin1(format);
    QTest::newRow("bare numbers") << QString();
}

void TestDetection::detectsTcpScale()
{
    QFETCH(QString, format);
    QProcess simulator;
    const QStringList own = format.isEmpty()
        ? QStringList { "--weight", "1250" }
        : QStringList { "--format", format, "--decimals", "2", "--weight", "1250" };
    simulator.start(QStringLiteral(KV_SCALE_SIMULATOR), QStringList { "--tcp-port", "0" } + own);
    QVERIFY(WaitFor([&] { return simulator.canReadLine(); }));
    const QString port = QString::fromLatin1(simulator.readLine().trimmed());
    const Run run = Detect({ QStringLiteral("127.0.0.1:") + port });
    simulator.kill();
    simulator.waitForFinished();
    QVERIFY2(run.exitCode == 0, qPrintable(run.output));
    QVERIFY2(run.output.contains(format.isEmpty() ? QStringLiteral("números sueltos")
                                                  : QStringLiteral("Formato: %1 (").arg(format)),
        qPrintable(run.output));
    QVERIFY2(run.output.contains(
                 format.isEmpty() ? QStringLiteral("peso 1250") : QStringLiteral("peso 12.50 kg")),
        qPrintable(run.output));
}

// Each frame received reaches a frame view as it was cut, with the format that read it.
void TestDetection::framesSeenAreSignalled()
{
    QProcess simulator;
    simulator.start(QStringLiteral(KV_SCALE_SIMULATOR),
        { "--tcp-port", "0", "--format", "ascii", "--decimals", "2", "--weight", "1250" });
    QVERIFY(WaitFor([&] { return simulator.canReadLine(); }));
    const QString port = QString::fromLatin1(simulator.readLine().trimmed());
    TDetectorBalanca detector;
    QSignalSpy frames(&detector, &TDetectorBalanca::QuadroVisto);
    std::optional<TResultadoDeteccao> result;
    connect(&detector, &TDetectorBalanca::Terminou, this,
        [&](const TResultadoDeteccao &r) { result = r; });
    detector.Inicia(QStringLiteral("127.0.0.1:") + port, std::chrono::seconds(20));
    QVERIFY(WaitFor([&] { return result.has_value(); }, 30000));
    simulator.kill();
    simulator.waitForFinished();
    QVERIFY(result->Encontrada());
    QCOMPARE(detector.Progresso(), 100);
    QVERIFY(frames.size() >= 4);
    for (const QList<QVariant> &frame : std::as_const(frames)) {
        QCOMPARE(frame.at(0).toByteArray(), QByteArray("ST,GS,+0012.50kg"));
        QCOMPARE(frame.at(1).toString(), QStringLiteral("ascii"));
    }
}

// A device without 7-bit or parity modes (here a bare pseudo-terminal) refuses those settings:
// they are skipped and named, and the search goes on through the rest.
void TestDetection::settingsTheDeviceRefusesAreSkipped()
{
    UartScale silent(UartScale::Behaviour { Line(115200, "8N"), 0, {}, {} }, RecordFile());
    const Run run = Detect({ silent.DevicePath() }, false);
    QVERIFY2(run.exitCode == 1, qPrintable(run.output));
    QVERIFY2(run.output.contains(QStringLiteral("(32 ajustes probados")), qPrintable(run.output));
    QVERIFY2(run.output.contains(QStringLiteral("El dispositivo rechazó 24 ajustes: 9600 7E1")),
        qPrintable(run.output));
}

// A port that a running server holds open is refused, and left as it is.
void TestDetection::refusesADeviceTheServerHolds()
{
    UartScale scale(FrameBehaviour("\x02"
                                   "001250\r",
                        Line(9600, "8N")),
        RecordFile());
    const quint16 port = FreePort();
    WriteSettings(QStringLiteral("[GERAL]\nInicializar=1\nPortaHost=%1\nTipoLeituraOrigem_BL1=S\n"
                                 "[HTTP]\nAtivo=0\n[REGISTRO]\nAtivo=0\n"
                                 "[frameConfiguracaoSerialBL1]\nPort=%2\n")
                      .arg(port)
                      .arg(scale.DevicePath()));
    QProcess server;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), FDir->path());
    server.setProcessEnvironment(environment);
    server.setWorkingDirectory(FDir->path());
    server.start(QStringLiteral(KV_SERVER_PROGRAM), { "--headless" });
    QByteArray output;
    QVERIFY(WaitFor([&] {
        output += server.readAllStandardOutput();
        return output.contains("Servidor Activado!");
    }));
    const Run run = Detect({ scale.DevicePath(), "--seconds", "5" });
    server.terminate();
    QVERIFY(server.waitForFinished(30000));
    QVERIFY2(run.exitCode == 2, qPrintable(run.output));
    QVERIFY2(
        run.output.contains(QStringLiteral("en uso por otro programa")), qPrintable(run.output));
}

// Detect, write into a settings file with CRLF line ends and keys of its own, start the server
// on what was written: it answers the scale's weight.
void TestDetection::writtenSettingsServeTheRightWeight()
{
    UartScale scale(FormatBehaviour(QStringLiteral("toledo"), Line(2400, "7E")), RecordFile());
    const quint16 port = FreePort();
    {
        QFile file(QStringLiteral("ConfigSerial.ini"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(
            QStringLiteral("[GERAL]\r\nInicializar=1\r\nPortaHost=%1\r\nClaveLocal=Bàscula\r\n"
                           "[HTTP]\r\nAtivo=0\r\n[REGISTRO]\r\nAtivo=0\r\n")
                .arg(port)
                .toUtf8());
    }
    const Run run = Detect({ scale.DevicePath(), "--write", "--scale", "1" });
    QVERIFY2(run.exitCode == 0, qPrintable(run.output));
    QFile file(QStringLiteral("ConfigSerial.ini"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    file.close();
    QVERIFY2(written.contains("ClaveLocal=B\xc3\xa0scula\r\n"), written.constData());
    QCOMPARE(written.count("\n"), written.count("\r\n"));
    for (const char *key : { "BaudRate=2400\r\n", "DataBits=7\r\n", "Parity=Even\r\n",
             "Formato_BL1=toledo\r\n", "TipoLeituraOrigem_BL1=S\r\n" })
        QVERIFY2(written.contains(key), key);

    QProcess server;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(KV_TERMIOS_RECORDER));
    environment.insert(QStringLiteral("TERMIOS_RECORD_FILE"), RecordFile());
    environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("verify_asan_link_order=0"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), FDir->path());
    server.setProcessEnvironment(environment);
    server.setWorkingDirectory(FDir->path());
    server.start(QStringLiteral(KV_SERVER_PROGRAM), { "--headless" });
    QByteArray reply;
    QVERIFY(WaitFor(
        [&] {
            QTcpSocket client;
            client.connectToHost(QHostAddress::LocalHost, port);
            if (!client.waitForConnected(1000))
                return false;
            client.write("PSB1");
            client.waitForReadyRead(1000);
            reply = client.readAll();
            return reply == "S12.50";
        },
        30000));
    server.terminate();
    QVERIFY(server.waitForFinished(30000));
}

// With a record of weighings beside the settings, --write leaves its changes as settings events
// of the chain, from "detection", and the chain still holds.
void TestDetection::writtenSettingsAreSettingsEvents()
{
    UartScale scale(FormatBehaviour(QStringLiteral("toledo"), Line(2400, "7E")), RecordFile());
    {
        QFile file(QStringLiteral("ConfigSerial.ini"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[GERAL]\nInicializar=1\n[HTTP]\nAtivo=0\n[REGISTRO]\nAtivo=1\n");
    }
    const QString database = FDir->filePath(QStringLiteral("pesagens.sqlite"));
    {
        TBancoPesagens banco(database, TBancoPesagens::TModo::Escrita,
            TAssinaturaRegistros::CarregaOuCria(ArquivoChaveRegistros(database)));
        AtualizaConfiguracao(
            banco, LeValoresConfigSerial(QStringLiteral("ConfigSerial.ini"), {}), OrigemArquivo);
    }
    const Run run = Detect({ scale.DevicePath(), "--write", "--scale", "1" });
    QVERIFY2(run.exitCode == 0, qPrintable(run.output));

    const TBancoPesagens banco(database, TBancoPesagens::TModo::Leitura,
        TAssinaturaRegistros::LePublica(ArquivoChaveRegistros(database)));
    QHash<QString, QString> novos;
    for (const TEventoConfiguracao &e : banco.ListaEventos(0, 100)) {
        QCOMPARE(e.Origem, QStringLiteral("detection"));
        QCOMPARE(e.ContadorConfiguracao, 1);
        novos.insert(e.Chave, e.Novo);
    }
    QCOMPARE(novos.value(QStringLiteral("GERAL/Formato_BL1")), QStringLiteral("toledo"));
    QCOMPARE(
        novos.value(QStringLiteral("frameConfiguracaoSerialBL1/BaudRate")), QStringLiteral("2400"));
    QCOMPARE(banco.ContadorConfiguracao(), 1);
    QVERIFY(banco.Verifica().Integra());
}

// A device named as hidraw is never opened as a serial port: its report descriptor is asked
// for, and a file that has none is refused at once.
void TestDetection::hidrawDeviceIsToldByItsDescriptor()
{
    QFile file(FDir->filePath(QStringLiteral("hidraw0")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    const Run run = Detect({ file.fileName(), "--seconds", "30" }, false);
    QVERIFY2(run.exitCode == 2, qPrintable(run.output));
    QVERIFY2(run.output.contains(QStringLiteral("no se pudo leer el descriptor HID")),
        qPrintable(run.output));
}

// A USB scale is written as its own source kind with its device; it reads its own reports, so
// no format or request is set.
void TestDetection::writesAUsbScale()
{
    TResultadoDeteccao found;
    found.Estado = TResultadoDeteccao::TEstado::Encontrada;
    found.Alvo = QStringLiteral("/dev/hidraw3");
    found.Usb = true;
    GravaDeteccao(QStringLiteral("ConfigSerial.ini"), 2, found);
    const TValoresConfigSerial read = LeValoresConfigSerial(QStringLiteral("ConfigSerial.ini"), {});
    QCOMPARE(read.Balanca(2).TipoLeituraOrigem, QStringLiteral("U"));
    QCOMPARE(read.Balanca(2).Usb.Dispositivo, QStringLiteral("/dev/hidraw3"));
    QCOMPARE(read.Balanca(2).Formato, QString());
    QCOMPARE(read.Balanca(2).Pedido, QString());
}

QTEST_GUILESS_MAIN(TestDetection)
#include "tst_detection.moc"
