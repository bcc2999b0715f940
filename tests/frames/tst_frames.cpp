/*
 * Exercises the serial and socket settings frames through their named child widgets, loading from
 * and saving to ConfigSerial.ini in a fresh temporary directory that init makes current and
 * cleanup leaves. Tests write the INI by hand with WriteIni, call CarregaConfiguracao or Carregar
 * to fill the controls and build a source object, then check the controls, the source and, after
 * Gravar, the exact bytes ReadIni returns. Gravar writes under the frame's object name, so saving
 * tests set it first, while loads take the section name as an argument and, as the rows show,
 * match it in any case. Keyboard and clipboard tests drive the fields' input rules with QTest
 * events.
 */
#include "Errors.h"
#include "TframeConfiguracaoSerial.h"
#include "TframeConfiguracaoSocket.h"

#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

// The serial and Ethernet settings frames against a real ConfigSerial.ini in a temporary
// working directory.
class TestFrames : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void serialInitialValues();
    void serialLoadsKey_data();
    void serialLoadsKey();
    void serialMissingKeysKeepControls();
    void serialSavesEightKeysInOrder();
    void serialRoundTripsEveryKey();
    void serialBuildsSourceFromControls_data();
    void serialBuildsSourceFromControls();
    void serialEveryBuildIsANewSource();
    void serialRefreshEnablesControlsOnly();
    void serialSaveFailureRaises();

    void socketInitialValues();
    void socketLoadsAndBuildsSource_data();
    void socketLoadsAndBuildsSource();
    void socketEveryLoadIsANewSource();
    void socketSavesAndRoundTrips();
    void socketRefreshEnablesFieldsOnly();
    void ipFieldAcceptsPartialAddresses_data();
    void ipFieldAcceptsPartialAddresses();
    void ipFieldRefusesTypedMismatch();
    void portFieldKeepsFivePositions_data();
    void portFieldKeepsFivePositions();
    void portFieldShowsEmptyPositionsAsUnderscores();
    void typingRuleHoldsAfterBadStoredText_data();
    void typingRuleHoldsAfterBadStoredText();

    void serialKeepsStoredTextsOutsideLists();
    void serialPortListHoldsOneAddedPort();
    void textFieldsRefuseLineBreaks_data();
    void textFieldsRefuseLineBreaks();

private:
    // Replaces the whole file; a failed open records a test failure but returns only from this
    // helper.
    void WriteIni(const QByteArray &content) const;
    QByteArray ReadIni() const;
    // A missing child name aborts the run with qFatal, so a renamed widget fails loudly instead of
    // as a null dereference.
    template <typename T> T *Control(QWidget *frame, const char *name) const;

    // Recreated in init and deleted in cleanup, so every test starts with no ConfigSerial.ini.
    std::unique_ptr<QTemporaryDir> FDir;
    QString FPreviousDir;
};

// These spellings are what Gravar writes as section headers, as the byte comparisons below show;
// serial ends in "BL1", socket in "Bl1".
const QString SerialSection = QStringLiteral("frameConfiguracaoSerialBL1");
const QString SocketSection = QStringLiteral("frameConfiguracaoSocketBl1");

// Holds the text and caption of one call to a frame's MessageBoxFunction.
struct TShownMessage {
    QString text;
    QString caption;
};

void TestFrames::init()
{
    FDir = std::make_unique<QTemporaryDir>();
    QVERIFY(FDir->isValid());
    FPreviousDir = QDir::currentPath();
    // The frames find ConfigSerial.ini in the current directory, which is why WriteIni's file in
    // FDir is the one they read.
    QVERIFY(QDir::setCurrent(FDir->path()));
}

void TestFrames::cleanup()
{
    // The old directory is made current again before FDir is deleted, so the process never sits in
    // a removed directory.
    QDir::setCurrent(FPreviousDir);
    FDir.reset();
}

void TestFrames::WriteIni(const QByteArray &content) const
{
    QFile file(FDir->filePath("ConfigSerial.ini"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

QByteArray TestFrames::ReadIni() const
{
    QFile file(FDir->filePath("ConfigSerial.ini"));
    // Returns an empty array when the file does not exist.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

template <typename T> T *TestFrames::Control(QWidget *frame, const char *name) const
{
    T *control = frame->findChild<T *>(QString::fromLatin1(name));
    if (!control)
        qFatal("control %s not found", name);
    return control;
}

static QStringList Items(const QComboBox *list)
{
    QStringList items;
    for (int i = 0; i < list->count(); ++i)
        items << list->itemText(i);
    return items;
}

void TestFrames::serialInitialValues()
{
    TframeConfiguracaoSerial frame;
    QStringList ports;
    // Only the first 17 items are compared, so any items the frame adds after COM17 are not
    // checked here.
    for (int n = 1; n <= 17; ++n)
        ports << QStringLiteral("COM%1").arg(n);
    const QComboBox *cbPort = Control<QComboBox>(&frame, "cbPort");
    QCOMPARE(Items(cbPort).mid(0, 17), ports);
    QCOMPARE(cbPort->currentText(), QStringLiteral("COM1"));
    QCOMPARE(Items(Control<QComboBox>(&frame, "cbBaudRate")),
        QStringList({ "1200", "2400", "4800", "9600", "14400", "19200", "38400", "56000", "57600",
            "115200", "128000", "256000" }));
    QCOMPARE(Control<QComboBox>(&frame, "cbBaudRate")->currentText(), QStringLiteral("9600"));
    QCOMPARE(Items(Control<QComboBox>(&frame, "cbDataBits")), QStringList({ "5", "6", "7", "8" }));
    QCOMPARE(Control<QComboBox>(&frame, "cbDataBits")->currentText(), QStringLiteral("8"));
    QCOMPARE(Items(Control<QComboBox>(&frame, "cbStopBits")), QStringList({ "1", "1.5", "2" }));
    QCOMPARE(Control<QComboBox>(&frame, "cbStopBits")->currentText(), QStringLiteral("1"));
    QCOMPARE(Items(Control<QComboBox>(&frame, "cbParity")),
        QStringList({ "None", "Odd", "Even", "Mark", "Space" }));
    QCOMPARE(Control<QComboBox>(&frame, "cbParity")->currentText(), QStringLiteral("None"));
    QCOMPARE(Items(Control<QComboBox>(&frame, "cbFlowControl")),
        QStringList({ "Hardware", "Software", "None", "Custom" }));
    QCOMPARE(Control<QComboBox>(&frame, "cbFlowControl")->currentText(), QStringLiteral("None"));
    QCOMPARE(Control<QLineEdit>(&frame, "edtStartString")->text(), QString());
    QCOMPARE(Control<QLineEdit>(&frame, "edtStopString")->text(), QString());

    const QList<QPair<const char *, const char *>> labels { { "lblPort", "Port" },
        { "lblBaudRate", "Baud Rate" }, { "lblDataBits", "Data Bits" },
        { "lblStopBits", "Stop Bits" }, { "lblParity", "Parity" },
        { "lblFlowControl", "Flow Control" }, { "lblStartString", "Start String" },
        { "lblStopString", "Stop String" } };
    for (const auto &[name, text] : labels)
        QCOMPARE(Control<QLabel>(&frame, name)->text(), QString::fromLatin1(text));
    // The frame's size from its layout.
    QCOMPARE(frame.size(), QSize(242, 218));
}

// clang-format off
void TestFrames::serialLoadsKey_data()
{
    // An empty "shown" means the list has no chosen item.
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("shown");

    QTest::newRow("port in the list") << "Port" << "COM3" << "cbPort" << "COM3";
    QTest::newRow("port not in the list is added") << "Port" << "/dev/ttyACM9" << "cbPort" << "/dev/ttyACM9";
    QTest::newRow("baud rate") << "BaudRate" << "115200" << "cbBaudRate" << "115200";
    // A stored number that is no item leaves the list with no selection rather than the nearest
    // rate.
    QTest::newRow("baud rate not an item") << "BaudRate" << "9601" << "cbBaudRate" << "";
    QTest::newRow("data bits") << "DataBits" << "7" << "cbDataBits" << "7";
    QTest::newRow("data bits not an item") << "DataBits" << "9" << "cbDataBits" << "";
    QTest::newRow("stop bits") << "StopBits" << "1.5" << "cbStopBits" << "1.5";
    QTest::newRow("parity") << "Parity" << "Mark" << "cbParity" << "Mark";
    // Items match case-sensitively: "mark" does not choose "Mark".
    QTest::newRow("parity in other case is not an item") << "Parity" << "mark" << "cbParity" << "";
    QTest::newRow("flow control") << "FlowControl" << "Custom" << "cbFlowControl" << "Custom";
    QTest::newRow("flow control empty") << "FlowControl" << "" << "cbFlowControl" << "";
    QTest::newRow("start string") << "StartString" << "\\x02" << "edtStartString" << "\\x02";
    // Unquoted blanks around a value are dropped when read, so "   " reads empty and "  kg  "
    // reads "kg"; quotes keep them, so "\" \"" reads one blank.
    QTest::newRow("start string of blanks reads empty") << "StartString" << "   " << "edtStartString" << "";
    QTest::newRow("stop string without surrounding blanks") << "StopString" << "  kg  " << "edtStopString" << "kg";
    QTest::newRow("quoted stop string keeps inner blanks") << "StopString" << "\" \"" << "edtStopString" << " ";
}
// clang-format on

void TestFrames::serialLoadsKey()
{
    QFETCH(QString, key);
    QFETCH(QString, stored);
    QFETCH(QString, control);
    QFETCH(QString, shown);

    // The section header is written in lower case to show the load still finds it.
    WriteIni("[frameconfiguracaoserialbl1]\n" + key.toUtf8() + "=" + stored.toUtf8() + "\n");
    TframeConfiguracaoSerial frame;
    frame.CarregaConfiguracao(SerialSection);

    QWidget *widget = Control<QWidget>(&frame, control.toLatin1());
    if (auto list = qobject_cast<QComboBox *>(widget)) {
        QCOMPARE(list->currentText(), shown);
        // The current index is negative exactly when nothing is shown.
        QCOMPARE(list->currentIndex() < 0, shown.isEmpty());
    } else {
        QCOMPARE(qobject_cast<QLineEdit *>(widget)->text(), shown);
    }
}

void TestFrames::serialMissingKeysKeepControls()
{
    // Only BaudRate is in the loaded section; StartString under [Other] is ignored.
    WriteIni("[frameConfiguracaoSerialBL1]\nBaudRate=4800\n[Other]\nStartString=x\n");
    TframeConfiguracaoSerial frame;
    Control<QComboBox>(&frame, "cbParity")->setCurrentText("Odd");
    Control<QLineEdit>(&frame, "edtStartString")->setText("typed");
    // Controls whose keys are missing keep the values set before the load, and loading leaves the
    // file untouched.
    frame.CarregaConfiguracao(SerialSection);

    QCOMPARE(Control<QComboBox>(&frame, "cbBaudRate")->currentText(), QStringLiteral("4800"));
    QCOMPARE(Control<QComboBox>(&frame, "cbParity")->currentText(), QStringLiteral("Odd"));
    QCOMPARE(Control<QLineEdit>(&frame, "edtStartString")->text(), QStringLiteral("typed"));
    QCOMPARE(Control<QComboBox>(&frame, "cbPort")->currentText(), QStringLiteral("COM1"));
    QCOMPARE(ReadIni(),
        QByteArray("[frameConfiguracaoSerialBL1]\nBaudRate=4800\n[Other]\nStartString=x\n"));
}

void TestFrames::serialSavesEightKeysInOrder()
{
    TframeConfiguracaoSerial frame;
    // Gravar takes the section name from the object name.
    frame.setObjectName(SerialSection);
    frame.Gravar();
    // All eight keys in a fixed order, with the design defaults; empty strings are written as
    // "Key=" with nothing after.
    QCOMPARE(ReadIni(),
        QByteArray("[frameConfiguracaoSerialBL1]\nPort=COM1\nBaudRate=9600\n"
                   "DataBits=8\nStopBits=1\nParity=None\nFlowControl=None\n"
                   "StartString=\nStopString=\n"));
}

void TestFrames::serialRoundTripsEveryKey()
{
    // "\x02" is a real control character in the field, while "\\r\\n" is four literal characters;
    // both must come back unchanged.
    const QList<QPair<const char *, QString>> values { { "cbPort", "COM17" },
        { "cbBaudRate", "256000" }, { "cbDataBits", "5" }, { "cbStopBits", "2" },
        { "cbParity", "Space" }, { "cbFlowControl", "Hardware" }, { "edtStartString", "\x02" },
        { "edtStopString", "\\r\\n" } };
    TframeConfiguracaoSerial written;
    written.setObjectName("frameConfiguracaoSerialBL2");
    for (const auto &[name, value] : values) {
        // Combo boxes are set by text, line edits by setText.
        if (auto list = written.findChild<QComboBox *>(name))
            list->setCurrentText(value);
        else
            Control<QLineEdit>(&written, name)->setText(value);
    }
    written.Gravar();

    TframeConfiguracaoSerial loaded;
    loaded.CarregaConfiguracao("frameConfiguracaoSerialBL2");
    for (const auto &[name, value] : values) {
        if (auto list = loaded.findChild<QComboBox *>(name))
            QCOMPARE(list->currentText(), value);
        else
            QCOMPARE(Control<QLineEdit>(&loaded, name)->text(), value);
    }

    // A port the list did not offer is saved back unchanged.
    WriteIni("[frameConfiguracaoSerialBL2]\nPort=/dev/pts/42\n");
    // The load takes its section from the argument, so the object name is set only for the Gravar
    // that follows.
    loaded.CarregaConfiguracao("frameConfiguracaoSerialBL2");
    loaded.setObjectName("frameConfiguracaoSerialBL2");
    loaded.Gravar();
    QVERIFY(ReadIni().startsWith("[frameConfiguracaoSerialBL2]\nPort=/dev/pts/42\n"));
}

// clang-format off
void TestFrames::serialBuildsSourceFromControls_data()
{
    QTest::addColumn<QByteArray>("section");
    QTest::addColumn<QString>("port");
    // Enum values are compared as ints; flowControl is the index of the chosen flow-control item
    // and is turned into settings by parseFlowControl.
    QTest::addColumn<qint32>("baudRate");
    QTest::addColumn<int>("dataBits");
    QTest::addColumn<int>("stopBits");
    QTest::addColumn<int>("parity");
    QTest::addColumn<int>("flowControl");
    QTest::addColumn<QString>("startString");
    QTest::addColumn<QString>("stopString");

    // No keys: the design defaults; flow control 2 is the index of "None" in Hardware, Software,
    // None, Custom.
    QTest::newRow("design values")
            << QByteArray() << "COM1" << 9600 << int(QSerialPort::Data8) << int(QSerialPort::OneStop)
            << int(QSerialPort::NoParity) << 2 << "" << "";
    QTest::newRow("every list set")
            << QByteArray("Port=COM5\nBaudRate=1200\nDataBits=7\nStopBits=1.5\nParity=Even\n"
                          "FlowControl=Hardware\nStartString=\\x02\nStopString= \" \"\n")
            << "COM5" << 1200 << int(QSerialPort::Data7) << int(QSerialPort::OneAndHalfStop)
            << int(QSerialPort::EvenParity) << 0 << "\\x02" << " ";
    QTest::newRow("software flow control and space parity")
            << QByteArray("BaudRate=256000\nDataBits=5\nStopBits=2\nParity=Space\nFlowControl=Software\n")
            << "COM1" << 256000 << int(QSerialPort::Data5) << int(QSerialPort::TwoStop)
            << int(QSerialPort::SpaceParity) << 1 << "" << "";
    // None of these texts is an item, so the source falls back to 9600, Data8, OneStop, NoParity,
    // and the flow index is -1.
    QTest::newRow("texts not in the lists give the fallbacks")
            << QByteArray("BaudRate=300\nDataBits=4\nStopBits=3\nParity=Bad\nFlowControl=RTS\n")
            << "COM1" << 9600 << int(QSerialPort::Data8) << int(QSerialPort::OneStop)
            << int(QSerialPort::NoParity) << -1 << "" << "";
}
// clang-format on

void TestFrames::serialBuildsSourceFromControls()
{
    QFETCH(QByteArray, section);
    QFETCH(QString, port);
    QFETCH(qint32, baudRate);
    QFETCH(int, dataBits);
    QFETCH(int, stopBits);
    QFETCH(int, parity);
    QFETCH(int, flowControl);
    QFETCH(QString, startString);
    QFETCH(QString, stopString);

    WriteIni("[frameConfiguracaoSerialBL1]\n" + section);
    TframeConfiguracaoSerial frame;
    // Carregar loads the section into the controls and then builds the source from them; the port
    // is not opened.
    const std::shared_ptr<TConfiguracaoSerial> source = frame.Carregar(SerialSection);

    QVERIFY(source);
    QVERIFY(!source->isOpen());
    QCOMPARE(source->Port(), port);
    QCOMPARE(source->baudRate(), baudRate);
    QCOMPARE(int(source->dataBits()), dataBits);
    QCOMPARE(int(source->stopBits()), stopBits);
    QCOMPARE(int(source->parity()), parity);
    // The flow settings are compared with what parseFlowControl makes of the expected index.
    QCOMPARE(source->FlowControlSettings(), TConfiguracaoSerial::parseFlowControl(flowControl));
    QCOMPARE(source->startString(), startString);
    QCOMPARE(source->stopString(), stopString);
}

void TestFrames::serialEveryBuildIsANewSource()
{
    TframeConfiguracaoSerial frame;
    const auto first = frame.Carregar(SerialSection);
    // ConfiguracaoPorta builds a source from the controls as they are at call time, as the third
    // result shows after cbPort changes.
    const auto second = frame.ConfiguracaoPorta();
    Control<QComboBox>(&frame, "cbPort")->setCurrentText("COM2");
    const auto third = frame.ConfiguracaoPorta();

    QVERIFY(first && second && third);
    // Each call makes a distinct object.
    QVERIFY(first != second && second != third && first != third);
    QCOMPARE(first->Port(), QStringLiteral("COM1"));
    QCOMPARE(third->Port(), QStringLiteral("COM2"));
    // The source has no Qt parent, so the frame's destruction does not delete it; its shared_ptr
    // alone decides its lifetime.
    QVERIFY(!first->parent());
}

void TestFrames::serialRefreshEnablesControlsOnly()
{
    TframeConfiguracaoSerial frame;
    const QStringList controls { "cbPort", "cbBaudRate", "cbDataBits", "cbStopBits", "cbParity",
        "cbFlowControl", "edtStartString", "edtStopString" };
    // Both directions are checked, so a control left enabled or disabled regardless of the
    // argument fails.
    for (const bool enabled : { false, true }) {
        frame.RefreshComponents(enabled);
        for (const QString &name : controls)
            QCOMPARE(Control<QWidget>(&frame, name.toLatin1())->isEnabled(), enabled);
        // Labels keep their state whatever the argument.
        QVERIFY(Control<QLabel>(&frame, "lblPort")->isEnabled());
    }
}

void TestFrames::serialSaveFailureRaises()
{
    // A directory named like the settings file makes Gravar's write fail, and the frame raises
    // EInOutError.
    QVERIFY(QDir(FDir->path()).mkdir("ConfigSerial.ini"));
    TframeConfiguracaoSerial frame;
    frame.setObjectName(SerialSection);
    QVERIFY_THROWS_EXCEPTION(EInOutError, frame.Gravar());
}

void TestFrames::socketInitialValues()
{
    TframeConfiguracaoSocket frame;
    QCOMPARE(Control<QLineEdit>(&frame, "maskIP")->text(), QString());
    // Five empty positions, shown as "_" (the stored text is five blanks).
    QCOMPARE(Control<QLineEdit>(&frame, "maskPorta")->text(), QStringLiteral("_____"));
    QCOMPARE(Control<QLabel>(&frame, "Label1")->text(), QStringLiteral("IP"));
    QCOMPARE(Control<QLabel>(&frame, "Label2")->text(), QStringLiteral("Puerta"));
    // The frame starts with a message function set; tests replace it to capture or silence
    // messages.
    QVERIFY(frame.MessageBoxFunction);
    frame.SetPortLabel("Puerto");
    QCOMPARE(Control<QLabel>(&frame, "Label2")->text(), QStringLiteral("Puerto"));
    QCOMPARE(frame.size(), QSize(232, 84));
}

// clang-format off
void TestFrames::socketLoadsAndBuildsSource_data()
{
    QTest::addColumn<QByteArray>("section");
    QTest::addColumn<QString>("ip");
    QTest::addColumn<int>("port");
    // "message" is true when the load must report exactly one configuration message.
    QTest::addColumn<bool>("message");

    QTest::newRow("address and port") << QByteArray("IpOrigem=192.168.0.10\nPortaOrigem=502\n") << "192.168.0.10" << 502 << false;
    QTest::newRow("blanks before the digits") << QByteArray("IpOrigem=10.0.0.1\nPortaOrigem=\"  502\"\n") << "10.0.0.1" << 502 << false;
    QTest::newRow("blanks after the digits") << QByteArray("IpOrigem=10.0.0.1\nPortaOrigem=\"502  \"\n") << "10.0.0.1" << 502 << false;
    QTest::newRow("five digits") << QByteArray("IpOrigem=10.0.0.1\nPortaOrigem=65535\n") << "10.0.0.1" << 65535 << false;
    // Five blanks, as Gravar writes an empty port field, read as port 0 with the message.
    QTest::newRow("blank port as saved") << QByteArray("IpOrigem=10.0.0.1\nPortaOrigem=     \n") << "10.0.0.1" << 0 << true;
    QTest::newRow("missing keys") << QByteArray() << "" << 0 << true;
    // A blank between digits, letters, values above 65535 and values past the integer range all
    // give port 0 and the message.
    QTest::newRow("blank between digits") << QByteArray("IpOrigem=10.0.0.1\nPortaOrigem=\"5 02 \"\n") << "10.0.0.1" << 0 << true;
    QTest::newRow("letters") << QByteArray("IpOrigem=10.0.0.1\nPortaOrigem=abc\n") << "10.0.0.1" << 0 << true;
    QTest::newRow("above the port range") << QByteArray("IpOrigem=10.0.0.1\nPortaOrigem=99999\n") << "10.0.0.1" << 0 << true;
    QTest::newRow("one above the highest port") << QByteArray("IpOrigem=10.0.0.1\nPortaOrigem=65536\n") << "10.0.0.1" << 0 << true;
    QTest::newRow("too large for an integer") << QByteArray("IpOrigem=10.0.0.1\nPortaOrigem=99999999999\n") << "10.0.0.1" << 0 << true;
    // An address that fails the IP field's rule is still shown and passed to the source as stored.
    QTest::newRow("stored address that does not match is kept") << QByteArray("IpOrigem=scale.local\nPortaOrigem=502\n") << "scale.local" << 502 << false;
}
// clang-format on

void TestFrames::socketLoadsAndBuildsSource()
{
    QFETCH(QByteArray, section);
    QFETCH(QString, ip);
    QFETCH(int, port);
    QFETCH(bool, message);

    // An upper-case header shows the socket load also finds its section in any case.
    WriteIni("[FRAMECONFIGURACAOSOCKETBL1]\n" + section);
    TframeConfiguracaoSocket frame;
    QList<TShownMessage> shown;
    // Captures messages instead of showing a dialog.
    frame.MessageBoxFunction = [&shown](const QString &text, const QString &caption) {
        shown.append({ text, caption });
    };
    const std::shared_ptr<TConfiguracaoOrigemSocket> source = frame.Carregar(SocketSection);

    QVERIFY(source);
    QCOMPARE(Control<QLineEdit>(&frame, "maskIP")->text(), ip);
    QCOMPARE(source->ClientType(), TConfiguracaoOrigemSocket::ctBlocking);
    QCOMPARE(source->Host(), ip);
    QCOMPARE(source->Address(), ip);
    QCOMPARE(source->Port(), port);
    QVERIFY(!source->Active());
    // One bad load gives one message, a good one none.
    QCOMPARE(shown.size(), message ? 1 : 0);
    if (message) {
        QCOMPARE(
            shown[0].text, QStringLiteral("Asegúrese de que el IP del bascula está configurado"));
        QCOMPARE(shown[0].caption, QStringLiteral("Error de configuración"));
    }
}

void TestFrames::socketEveryLoadIsANewSource()
{
    WriteIni("[frameConfiguracaoSocketBl1]\nIpOrigem=127.0.0.1\nPortaOrigem=502\n");
    TframeConfiguracaoSocket frame;
    const auto first = frame.Carregar(SocketSection);
    const auto second = frame.Carregar(SocketSection);
    // Each load returns a new source object.
    QVERIFY(first && second && first != second);
}

void TestFrames::socketSavesAndRoundTrips()
{
    TframeConfiguracaoSocket frame;
    frame.setObjectName(SocketSection);
    frame.Gravar();
    // An empty frame saves an empty address and five blanks for the port.
    QCOMPARE(ReadIni(), QByteArray("[frameConfiguracaoSocketBl1]\nIpOrigem=\nPortaOrigem=     \n"));

    Control<QLineEdit>(&frame, "maskIP")->setText("192.168.1.200");
    // Leading blanks in the port field are saved as they are.
    Control<QLineEdit>(&frame, "maskPorta")->setText("  502");
    frame.Gravar();
    QCOMPARE(ReadIni(),
        QByteArray("[frameConfiguracaoSocketBl1]\nIpOrigem=192.168.1.200\n"
                   "PortaOrigem=  502\n"));

    TframeConfiguracaoSocket loaded;
    loaded.MessageBoxFunction
        = [](const QString &, const QString &) { QFAIL("no message expected"); };
    const auto source = loaded.Carregar(SocketSection);
    QCOMPARE(Control<QLineEdit>(&loaded, "maskIP")->text(), QStringLiteral("192.168.1.200"));
    // The saved "  502" is unquoted, so reading drops its blanks: "502" fills the field from the
    // left as "502__". A quoted "  502" keeps them and shows "__502".
    QCOMPARE(Control<QLineEdit>(&loaded, "maskPorta")->text(), QStringLiteral("502__"));
    QCOMPARE(source->Port(), 502);
}

void TestFrames::socketRefreshEnablesFieldsOnly()
{
    TframeConfiguracaoSocket frame;
    for (const bool enabled : { false, true }) {
        frame.RefreshComponents(enabled);
        QCOMPARE(Control<QLineEdit>(&frame, "maskIP")->isEnabled(), enabled);
        QCOMPARE(Control<QLineEdit>(&frame, "maskPorta")->isEnabled(), enabled);
        QVERIFY(Control<QLabel>(&frame, "Label1")->isEnabled());
        QVERIFY(Control<QLabel>(&frame, "Label2")->isEnabled());
    }
}

// clang-format off
void TestFrames::ipFieldAcceptsPartialAddresses_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("state");

    // The validator's states: Intermediate for a prefix that can still become an address,
    // Acceptable for four numbers of 0 to 255, Invalid otherwise.
    QTest::newRow("empty can grow") << "" << int(QValidator::Intermediate);
    QTest::newRow("first number") << "192" << int(QValidator::Intermediate);
    QTest::newRow("trailing dot") << "192.168." << int(QValidator::Intermediate);
    QTest::newRow("three numbers") << "10.0.0" << int(QValidator::Intermediate);
    QTest::newRow("complete") << "192.168.0.10" << int(QValidator::Acceptable);
    QTest::newRow("bounds") << "0.0.0.0" << int(QValidator::Acceptable);
    QTest::newRow("largest") << "255.255.255.255" << int(QValidator::Acceptable);
    // Up to three digits per number, leading zeros included.
    QTest::newRow("leading zeros") << "010.001.000.099" << int(QValidator::Acceptable);
    QTest::newRow("number above 255") << "256" << int(QValidator::Invalid);
    QTest::newRow("number above 255 later") << "10.0.0.300" << int(QValidator::Invalid);
    // Four digits fail even though they could be read as a number.
    QTest::newRow("four digits") << "1234" << int(QValidator::Invalid);
    QTest::newRow("fifth number") << "1.2.3.4.5" << int(QValidator::Invalid);
    QTest::newRow("two dots") << "1..2" << int(QValidator::Invalid);
    QTest::newRow("letters") << "a" << int(QValidator::Invalid);
    // Blanks are never accepted.
    QTest::newRow("blank") << "1 " << int(QValidator::Invalid);
}
// clang-format on

void TestFrames::ipFieldAcceptsPartialAddresses()
{
    QFETCH(QString, text);
    QFETCH(int, state);

    TframeConfiguracaoSocket frame;
    const QValidator *validator = Control<QLineEdit>(&frame, "maskIP")->validator();
    QVERIFY(validator);
    // The cursor is put at the end, as after typing the whole text.
    int pos = int(text.size());
    QCOMPARE(int(validator->validate(text, pos)), state);
}

void TestFrames::ipFieldRefusesTypedMismatch()
{
    TframeConfiguracaoSocket frame;
    QLineEdit *field = Control<QLineEdit>(&frame, "maskIP");
    QTest::keyClicks(field, "192.168.0.300x");
    QCOMPARE(field->text(), QStringLiteral("192.168.0.30"));
}

// clang-format off
void TestFrames::portFieldKeepsFivePositions_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<QString>("typed");
    // "backspaces" are pressed after the typed keys; "result" is the text with empty positions
    // shown as "_".
    QTest::addColumn<int>("backspaces");
    QTest::addColumn<QString>("result");

    // Typed digits replace the empty positions from the cursor on, so the field stays five
    // positions long.
    QTest::newRow("typing into an empty field") << "     " << 0 << "502" << 0 << "502__";
    // With the cursor at 2, the digits fill positions 2 to 4.
    QTest::newRow("typing at the end of the blanks") << "     " << 2 << "502" << 0 << "__502";
    QTest::newRow("five digits fill the field") << "     " << 0 << "65535" << 0 << "65535";
    QTest::newRow("a sixth digit is refused") << "     " << 0 << "655351" << 0 << "65535";
    QTest::newRow("letters are refused") << "     " << 0 << "5a0b2" << 0 << "502__";
    // Backspace at cursor 3 in "502  " empties position 2 instead of shortening the text, giving
    // "50___".
    QTest::newRow("deleting leaves a blank") << "502  " << 3 << "" << 1 << "50___";
    // Backspace at cursor 4 in "  502" empties the "0", giving "__5_2".
    QTest::newRow("deleting in the middle") << "  502" << 4 << "" << 1 << "__5_2";
    QTest::newRow("deleting everything") << "  502" << 5 << "" << 5 << "_____";
    // Shown "_" positions count as empty and are typed over like blanks.
    QTest::newRow("typing over shown empty positions") << "__5__" << 3 << "02" << 0 << "__502";
}
// clang-format on

void TestFrames::portFieldKeepsFivePositions()
{
    QFETCH(QString, start);
    QFETCH(int, cursor);
    QFETCH(QString, typed);
    QFETCH(int, backspaces);
    QFETCH(QString, result);

    TframeConfiguracaoSocket frame;
    QLineEdit *field = Control<QLineEdit>(&frame, "maskPorta");
    // Blanks set here show as underscores.
    field->setText(start);
    field->setCursorPosition(cursor);
    QTest::keyClicks(field, typed);
    for (int i = 0; i < backspaces; ++i)
        QTest::keyClick(field, Qt::Key_Backspace);
    QCOMPARE(field->text(), result);
}

// The field shows "_" for each empty position; the stored text keeps its blanks.
void TestFrames::portFieldShowsEmptyPositionsAsUnderscores()
{
    WriteIni("[frameConfiguracaoSocketBl1]\nIpOrigem=10.0.0.1\nPortaOrigem=\"  502\"\n");
    TframeConfiguracaoSocket frame;
    frame.setObjectName(SocketSection);
    QLineEdit *field = Control<QLineEdit>(&frame, "maskPorta");
    // Creating the frame does not load anything; the field is empty until Carregar.
    QCOMPARE(field->text(), QStringLiteral("_____"));
    QCOMPARE(frame.Carregar(SocketSection)->Port(), 502);
    QCOMPARE(field->text(), QStringLiteral("__502"));
    // The underscores are in the text itself, yet Gravar below writes blanks for them.
    QCOMPARE(field->displayText(), QStringLiteral("__502"));
    frame.Gravar();
    QVERIFY(ReadIni().contains("\nPortaOrigem=  502\n"));
}

// clang-format off
void TestFrames::typingRuleHoldsAfterBadStoredText_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("backspaces");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QByteArray>("saved");

    QTest::newRow("address: more digits are refused")
            << QByteArray("IpOrigem=999.1.1.1\nPortaOrigem=502\n") << "maskIP" << "9x." << 0
            << "999.1.1.1" << QByteArray("IpOrigem=999.1.1.1\n");
    // Two backspaces remove ".1", and the shorter text is saved.
    QTest::newRow("address: deleting is allowed")
            << QByteArray("IpOrigem=999.1.1.1\nPortaOrigem=502\n") << "maskIP" << "" << 2
            << "999.1.1" << QByteArray("IpOrigem=999.1.1\n");
    // Typed "3" and "b" are refused while the stored letter remains.
    QTest::newRow("port: a digit after a letter is refused")
            << QByteArray("IpOrigem=10.0.0.1\nPortaOrigem=12a\n") << "maskPorta" << "3b" << 0
            << "12a" << QByteArray("PortaOrigem=12a\n");
    // Deleting "a" makes the field follow its rule again: "3" is taken, "x" refused, and the empty
    // positions are saved as blanks, "123  ".
    QTest::newRow("port: deleting the letter gives a good field back")
            << QByteArray("IpOrigem=10.0.0.1\nPortaOrigem=12a\n") << "maskPorta" << "3x" << 1
            << "123__" << QByteArray("PortaOrigem=123  \n");
}
// clang-format on

// A stored text that breaks a field's rule is shown as it is, but what the operator types
// into it still follows the rule; only deleting is let through, so the text can be mended.
void TestFrames::typingRuleHoldsAfterBadStoredText()
{
    QFETCH(QByteArray, stored);
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(int, backspaces);
    QFETCH(QString, shown);
    QFETCH(QByteArray, saved);

    WriteIni("[frameConfiguracaoSocketBl1]\n" + stored);
    TframeConfiguracaoSocket frame;
    frame.setObjectName(SocketSection);
    // A stored port such as "12a" makes the load report a message; this function discards it.
    frame.MessageBoxFunction = [](const QString &, const QString &) {};
    frame.Carregar(SocketSection);
    QLineEdit *edit = Control<QLineEdit>(&frame, field.toLatin1());
    // Keys and backspaces act at the end of the loaded text.
    edit->setCursorPosition(int(edit->text().size()));
    for (int i = 0; i < backspaces; ++i)
        QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, typed);
    QCOMPARE(edit->text(), shown);
    frame.Gravar();
    // The leading "\n" ties the match to the start of a key line; on failure the whole file is
    // printed.
    QVERIFY2(ReadIni().contains("\n" + saved), ReadIni().constData());
}

// A hand-written value that is none of a list's items is kept and saved back unchanged until
// the operator chooses an item; the source gets the parse fallbacks meanwhile.
void TestFrames::serialKeepsStoredTextsOutsideLists()
{
    const QByteArray stored = "[frameConfiguracaoSerialBL1]\nPort=COM2\nBaudRate=31250\n"
                              "DataBits=9\nStopBits=3\nParity=none\nFlowControl=Weird\n"
                              "StartString=\nStopString=\n";
    WriteIni(stored);
    TframeConfiguracaoSerial frame;
    frame.setObjectName(SerialSection);
    const auto source = frame.Carregar(SerialSection);
    // The source gets 9600 and NoParity because "31250" and "none" are no items.
    QCOMPARE(source->baudRate(), 9600);
    QCOMPARE(int(source->parity()), int(QSerialPort::NoParity));
    auto *baudRate = Control<QComboBox>(&frame, "cbBaudRate");
    QCOMPARE(baudRate->currentIndex(), -1);
    // No item is chosen; the stored text is shown as the list's placeholder.
    QCOMPARE(baudRate->placeholderText(), QStringLiteral("31250"));

    frame.Gravar();
    // Saving writes the stored texts back byte for byte, and a further load and save changes
    // nothing.
    QCOMPARE(ReadIni(), stored);
    frame.CarregaConfiguracao(SerialSection);
    frame.Gravar();
    QCOMPARE(ReadIni(), stored);

    // Choosing items replaces only those two keys; the other unknown texts are still saved
    // unchanged.
    baudRate->setCurrentIndex(baudRate->findText("19200"));
    auto *parity = Control<QComboBox>(&frame, "cbParity");
    parity->setCurrentIndex(parity->findText("Odd"));
    frame.Gravar();
    QCOMPARE(ReadIni(),
        QByteArray("[frameConfiguracaoSerialBL1]\nPort=COM2\nBaudRate=19200\n"
                   "DataBits=9\nStopBits=3\nParity=Odd\nFlowControl=Weird\n"
                   "StartString=\nStopString=\n"));
    // The source now uses the chosen item.
    QCOMPARE(frame.ConfiguracaoPorta()->baudRate(), 19200);
}

// Each load replaces the one item that the previous load added; an empty port chooses none.
void TestFrames::serialPortListHoldsOneAddedPort()
{
    TframeConfiguracaoSerial frame;
    frame.setObjectName(SerialSection);
    auto *port = Control<QComboBox>(&frame, "cbPort");
    const QStringList offered = Items(port);

    // Loading "/dev/ttyX2" twice adds it once, and the design item "COM3" adds nothing, so the
    // list goes back to the offered items.
    for (const QString stored : { "/dev/ttyX1", "/dev/ttyX2", "/dev/ttyX2", "COM3" }) {
        WriteIni("[frameConfiguracaoSerialBL1]\nPort=" + stored.toUtf8() + "\n");
        frame.CarregaConfiguracao(SerialSection);
        QCOMPARE(port->currentText(), stored);
        const QStringList expected
            = offered.contains(stored) ? offered : offered + QStringList { stored };
        QCOMPARE(Items(port), expected);
    }

    WriteIni("[frameConfiguracaoSerialBL1]\nPort=/dev/ttyX3\n");
    frame.CarregaConfiguracao(SerialSection);
    // An empty port removes the added item and chooses none; the source gets an empty port and
    // Gravar writes "Port=".
    WriteIni("[frameConfiguracaoSerialBL1]\nPort=\n");
    frame.CarregaConfiguracao(SerialSection);
    QCOMPARE(Items(port), offered);
    QCOMPARE(port->currentIndex(), -1);
    QCOMPARE(frame.ConfiguracaoPorta()->Port(), QString());
    frame.Gravar();
    QVERIFY(ReadIni().startsWith("[frameConfiguracaoSerialBL1]\nPort=\n"));
}

// clang-format off
void TestFrames::textFieldsRefuseLineBreaks_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("pasted");
    QTest::newRow("start string, LF") << "edtStartString" << "ST\n[GERAL]";
    QTest::newRow("stop string, CR LF") << "edtStopString" << "kg\r\nPortaHost=1";
    QTest::newRow("stop string, lone CR") << "edtStopString" << "\r";
}
// clang-format on

// A text with a line break pasted into a one-line field is refused; plain text is taken.
void TestFrames::textFieldsRefuseLineBreaks()
{
    QFETCH(QString, field);
    QFETCH(QString, pasted);

    TframeConfiguracaoSerial frame;
    frame.setObjectName(SerialSection);
    QLineEdit *edit = Control<QLineEdit>(&frame, field.toLatin1());
    // The whole pasted text is refused, so the field stays empty; a text without a line break is
    // then pasted as it is.
    QGuiApplication::clipboard()->setText(pasted);
    edit->paste();
    QCOMPARE(edit->text(), QString());
    QGuiApplication::clipboard()->setText("ok");
    edit->paste();
    QCOMPARE(edit->text(), QStringLiteral("ok"));
    frame.Gravar();
    // Saving after the refused pastes leaves no carriage return in the file, so nothing pasted
    // could start a new INI line.
    QVERIFY(!ReadIni().contains('\r'));
}

// QTEST_MAIN creates the application object the widgets and the clipboard need.
QTEST_MAIN(TestFrames)
#include "tst_frames.moc"
