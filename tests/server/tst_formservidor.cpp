// The main form end to end on the offscreen platform: a temporary working directory with its
// ConfigSerial.ini, pseudo-terminal and loopback TCP scales, and real TCP clients.
#include "ScaleTestSupport.h"
#include "TConfiguracoesDoArquivo.h"
#include "TFormServidor.h"
#include "TNucleoServidor.h"
#include "TPostoOperador.h"
#include "UKvLog.h"
#include "UKvLogManager.h"
#include "WindowFixture.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSessionManager>
#include <QSpinBox>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QtTest>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{

const QString DefaultReply
    = QStringLiteral("S000000000\r000000000\r000000000\r000000000\r000000000");
const QString AdviceLine
    = QStringLiteral("Por favor, revise la configuración de los puertos serial");

// A client of the weight query protocol, in the same event loop as the server.
class Client
{
public:
    explicit Client(quint16 APort)
    {
        FSocket.connectToHost(QHostAddress::LocalHost, APort);
        WaitFor([this] { return FSocket.state() == QAbstractSocket::ConnectedState; });
    }
    void Send(const QByteArray &ACommand)
    {
        FSocket.write(ACommand);
        FSocket.flush();
    }
    // Sends a command that has a reply and returns the reply.
    QByteArray Ask(const QByteArray &ACommand, int ALength = 1)
    {
        FSocket.readAll();
        Send(ACommand);
        WaitFor([&] { return FSocket.bytesAvailable() >= ALength; });
        return FSocket.readAll();
    }
    QTcpSocket &Socket() { return FSocket; }

private:
    QTcpSocket FSocket;
};

QString SerialSection(const QString &ASection, const QString &APort)
{
    return QStringLiteral("[%1]\nPort=%2\nBaudRate=9600\nStartString=\nStopString=\n")
        .arg(ASection, APort);
}

} // namespace

class TestFormServidor : public QObject, protected WindowFixture
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void firstStartWithoutSettingsWritesDefaults();
    void startWithSerialScaleWritesThreeLines();
    void weightQueries_data();
    void weightQueries();
    void unmatchedCommandsGetNoReply_data();
    void unmatchedCommandsGetNoReply();
    void halfClosedClientGetsEveryReply_data();
    void halfClosedClientGetsEveryReply();
    void scaleWithoutSourceAndScaleCount();
    void stopClosesClientsWithoutDisconnectLines();
    void clientClosingIsNoError();
    void clientResettingAtOnceShowsItsAddress();
    void failedStart_data();
    void failedStart();
    void secondSerialPortMissing();
    void secondScaleOnEthernet();
    void loadKeepsSettingsOfKindNotInUse_data();
    void loadKeepsSettingsOfKindNotInUse();
    void typeValueOutsideListIsSavedBack_data();
    void typeValueOutsideListIsSavedBack();
    void toleranceKeepsItsValue_data();
    void toleranceKeepsItsValue();
    void automaticStartAtCreation_data();
    void automaticStartAtCreation();
    void trayStartWhileStartedEndsRunningReaders();
    void cerrarEndsRunningReaders();
    void closeRequestKeepsProgramRunning();
    void quitDuringJoinOfStartEndsProgram();
    void sessionCheckpointChangesNothing();
    void sessionEndEndsProgram();
    void sourceKindEnablesFrames_data();
    void sourceKindEnablesFrames();
    void scaleCountEnablesSecondScalePage();
    void clearEmptiesLogAndEchoFollowsOption();
    void failureResetIsNotEchoed();
    void statusLogStaysAtItsEndAcrossHideAndShow();
    void cerrarInLogMenuWithoutNotificationArea();
    void generalTextFieldsRefuseLineBreaks_data();
    void generalTextFieldsRefuseLineBreaks();
    void loadNeverClampsStoredNumbers_data();
    void loadNeverClampsStoredNumbers();
    void serverButtonFitsCaptionAndImage();
    void formatAndRequestLoadedAndSaved_data();
    void formatAndRequestLoadedAndSaved();
    void scaleCommandsOptionLoadedAndSaved_data();
    void scaleCommandsOptionLoadedAndSaved();
    void badRequestEscapeIsShown();
    void logDirectoryOfTheUserIsNamedInTheLog();
    void coreOutlivesItsWindow();
    void toleranceWrittenUnderAnotherLocale();
    void unreadableRealValueIsNamedAndKept_data();
    void unreadableRealValueIsNamedAndKept();
    void unsavedSettingsSurviveStartAndEnd_data();
    void unsavedSettingsSurviveStartAndEnd();
    void startKeepsAFileEditedByHand();
    void integerReplyKeptThroughTheWindow_data();
    void integerReplyKeptThroughTheWindow();

private:
    // The lines of ConfigSerial.ini as they stand.
    static QStringList FileLines();
    void SwitchPage();
    // Settings with scale 1 on the given serial scale, a 20 ms reading interval and the
    // test's port, plus further GERAL keys.
    void WriteSerialScale1(const ScalePty &AScale, const QString &AExtraGeral = QString());
    void StartWithButton();
};

void TestFormServidor::init()
{
    SetUpWindowTest();
}

void TestFormServidor::cleanup()
{
    TearDownWindowTest();
}

void TestFormServidor::WriteSerialScale1(const ScalePty &AScale, const QString &AExtraGeral)
{
    WriteSettings(QStringLiteral("[GERAL]\nPortaHost=%1\nTempoLeituraCom=20\n"
                                 "TipoLeituraOrigem_BL1=S\n")
                      .arg(FPort)
        + AExtraGeral + SerialSection("frameConfiguracaoSerialBL1", AScale.DevicePath()));
}

void TestFormServidor::StartWithButton()
{
    Child<QPushButton>(QStringLiteral("btnServidor"))->click();
}

QStringList TestFormServidor::FileLines()
{
    QFile file(QStringLiteral("ConfigSerial.ini"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QRegularExpression("\\r?\\n"));
}

void TestFormServidor::SwitchPage()
{
    auto *pages = Child<QTabWidget>(QStringLiteral("pcGeral"));
    pages->setCurrentIndex(pages->currentIndex() == 0 ? 1 : 0);
}

void TestFormServidor::firstStartWithoutSettingsWritesDefaults()
{
    NewForm();
    QCOMPARE(Child<QComboBox>(QStringLiteral("cboTipoLeituraBl1"))->currentIndex(), -1);
    QCOMPARE(Child<QComboBox>(QStringLiteral("cboTipoLeituraBl2"))->currentIndex(), -1);
    QVERIFY(!QFile::exists(QStringLiteral("ConfigSerial.ini")));

    Child<QTabWidget>(QStringLiteral("pcGeral"))->setCurrentIndex(1);
    QFile file(QStringLiteral("ConfigSerial.ini"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QRegularExpression("\r?\n"));
    QStringList sections;
    for (const QString &line : lines) {
        if (line.startsWith(QLatin1Char('[')))
            sections << line;
    }
    QCOMPARE(sections,
        QStringList({ "[frameConfiguracaoSerialBL1]", "[frameConfiguracaoSerialBL2]",
            "[frameConfiguracaoSocketBl1]", "[frameConfiguracaoSocketBl2]", "[GERAL]", "[HTTP]",
            "[MQTT]", "[REGISTRO]" }));
    const QStringList geral = lines.mid(lines.indexOf(QStringLiteral("[GERAL]")) + 1, 14);
    QCOMPARE(geral,
        QStringList({ "Inicializar=0", "PortaHost=9191", "ExpRegular=\\d\\d\\d\\d\\d+",
            "TempoLeituraCom=1000", "NBalanca=1", "VisualizarLeituras=0", "UtilizaTolerancia=0",
            "PassaZero=0",
            "TipoLeituraOrigem_BL1=", "TipoLeituraOrigem_BL2=", "PosicaoInicial_BL1=1",
            "TamanhoString_BL1=0", "PosicaoInicial_BL2=1", "TamanhoString_BL2=0" }));
    QVERIFY(FMessages.isEmpty());
}

void TestFormServidor::startWithSerialScaleWritesThreeLines()
{
    ScalePty scale;
    WriteSerialScale1(scale);
    NewForm();
    QCOMPARE(FForm->ImagemBandeja(), 0);
    StartWithButton();

    QCOMPARE(Lines(),
        QStringList({ "Lease puerta " + scale.DevicePath(), "Servidor ::> Servidor em Listen!",
            "Servidor ::> Servidor Activado!" }));
    QVERIFY(FForm->Iniciado());
    QCOMPARE(Child<QPushButton>(QStringLiteral("btnServidor"))->text(),
        QStringLiteral("Parar Servidor"));
    QCOMPARE(FForm->ImagemBandeja(), 0);
    QCOMPARE(FForm->ImagemBotaoServidor(), 1);
    QVERIFY(!Child<QTabWidget>(QStringLiteral("pcGeral"))->isTabEnabled(1));
    QVERIFY(FMessages.isEmpty());
}

void TestFormServidor::weightQueries_data()
{
    QTest::addColumn<bool>("passaZero");
    QTest::addColumn<QByteArray>("afterClear");
    QTest::newRow("pass-through-zero in use") << true << QByteArray("N1250");
    QTest::newRow("pass-through-zero not in use") << false << QByteArray("S1250");
}

// The weight is taken from a window of six characters, so every cycle waits for a frame and
// a silent moment never resets it to zero while the test looks.
void TestFormServidor::weightQueries()
{
    QFETCH(bool, passaZero);
    QFETCH(QByteArray, afterClear);
    ScalePty scale;
    WriteSerialScale1(scale,
        QStringLiteral("PassaZero=%1\nVisualizarLeituras=1\nTamanhoString_BL1=6\n")
            .arg(passaZero ? 1 : 0));
    NewForm();
    StartWithButton();
    Client client(FPort);
    QCOMPARE(client.Ask("PSB1"), QByteArray("S0"));

    scale.Stream(FrameWeight1250);
    QVERIFY(WaitFor([&] { return client.Ask("PSB1") == "S1250"; }));
    QVERIFY(Lines().contains(QStringLiteral("Bascula1 1250")));

    Child<QCheckBox>(QStringLiteral("chbVisualizarComandosCliente"))->setChecked(true);
    client.Send("PSL1");
    QVERIFY(WaitFor([&] { return Lines().contains(QStringLiteral("Cmd => PSL1")); }));
    QCOMPARE(client.Ask("PSB1", afterClear.size()), afterClear);
}

void TestFormServidor::unmatchedCommandsGetNoReply_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::newRow("lower case") << QByteArray("psb1");
    QTest::newRow("trailing CR LF") << QByteArray("PSB1\r\n");
    QTest::newRow("two commands in one write") << QByteArray("PSB1PSB2");
    QTest::newRow("unknown") << QByteArray("HELLO");
    QTest::newRow("terminal escape sequence") << QByteArray("\x1b[2J\x1b]0;x\a");
}

// The server has handled the command once its "Cmd => " line, with the text as received, is
// there; what the client then receives for CFGB must be CFGB's reply alone.
void TestFormServidor::unmatchedCommandsGetNoReply()
{
    QFETCH(QByteArray, command);
    WriteSettings(QStringLiteral("[GERAL]\nPortaHost=%1\n").arg(FPort));
    NewForm();
    Child<QCheckBox>(QStringLiteral("chbVisualizarComandosCliente"))->setChecked(true);
    StartWithButton();
    Client client(FPort);
    client.Send(command);
    const QString line = QStringLiteral("Cmd => ")
        + QString::fromLatin1(command).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QVERIFY(WaitFor([&] { return Child<QPlainTextEdit>("Status")->toPlainText().contains(line); }));
    // Nothing is thrown away first: a stray reply would come before CFGB's.
    client.Send("CFGB");
    QVERIFY(WaitFor([&] { return client.Socket().bytesAvailable() >= 1; }));
    QCOMPARE(client.Socket().readAll(), QByteArray("1"));
    QCOMPARE(client.Socket().state(), QAbstractSocket::ConnectedState);
}

void TestFormServidor::halfClosedClientGetsEveryReply_data()
{
    QTest::addColumn<QByteArrayList>("commands");
    QTest::addColumn<QByteArray>("replies");
    const QByteArray standard = DefaultReply.toLatin1();
    QTest::newRow("PSB1") << QByteArrayList({ "PSB1" }) << standard;
    QTest::newRow("PSB2") << QByteArrayList({ "PSB2" }) << standard;
    QTest::newRow("CFGB") << QByteArrayList({ "CFGB" }) << QByteArray("2");
    QTest::newRow("CFGB, then PSB1") << QByteArrayList({ "CFGB", "PSB1" }) << "2" + standard;
}

// The client sends its commands, waiting for each reply but the last, shuts down its sending
// side after the last and reads until the server closes. Repeated, because the end of stream
// and the reply race each other.
void TestFormServidor::halfClosedClientGetsEveryReply()
{
    QFETCH(QByteArrayList, commands);
    QFETCH(QByteArray, replies);
    WriteSettings(QStringLiteral("[GERAL]\nPortaHost=%1\nNBalanca=2\n").arg(FPort));
    NewForm();
    StartWithButton();
    for (int attempt = 0; attempt < 20; ++attempt) {
        Client client(FPort);
        QByteArray received;
        QObject::connect(&client.Socket(), &QTcpSocket::readyRead,
            [&] { received += client.Socket().readAll(); });
        for (qsizetype i = 0; i + 1 < commands.size(); ++i) {
            const qsizetype before = received.size();
            client.Send(commands.at(i));
            QVERIFY(WaitFor([&] { return received.size() > before; }));
        }
        client.Send(commands.constLast());
        QCOMPARE(::shutdown(int(client.Socket().socketDescriptor()), SHUT_WR), 0);
        QVERIFY(
            WaitFor([&] { return client.Socket().state() == QAbstractSocket::UnconnectedState; }));
        QCOMPARE(received, replies);
    }
}

// No port test runs for scale 2 without a source, so nothing is shown.
void TestFormServidor::scaleWithoutSourceAndScaleCount()
{
    WriteSettings(
        QStringLiteral("[GERAL]\nPortaHost=%1\nNBalanca=2\nTipoLeituraOrigem_BL2=X\n").arg(FPort));
    NewForm();
    StartWithButton();
    Client client(FPort);
    QCOMPARE(client.Ask("CFGB"), QByteArray("2"));
    const QByteArray reply = client.Ask("PSB2", 50);
    QCOMPARE(reply.size(), 50);
    QCOMPARE(QString::fromLatin1(reply), DefaultReply);
    QCOMPARE(QString::fromLatin1(client.Ask("PSB1", 50)), DefaultReply);
    QVERIFY(FMessages.isEmpty());
    QCOMPARE(Lines(),
        QStringList({ "Servidor ::> Servidor em Listen!", "Servidor ::> Servidor Activado!",
            "Servidor ::> Varnock Conectado => 127.0.0.1" }));
}

void TestFormServidor::stopClosesClientsWithoutDisconnectLines()
{
    ScalePty scale;
    WriteSerialScale1(scale);
    NewForm();
    StartWithButton();
    Client first(FPort), second(FPort);
    QVERIFY(WaitFor([&] { return Lines().count() == 5; }));

    StartWithButton();
    QCOMPARE(Lines().mid(5),
        QStringList(
            { "Suspendiendo puerta " + scale.DevicePath(), "Servidor ::> Servidor Desactivado!" }));
    QVERIFY(WaitFor([&] {
        return first.Socket().state() == QAbstractSocket::UnconnectedState
            && second.Socket().state() == QAbstractSocket::UnconnectedState;
    }));
    QCOMPARE(Child<QPushButton>("btnServidor")->text(), QStringLiteral("Iniciar Servidor"));
    QCOMPARE(FForm->ImagemBandeja(), 1);
    QCOMPARE(FForm->ImagemBotaoServidor(), 0);
    QVERIFY(!FForm->Iniciado());

    Child<QAction>(QStringLiteral("Parar1"))->trigger();
    QCOMPARE(Lines().size(), 7);
    QCOMPARE(FForm->ImagemBandeja(), 1);
}

// A client that resets its connection before the server takes it is logged with its address,
// as seen when the connection was made.
void TestFormServidor::clientResettingAtOnceShowsItsAddress()
{
    WriteSettings(QStringLiteral("[GERAL]\nPortaHost=%1\n").arg(FPort));
    NewForm();
    StartWithButton();
    const int client = ::socket(AF_INET, SOCK_STREAM, 0);
    QVERIFY(client >= 0);
    sockaddr_in server {};
    server.sin_family = AF_INET;
    server.sin_port = htons(FPort);
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    QCOMPARE(::connect(client, reinterpret_cast<sockaddr *>(&server), sizeof server), 0);
    // A zero linger time makes the close a reset, before the server's event loop has run.
    const linger now { 1, 0 };
    QCOMPARE(setsockopt(client, SOL_SOCKET, SO_LINGER, &now, sizeof now), 0);
    ::close(client);
    const auto connected = [&] { return Lines().filter(QStringLiteral("Varnock Conectado")); };
    QVERIFY(WaitFor([&] { return !connected().isEmpty(); }));
    QCOMPARE(connected(), QStringList({ "Servidor ::> Varnock Conectado => 127.0.0.1" }));
}

void TestFormServidor::clientClosingIsNoError()
{
    WriteSettings(QStringLiteral("[GERAL]\nPortaHost=%1\n").arg(FPort));
    NewForm();
    StartWithButton();
    {
        Client client(FPort);
        QCOMPARE(client.Ask("CFGB"), QByteArray("1"));
        client.Socket().disconnectFromHost();
    }
    QVERIFY(WaitFor([&] {
        return Lines().contains(QStringLiteral("Servidor ::> Varnock Desconectado => 127.0.0.1"));
    }));
    QVERIFY(!Lines().contains(QStringLiteral("asynchronous socket error")));
}

void TestFormServidor::failedStart_data()
{
    QTest::addColumn<QString>("portaHost");
    QTest::addColumn<QString>("tempo");
    QTest::addColumn<QString>("error");
    QTest::newRow("PortaHost not an integer") << "9x1"
                                              << "20"
                                              << "'9x1' is not a valid integer value";
    QTest::newRow("PortaHost above the port range") << "$10000"
                                                    << "20"
                                                    << "'$10000' is not a valid port number";
    QTest::newRow("PortaHost negative") << "-1"
                                        << "20"
                                        << "'-1' is not a valid port number";
    QTest::newRow("TempoLeituraCom not an integer") << ""
                                                    << "abc"
                                                    << "'abc' is not a valid integer value";
    QTest::newRow("TempoLeituraCom negative") << ""
                                              << "-5"
                                              << "'-5' is not a valid integer value";
    QTest::newRow("port in use") << ""
                                 << "20"
                                 << "";
}

// A reader that the failed start launched ends and frees its port, so the thread count goes
// back to what it was.
void TestFormServidor::failedStart()
{
    QFETCH(QString, portaHost);
    QFETCH(QString, tempo);
    QFETCH(QString, error);
    QTcpServer occupant;
    if (error.isEmpty())
        QVERIFY(occupant.listen(QHostAddress::AnyIPv4, FPort));
    ScalePty scale;
    WriteSettings(QStringLiteral("[GERAL]\nPortaHost=%1\nTempoLeituraCom=%2\n"
                                 "TipoLeituraOrigem_BL1=S\n")
                      .arg(portaHost.isEmpty() ? QString::number(FPort) : portaHost, tempo)
        + SerialSection("frameConfiguracaoSerialBL1", scale.DevicePath()));
    NewForm();
    const int threads = ThreadCount();
    StartWithButton();

    QCOMPARE(Lines().last(), QStringLiteral("Error de inicialización del Servidor "));
    QCOMPARE(FMessages.size(), 1);
    QVERIFY(FMessages.first().startsWith(QStringLiteral("Error de inicialización del Servidor ")));
    if (error.isEmpty())
        QVERIFY(FMessages.first().size()
            > QStringLiteral("Error de inicialización del Servidor ").size());
    else
        QCOMPARE(
            FMessages.first(), QStringLiteral("Error de inicialización del Servidor ") + error);
    QCOMPARE(FForm->ImagemBandeja(), 1);
    QVERIFY(!FForm->Iniciado());
    QCOMPARE(Child<QPushButton>("btnServidor")->text(), QStringLiteral("Iniciar el Servidor"));
    QVERIFY(WaitFor([&] { return ThreadCount() == threads; }));

    Child<QAction>(QStringLiteral("Parar1"))->trigger();
    QVERIFY(!Lines().last().startsWith(QStringLiteral("Suspendiendo")));
}

void TestFormServidor::secondSerialPortMissing()
{
    const QString missing = FDir->filePath(QStringLiteral("no-such-tty"));
    ScalePty scale;
    WriteSettings(QStringLiteral("[GERAL]\nPortaHost=%1\nTempoLeituraCom=20\nNBalanca=2\n"
                                 "TipoLeituraOrigem_BL1=S\nTipoLeituraOrigem_BL2=S\n")
                      .arg(FPort)
        + SerialSection("frameConfiguracaoSerialBL1", scale.DevicePath())
        + SerialSection("frameConfiguracaoSerialBL2", missing));
    NewForm();
    StartWithButton();
    QCOMPARE(FMessages, QStringList({ "Error al conectar al puerto: " + missing }));
    QCOMPARE(Lines(),
        QStringList({ "Lease puerta " + scale.DevicePath(), "Error al abrir la puerta " + missing,
            AdviceLine, "Servidor ::> Servidor em Listen!", "Servidor ::> Servidor Activado!" }));
    StartWithButton();
    QCOMPARE(Lines().mid(5),
        QStringList(
            { "Suspendiendo puerta " + scale.DevicePath(), "Servidor ::> Servidor Desactivado!" }));
}

void TestFormServidor::secondScaleOnEthernet()
{
    ScaleTcp scale(FrameWeight1250);
    WriteSettings(
        QStringLiteral("[GERAL]\nPortaHost=%1\nTempoLeituraCom=20\nNBalanca=2\n"
                       "TipoLeituraOrigem_BL2=E\n"
                       "[frameConfiguracaoSocketBl2]\nIpOrigem=127.0.0.1\nPortaOrigem=%2\n")
            .arg(FPort)
            .arg(scale.Port()));
    NewForm();
    StartWithButton();
    const QString source = QStringLiteral("127.0.0.1:%1").arg(scale.Port());
    QCOMPARE(Lines(),
        QStringList({ "Lease puerta " + source, "Servidor ::> Servidor em Listen!",
            "Servidor ::> Servidor Activado!" }));
    QVERIFY(FMessages.isEmpty());
    Client client(FPort);
    QVERIFY(WaitFor([&] { return client.Ask("PSB2") == "S1250"; }));

    StartWithButton();
    QVERIFY(Lines().contains("Suspendiendo puerta " + source));
    QVERIFY(WaitFor([&] { return scale.OpenConnections() == 0; }));
}

void TestFormServidor::loadKeepsSettingsOfKindNotInUse_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("messages");
    QTest::newRow("serial in use") << "S" << QStringList();
    QTest::newRow("Ethernet in use")
        << "E" << QStringList({ "Asegúrese de que el IP del bascula está configurado" });
}

// The Ethernet section holds an address with a port that does not convert: only a load that
// builds an Ethernet source may complain about it, and a save keeps both sections.
void TestFormServidor::loadKeepsSettingsOfKindNotInUse()
{
    QFETCH(QString, kind);
    QFETCH(QStringList, messages);
    WriteSettings(QStringLiteral("[GERAL]\nTipoLeituraOrigem_BL1=%1\n"
                                 "[frameConfiguracaoSerialBL1]\nPort=COM3\nBaudRate=19200\n"
                                 "[frameConfiguracaoSocketBl1]\nIpOrigem=10.1.2.3\nPortaOrigem=\n")
                      .arg(kind));
    NewForm();
    QCOMPARE(FMessages, messages);
    Child<QTabWidget>(QStringLiteral("pcGeral"))->setCurrentIndex(1);
    QFile file(QStringLiteral("ConfigSerial.ini"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    QVERIFY2(text.contains(QStringLiteral("IpOrigem=10.1.2.3")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("Port=COM3")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("BaudRate=19200")), qPrintable(text));
}

void TestFormServidor::typeValueOutsideListIsSavedBack_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("serialSource");
    QTest::newRow("item value") << "S" << true;
    QTest::newRow("whole word, first letter counts") << "Serial" << true;
    QTest::newRow("lower case, no source") << "s" << false;
    QTest::newRow("empty") << "" << false;
}

// A type value that none of the combo's items has is kept by the combo and written back by the
// save, so a page switch does not take the source away from a scale.
void TestFormServidor::typeValueOutsideListIsSavedBack()
{
    QFETCH(QString, kind);
    QFETCH(bool, serialSource);
    ScalePty scale;
    WriteSettings(QStringLiteral("[GERAL]\nPortaHost=%1\nTempoLeituraCom=20\n"
                                 "TipoLeituraOrigem_BL1=%2\n")
                      .arg(FPort)
                      .arg(kind)
        + SerialSection("frameConfiguracaoSerialBL1", scale.DevicePath()));
    NewForm();
    auto *pages = Child<QTabWidget>(QStringLiteral("pcGeral"));
    pages->setCurrentIndex(1);
    pages->setCurrentIndex(0);
    QFile file(QStringLiteral("ConfigSerial.ini"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QRegularExpression("\r?\n"));
    QVERIFY(lines.contains(QStringLiteral("TipoLeituraOrigem_BL1=") + kind));

    StartWithButton();
    QCOMPARE(Lines().first().startsWith(QStringLiteral("Lease puerta ")), serialSource);
}

void TestFormServidor::toleranceKeepsItsValue_data()
{
    const QString point = QLocale().decimalPoint();
    QTest::addColumn<QString>("stored");
    QTest::addColumn<double>("value");
    QTest::newRow("whole number") << "3" << 3.0;
    QTest::newRow("half") << "2" + point + "5" << 2.5;
    QTest::newRow("just below a whole number") << "2" + point + "7" << 2.7;
}

// The tolerance is a real setting: the field shows a whole number without decimals, keeps a
// real value as loaded, and the save writes back the same text.
void TestFormServidor::toleranceKeepsItsValue()
{
    QFETCH(QString, stored);
    QFETCH(double, value);
    WriteSettings(QStringLiteral("[GERAL]\nUtilizaTolerancia=%1\n").arg(stored));
    NewForm();
    auto *field = Child<QDoubleSpinBox>(QStringLiteral("edTolerancia"));
    QCOMPARE(field->value(), value);
    QCOMPARE(field->text(), stored);
    Child<QTabWidget>(QStringLiteral("pcGeral"))->setCurrentIndex(1);
    QFile file(QStringLiteral("ConfigSerial.ini"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QRegularExpression("\r?\n"));
    QVERIFY(lines.contains(QStringLiteral("UtilizaTolerancia=") + stored));
}

void TestFormServidor::automaticStartAtCreation_data()
{
    QTest::addColumn<QString>("portaHost");
    QTest::addColumn<bool>("started");
    QTest::newRow("start succeeds") << "" << true;
    QTest::newRow("start fails") << "x" << false;
}

// With Inicializar set the window starts the service and hides, also after a failed start,
// and only then takes the button image and the configuration page from the result.
void TestFormServidor::automaticStartAtCreation()
{
    QFETCH(QString, portaHost);
    QFETCH(bool, started);
    WriteSettings(QStringLiteral("[GERAL]\nInicializar=1\nPortaHost=%1\n")
                      .arg(portaHost.isEmpty() ? QString::number(FPort) : portaHost));
    NewForm();
    QCOMPARE(FForm->Iniciado(), started);
    QVERIFY(!FForm->MostraAoIniciar());
    QCOMPARE(FForm->ImagemBotaoServidor(), started ? 1 : 0);
    QCOMPARE(FForm->ImagemBandeja(), started ? 0 : 1);
    QCOMPARE(Child<QTabWidget>(QStringLiteral("pcGeral"))->isTabEnabled(1), !started);
    QCOMPARE(FMessages.size(), started ? 0 : 1);
    QCOMPARE(Lines().last(),
        started ? QStringLiteral("Servidor ::> Servidor Activado!")
                : QStringLiteral("Error de inicialización del Servidor "));
}

// "Inicializar" while started rebuilds the slots; the reader of the previous build ends at
// once, so only one reader thread is left, and the new reader opens the port.
void TestFormServidor::trayStartWhileStartedEndsRunningReaders()
{
    ScalePty scale;
    WriteSerialScale1(scale, QStringLiteral("TamanhoString_BL1=6\n"));
    NewForm();
    const int threads = ThreadCount();
    StartWithButton();
    QVERIFY(WaitFor([&] { return ThreadCount() == threads + 1; }));

    Child<QAction>(QStringLiteral("Inicializar"))->trigger();
    QCOMPARE(Lines().last(), "Lease puerta " + scale.DevicePath());
    // A joined thread may linger in the kernel for a moment; a reader that was not joined
    // would still be waiting for its 7000 ms cap.
    QVERIFY(WaitFor([&] { return ThreadCount() == threads + 1; }, 2000));
    scale.Stream(FrameWeight1250);
    Client client(FPort);
    QVERIFY(WaitFor([&] { return client.Ask("PSB1") == "S1250"; }));
    QVERIFY(!Child<QPlainTextEdit>("Status")->toPlainText().contains("Error al abrir la puerta"));

    StartWithButton();
    QCOMPARE(Lines().filter(QStringLiteral("Suspendiendo puerta")).size(), 1);
    QVERIFY(WaitFor([&] { return ThreadCount() == threads; }));
}

// "Cerrar" joins the readers before it returns, while a scale is streaming; it writes no line.
void TestFormServidor::cerrarEndsRunningReaders()
{
    ScalePty scale;
    ScaleTcp ethernet(FrameWeight1250);
    WriteSettings(
        QStringLiteral("[GERAL]\nPortaHost=%1\nTempoLeituraCom=20\nNBalanca=2\n"
                       "TipoLeituraOrigem_BL1=S\nTipoLeituraOrigem_BL2=E\n"
                       "[frameConfiguracaoSocketBl2]\nIpOrigem=127.0.0.1\nPortaOrigem=%2\n")
            .arg(FPort)
            .arg(ethernet.Port())
        + SerialSection("frameConfiguracaoSerialBL1", scale.DevicePath()));
    NewForm();
    const int threads = ThreadCount();
    scale.Stream(FrameWeight1250);
    StartWithButton();
    QVERIFY(WaitFor([&] { return ethernet.OpenConnections() == 1; }));
    const int lines = Lines().size();

    Child<QAction>(QStringLiteral("Fechar"))->trigger();
    QVERIFY(WaitFor([&] { return ThreadCount() == threads; }, 200));
    QCOMPARE(Lines().size(), lines);
}

// Without a notification area a close request minimises the window; the service goes on.
void TestFormServidor::closeRequestKeepsProgramRunning()
{
    WriteSettings(QStringLiteral("[GERAL]\nPortaHost=%1\n").arg(FPort));
    NewForm();
    FForm->show();
    StartWithButton();
    QVERIFY(!FForm->close());
    QVERIFY(FForm->isMinimized());
    QVERIFY(FForm->Iniciado());
    Client client(FPort);
    QCOMPARE(client.Ask("CFGB"), QByteArray("1"));
}

// A quit asked for while a start joins the readers of the previous start ("Cerrar", queued
// while the reader waits for this thread) neither hangs the join nor keeps the program from
// ending: the start completes, then the program ends with no reader left.
void TestFormServidor::quitDuringJoinOfStartEndsProgram()
{
    ScalePty scale;
    WriteSerialScale1(scale);
    NewForm();
    const int threads = ThreadCount();
    StartWithButton();
    QVERIFY(WaitFor([&] { return ThreadCount() == threads + 1; }));

    QString lastLineOfStart;
    int result = -1;
    {
        const HangWatchdog watchdog(30000, "a start joining readers hung after a quit request");
        QTimer::singleShot(0, FForm.get(), [&] {
            // Nothing runs on this thread for a moment, so the reader, which calls onto it
            // twice per 20 ms cycle, is inside such a call when the join begins. Whatever the
            // timing, closing its port at its end is one more.
            QThread::msleep(100);
            QMetaObject::invokeMethod(
                Child<QAction>(QStringLiteral("Fechar")), &QAction::trigger, Qt::QueuedConnection);
            Child<QAction>(QStringLiteral("Inicializar"))->trigger();
            lastLineOfStart = Lines().last();
        });
        result = QApplication::exec();
    }
    QCOMPARE(result, 0);
    QCOMPARE(lastLineOfStart, "Lease puerta " + scale.DevicePath());
    QVERIFY(WaitFor([&] { return ThreadCount() == threads; }, 2000));
}

// The desktop asks every program to save its data also when it only saves the session: the
// service goes on reading and answering, and the window still only hides.
void TestFormServidor::sessionCheckpointChangesNothing()
{
    ScalePty scale;
    WriteSerialScale1(scale, QStringLiteral("TamanhoString_BL1=6\n"));
    NewForm();
    FForm->show();
    StartWithButton();
    Client client(FPort);
    scale.Stream(FrameWeight1250);
    QVERIFY(WaitFor([&] { return client.Ask("PSB1") == "S1250"; }));

    auto *session = qApp->findChild<QSessionManager *>();
    QVERIFY(session);
    emit qApp->commitDataRequest(*session);

    scale.Stream(QByteArrayLiteral("002480\r002480\r002480\r002480\r"));
    QVERIFY(WaitFor([&] { return client.Ask("PSB1") == "S2480"; }));
    QVERIFY(FForm->Iniciado());
    QVERIFY(!FForm->close());
}

// The end of the session reaches the program as the application's quit; the window, shown and
// without a notification area to hide to, closes and the event loop ends.
void TestFormServidor::sessionEndEndsProgram()
{
    ScalePty scale;
    WriteSerialScale1(scale);
    // As in the program: otherwise the closed window would post one more quit, which a later
    // test's form would take for the end of the session.
    QApplication::setQuitOnLastWindowClosed(false);
    const auto restore = qScopeGuard([] { QApplication::setQuitOnLastWindowClosed(true); });
    NewForm();
    FForm->show();
    const int threads = ThreadCount();
    StartWithButton();
    QTimer::singleShot(0, FForm.get(), [] {
        QEvent quit(QEvent::Quit);
        QCoreApplication::sendEvent(qApp, &quit);
    });
    QTimer refused;
    refused.setSingleShot(true);
    connect(&refused, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    refused.start(10000);
    QCOMPARE(QApplication::exec(), 0);
    QVERIFY(!FForm->isVisible());

    // As in the program, the window and then the core go after the event loop, and the core
    // takes the reader and the query protocol's thread with it.
    FForm.reset();
    FCore.reset();
    QVERIFY(WaitFor([&] { return ThreadCount() == threads - 1; }, 2000));
}

// A reader that fails puts its slot back to "0" without that showing as a reading.
void TestFormServidor::failureResetIsNotEchoed()
{
    const QString missing = FDir->filePath(QStringLiteral("no-such-tty"));
    WriteSettings(QStringLiteral("[GERAL]\nPortaHost=%1\nTempoLeituraCom=20\n"
                                 "VisualizarLeituras=1\nTipoLeituraOrigem_BL1=S\n")
                      .arg(FPort)
        + SerialSection("frameConfiguracaoSerialBL1", missing));
    NewForm();
    StartWithButton();
    QVERIFY(WaitFor([&] { return Lines().contains("Error al abrir la puerta " + missing); }));
    QVERIFY(!Lines().contains(QStringLiteral("Bascula1 0")));
}

// Lines added while the window is away (in the tray) are in view when it comes back, even if
// the operator had clicked into the log; a log scrolled back by the operator stays put.
void TestFormServidor::statusLogStaysAtItsEndAcrossHideAndShow()
{
    NewForm();
    FForm->show();
    QVERIFY(QTest::qWaitForWindowExposed(FForm.get()));
    auto *log = Child<QPlainTextEdit>(QStringLiteral("Status"));
    QScrollBar *bar = log->verticalScrollBar();
    for (int i = 0; i < 100; ++i)
        FForm->AdicionaLinha(QStringLiteral("line %1").arg(i));
    QVERIFY(bar->maximum() > 0);
    QCOMPARE(bar->value(), bar->maximum());
    // A click into the log puts the text cursor there; the log stays at its end.
    log->setTextCursor(QTextCursor(log->document()->findBlockByNumber(10)));
    bar->setValue(bar->maximum());

    FForm->hide();
    for (int i = 100; i < 200; ++i)
        FForm->AdicionaLinha(QStringLiteral("line %1").arg(i));
    FForm->MostraDaBandeja();
    QVERIFY(QTest::qWaitForWindowExposed(FForm.get()));
    QTRY_COMPARE(bar->value(), bar->maximum());
    QVERIFY(log->cursorForPosition(QPoint(2, log->viewport()->height() - 2))
                .block()
                .text()
                .startsWith(QStringLiteral("line 19")));

    bar->setValue(bar->maximum() / 2);
    const int scrolledBack = bar->value();
    FForm->hide();
    FForm->AdicionaLinha(QStringLiteral("line 200"));
    FForm->MostraDaBandeja();
    QVERIFY(QTest::qWaitForWindowExposed(FForm.get()));
    QCOMPARE(bar->value(), scrolledBack);
}

// With no notification area the log's menu offers "Cerrar", which ends the program as the
// tray's "Cerrar" does: the readers are joined and no line is written.
void TestFormServidor::cerrarInLogMenuWithoutNotificationArea()
{
    QVERIFY(!QSystemTrayIcon::isSystemTrayAvailable());
    ScalePty scale;
    WriteSerialScale1(scale);
    NewForm();
    const int threads = ThreadCount();
    scale.Stream(FrameWeight1250);
    StartWithButton();
    QVERIFY(WaitFor([&] { return ThreadCount() == threads + 1; }));
    const int lines = Lines().size();

    auto *menu = Child<QMenu>(QStringLiteral("PopupMenuForm"));
    QAction *cerrar = Child<QAction>(QStringLiteral("PmFechar"));
    QVERIFY(cerrar);
    QCOMPARE(cerrar->text(), QStringLiteral("Cerrar"));
    QCOMPARE(menu->actions().first(), Child<QAction>(QStringLiteral("PmLimpar")));
    menu->popup(QPoint(0, 0));
    QVERIFY(cerrar->isVisible());
    menu->hide();

    cerrar->trigger();
    QVERIFY(WaitFor([&] { return ThreadCount() == threads; }, 2000));
    QCOMPARE(Lines().size(), lines);
}

void TestFormServidor::generalTextFieldsRefuseLineBreaks_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("key");
    QTest::newRow("server port") << "edPortaHost"
                                 << "PortaHost";
    QTest::newRow("reading interval") << "edTempoLeitura"
                                      << "TempoLeituraCom";
    QTest::newRow("weight pattern") << "txtEpxReg"
                                    << "ExpRegular";
    QTest::newRow("request of scale 2") << "edtPedidoBL2"
                                        << "Pedido_BL2";
}

// A pasted text with a line break never reaches the field, so it cannot split the file.
void TestFormServidor::generalTextFieldsRefuseLineBreaks()
{
    QFETCH(QString, field);
    QFETCH(QString, key);
    NewForm();
    auto *edit = Child<QLineEdit>(field);
    const QString before = edit->text();
    edit->selectAll();
    QGuiApplication::clipboard()->setText(QStringLiteral("1\n[GERAL]\n") + key + "=2");
    edit->paste();
    QCOMPARE(edit->text(), before);
    Child<QTabWidget>(QStringLiteral("pcGeral"))->setCurrentIndex(1);
    QFile file(QStringLiteral("ConfigSerial.ini"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray saved = file.readAll();
    QCOMPARE(saved.count("[GERAL]"), 1);
    QVERIFY(saved.contains("\n" + key.toUtf8() + "=" + before.toUtf8() + "\n"));
}

void TestFormServidor::formatAndRequestLoadedAndSaved_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<int>("item");
    QTest::addColumn<QString>("request");
    QTest::newRow("digit runs polled") << "" << 0 << "P\\r\\n";
    QTest::newRow("toledo") << "toledo" << 1 << "";
    QTest::newRow("nci with own request") << "nci" << 4 << "W\\x0D";
    QTest::newRow("format of a newer version") << "mettler" << 6 << "\\q";
}

// The scale's format and request go from the file to their controls on the scale's page and
// back at the page switch, also a format that no item offers and a request with a bad escape.
void TestFormServidor::formatAndRequestLoadedAndSaved()
{
    QFETCH(QString, format);
    QFETCH(int, item);
    QFETCH(QString, request);
    WriteSettings(QStringLiteral("[GERAL]\nPortaHost=%1\nFormato_BL2=%2\nPedido_BL2=%3\n")
                      .arg(FPort)
                      .arg(format, request));
    NewForm();
    QCOMPARE(Child<QComboBox>(QStringLiteral("cbFormatoBL2"))->currentIndex(), item);
    QCOMPARE(Child<QLineEdit>(QStringLiteral("edtPedidoBL2"))->text(), request);
    QCOMPARE(Child<QComboBox>(QStringLiteral("cbFormatoBL1"))->currentIndex(), 0);
    Child<QComboBox>(QStringLiteral("cbFormatoBL1"))->setCurrentIndex(3);
    Child<QLineEdit>(QStringLiteral("edtPedidoBL1"))->setText(QStringLiteral("\\nW\\r"));
    Child<QTabWidget>(QStringLiteral("pcGeral"))->setCurrentIndex(1);
    QFile file(QStringLiteral("ConfigSerial.ini"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QRegularExpression("\r?\n"));
    QVERIFY(lines.contains(QStringLiteral("Formato_BL1=sma")));
    QVERIFY(lines.contains(QStringLiteral("Pedido_BL1=\\nW\\r")));
    QVERIFY(lines.contains(QStringLiteral("Formato_BL2=") + format));
    QVERIFY(lines.contains(QStringLiteral("Pedido_BL2=") + request));
}

void TestFormServidor::scaleCommandsOptionLoadedAndSaved_data()
{
    QTest::addColumn<QString>("stored");
    QTest::newRow("off by default") << "";
    QTest::newRow("off") << "0";
    QTest::newRow("on") << "1";
}

// ComandosBalanca shows as its box on the settings page, and the box's new state is saved at
// the page switch.
void TestFormServidor::scaleCommandsOptionLoadedAndSaved()
{
    QFETCH(QString, stored);
    WriteSettings(QStringLiteral("[GERAL]\nPortaHost=%1\n%2\n")
                      .arg(FPort)
                      .arg(stored.isEmpty() ? QString() : "ComandosBalanca=" + stored));
    NewForm();
    auto *box = Child<QCheckBox>(QStringLiteral("chbComandosBalanca"));
    QCOMPARE(box->isChecked(), stored == "1");
    box->setChecked(!box->isChecked());
    Child<QTabWidget>(QStringLiteral("pcGeral"))->setCurrentIndex(1);
    QFile file(QStringLiteral("ConfigSerial.ini"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QRegularExpression("\r?\n"));
    QVERIFY2(lines.contains(QStringLiteral("ComandosBalanca=%1").arg(stored == "1" ? 0 : 1)),
        qPrintable(lines.join(" | ")));
}

// A request with a bad escape shows red with the reason as its tooltip while it is typed, and
// leaving the settings page says what is wrong; the text is saved as typed.
void TestFormServidor::badRequestEscapeIsShown()
{
    NewForm();
    auto *pages = Child<QTabWidget>(QStringLiteral("pcGeral"));
    pages->setCurrentIndex(1);
    auto *request = Child<QLineEdit>(QStringLiteral("edtPedidoBL1"));
    request->setText(QStringLiteral("SI\\q"));
    QCOMPARE(request->toolTip(), QStringLiteral("Secuencia \"\\q\" desconocida en la posición 3"));
    QVERIFY(!request->styleSheet().isEmpty());
    pages->setCurrentIndex(0);
    QCOMPARE(FMessages,
        QStringList { QStringLiteral(
            "Pedido de la Bascula 1: Secuencia \"\\q\" desconocida en la posición 3") });
    request->setText(QStringLiteral("SI\\r\\n"));
    QVERIFY(request->styleSheet().isEmpty());
    pages->setCurrentIndex(1);
    pages->setCurrentIndex(0);
    QCOMPARE(FMessages.size(), 1);
}

void TestFormServidor::loadNeverClampsStoredNumbers_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("stored");
    QTest::newRow("tolerance above 999999999") << "UtilizaTolerancia"
                                               << "edTolerancia"
                                               << "5000000000";
    QTest::newRow("tolerance far below zero") << "UtilizaTolerancia"
                                              << "edTolerancia"
                                              << "-1e+20";
    QTest::newRow("length at the smallest integer") << "TamanhoString_BL1"
                                                    << "edTamanhoString_b1"
                                                    << "-2147483648";
    QTest::newRow("length of scale 2 negative") << "TamanhoString_BL2"
                                                << "edTamanhoString_b2"
                                                << "-7";
    QTest::newRow("reconnection time") << "TempoReconexao"
                                       << "edTempoReconexao"
                                       << "90";
    QTest::newRow("reconnection never") << "TempoReconexao"
                                        << "edTempoReconexao"
                                        << "0";
}

// Loading a stored number and saving it again at the next page switch writes the same text.
void TestFormServidor::loadNeverClampsStoredNumbers()
{
    QFETCH(QString, key);
    QFETCH(QString, field);
    QFETCH(QString, stored);
    WriteSettings(QStringLiteral("[GERAL]\n%1=%2\n").arg(key, stored));
    NewForm();
    if (auto *real = Child<QDoubleSpinBox>(field))
        QCOMPARE(real->value(), stored.toDouble());
    else
        QCOMPARE(Child<QSpinBox>(field)->value(), stored.toInt());
    Child<QTabWidget>(QStringLiteral("pcGeral"))->setCurrentIndex(1);
    QFile file(QStringLiteral("ConfigSerial.ini"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QRegularExpression("\r?\n"));
    QVERIFY2(lines.contains(key + "=" + stored), qPrintable(lines.join(" | ")));
}

// At its design size of 127 by 36 the server button holds its image and its longest caption.
void TestFormServidor::serverButtonFitsCaptionAndImage()
{
    NewForm();
    auto *button = Child<QPushButton>(QStringLiteral("btnServidor"));
    QCOMPARE(button->size(), QSize(127, 36));
    for (const char *caption : { "Iniciar el Servidor", "Parar Servidor", "Iniciar Servidor" }) {
        button->setText(QString::fromUtf8(caption));
        const QSize needed = button->sizeHint();
        QVERIFY2(needed.width() <= 127 && needed.height() <= 36,
            qPrintable(
                QStringLiteral("%1: %2x%3").arg(caption).arg(needed.width()).arg(needed.height())));
    }
}

// A program whose folder cannot take its log directory writes its log files under the user's
// state directory, found with the user's kvlog.config, and the status log names the place.
void TestFormServidor::logDirectoryOfTheUserIsNamedInTheLog()
{
    const QByteArray stateHome = qgetenv("XDG_STATE_HOME");
    const QByteArray configHome = qgetenv("XDG_CONFIG_HOME");
    const auto restore = qScopeGuard([&] {
        TKvLogManager::Reset();
        KvSetApplicationDir(QString());
        for (const auto &[name, value] :
            { std::pair { "XDG_STATE_HOME", stateHome }, { "XDG_CONFIG_HOME", configHome } }) {
            if (value.isNull())
                qunsetenv(name);
            else
                qputenv(name, value);
        }
        KvInitializeLogging();
    });
    QFile plainFile(FDir->filePath(QStringLiteral("bin")));
    QVERIFY(plainFile.open(QIODevice::WriteOnly));
    plainFile.close();
    KvSetApplicationDir(plainFile.fileName());
    qputenv("XDG_STATE_HOME", QFile::encodeName(FDir->filePath(QStringLiteral("state"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(FDir->filePath(QStringLiteral("config"))));
    QVERIFY(QDir(FDir->path()).mkpath(QStringLiteral("config/VarnockSerialServer")));
    QFile config(FDir->filePath(QStringLiteral("config/VarnockSerialServer/kvlog.config")));
    QVERIFY(config.open(QIODevice::WriteOnly));
    config.write("STARTUP.handlers=TKvJsonFileHandler\n");
    config.close();
    KvInitializeLogging();

    WriteSettings(QStringLiteral("[GERAL]\nPortaHost=%1\n").arg(FPort));
    NewForm();
    StartWithButton();
    const QString dir = FDir->filePath(QStringLiteral("state/VarnockSerialServer/log"));
    QVERIFY(Lines().contains(QStringLiteral("Archivos de registro en ") + dir));
    QCOMPARE(QDir(dir).entryList({ QStringLiteral("STARTUP*.LOG") }, QDir::Files).size(), 1);
}

// The program takes the window down before the core: from then on the core's status lines go
// to the operator without a window, never to the window that is gone.
void TestFormServidor::coreOutlivesItsWindow()
{
    WriteSettings(QStringLiteral("[GERAL]\nInicializar=1\nPortaHost=%1\n").arg(FPort));
    NewForm();
    QVERIFY(FForm->Iniciado());
    QVERIFY(Lines().contains(QStringLiteral("Servidor ::> Servidor Activado!")));
    QVERIFY(!FCore->NoWindow.Lines.contains(QStringLiteral("Servidor ::> Servidor Activado!")));

    FForm.reset();
    TServicoBalancas &servico = FCore->Core.Servico();
    servico.ParaServidor();
    QVERIFY(!servico.Iniciado());
    QVERIFY(FCore->NoWindow.Lines.contains(QStringLiteral("Servidor ::> Servidor Desactivado!")));
}

// A tolerance written under a decimal-comma locale, as the older program wrote it, reads as the
// same value under a decimal point, without a word; the page switch writes it back in the
// locale's own form instead of 0.
void TestFormServidor::toleranceWrittenUnderAnotherLocale()
{
    QLocale::setDefault(QLocale::c());
    const auto restore = qScopeGuard([] { QLocale::setDefault(QLocale::system()); });
    WriteSettings(QStringLiteral("[GERAL]\nPortaHost=%1\nUtilizaTolerancia=2,5\n").arg(FPort));
    NewForm();
    QCOMPARE(Child<QDoubleSpinBox>(QStringLiteral("edTolerancia"))->value(), 2.5);
    QVERIFY(Lines().isEmpty());
    SwitchPage();
    QVERIFY2(FileLines().contains(QStringLiteral("UtilizaTolerancia=2.5")),
        qPrintable(FileLines().join(" | ")));
}

void TestFormServidor::unreadableRealValueIsNamedAndKept_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("used");
    QTest::addColumn<int>("typed");
    QTest::newRow("tolerance in words") << "UtilizaTolerancia"
                                        << "edTolerancia"
                                        << "dos"
                                        << "0" << 3;
    QTest::newRow("start position with decimals") << "PosicaoInicial_BL1"
                                                  << "edPosInicial_b1"
                                                  << "2.5"
                                                  << "1" << 4;
    QTest::newRow("length in words") << "TamanhoString_BL2"
                                     << "edTamanhoString_b2"
                                     << "seis"
                                     << "0" << 6;
}

// A stored number that does not read is named in the status log with the value used instead;
// page switches leave its text in the file until the operator changes the field, whose value is
// then saved.
void TestFormServidor::unreadableRealValueIsNamedAndKept()
{
    QFETCH(QString, key);
    QFETCH(QString, field);
    QFETCH(QString, stored);
    QFETCH(QString, used);
    QFETCH(int, typed);
    QLocale::setDefault(QLocale::c());
    const auto restore = qScopeGuard([] { QLocale::setDefault(QLocale::system()); });
    WriteSettings(QStringLiteral("[GERAL]\nPortaHost=%1\n%2=%3\n").arg(FPort).arg(key, stored));
    NewForm();
    QCOMPARE(Lines(),
        QStringList { QStringLiteral("No se pudo leer %1=%2 de ConfigSerial.ini como número: se "
                                     "usa %3")
                          .arg(key, stored, used) });
    SwitchPage();
    QVERIFY2(FileLines().contains(key + "=" + stored), qPrintable(FileLines().join(" | ")));

    if (auto *real = Child<QDoubleSpinBox>(field))
        real->setValue(typed);
    else
        Child<QSpinBox>(field)->setValue(typed);
    SwitchPage();
    QVERIFY2(FileLines().contains(key + "=" + QString::number(typed)),
        qPrintable(FileLines().join(" | ")));
}

void TestFormServidor::unsavedSettingsSurviveStartAndEnd_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<bool>("starts");
    QTest::newRow("server button") << "button" << true;
    QTest::newRow("tray start") << "tray" << true;
    QTest::newRow("Cerrar after hiding to the tray") << "cerrar" << false;
    QTest::newRow("end of the session") << "session" << false;
}

// Settings changed on the pages and not yet saved by a page switch are saved before a start
// loads the file into the pages again, and before the program ends.
void TestFormServidor::unsavedSettingsSurviveStartAndEnd()
{
    QFETCH(QString, way);
    QFETCH(bool, starts);
    WriteSettings(
        QStringLiteral("[GERAL]\nPortaHost=%1\nVisualizarLeituras=0\nUtilizaTolerancia=0\n")
            .arg(FPort));
    NewForm();
    auto *echo = Child<QCheckBox>(QStringLiteral("chbVisualizarLeituras"));
    auto *tolerance = Child<QDoubleSpinBox>(QStringLiteral("edTolerancia"));
    echo->setChecked(true);
    tolerance->setValue(7);

    if (way == "button") {
        StartWithButton();
    } else if (way == "tray") {
        Child<QAction>(QStringLiteral("Inicializar"))->trigger();
    } else if (way == "cerrar") {
        FForm->close();
        Child<QAction>(QStringLiteral("Fechar"))->trigger();
    } else {
        // As in the program: a closed window posts no further quit for a later test to take.
        QApplication::setQuitOnLastWindowClosed(false);
        const auto restore = qScopeGuard([] { QApplication::setQuitOnLastWindowClosed(true); });
        QTimer::singleShot(0, FForm.get(), [] {
            QEvent quit(QEvent::Quit);
            QCoreApplication::sendEvent(qApp, &quit);
        });
        QTimer refused;
        refused.setSingleShot(true);
        connect(&refused, &QTimer::timeout, [] { QCoreApplication::exit(1); });
        refused.start(10000);
        QCOMPARE(QApplication::exec(), 0);
    }
    QCOMPARE(FForm->Iniciado(), starts);
    QVERIFY(echo->isChecked());
    QCOMPARE(tolerance->value(), 7.0);
    const QStringList lines = FileLines();
    QVERIFY2(lines.contains(QStringLiteral("VisualizarLeituras=1"))
            && lines.contains(QStringLiteral("UtilizaTolerancia=7")),
        qPrintable(lines.join(" | ")));
    QVERIFY(FMessages.isEmpty());
}

// A start with nothing changed on the pages writes nothing: a file changed by hand meanwhile is
// loaded as it stands.
void TestFormServidor::startKeepsAFileEditedByHand()
{
    WriteSettings(QStringLiteral("[GERAL]\nPortaHost=%1\n").arg(FPort));
    NewForm();
    WriteSettings(QStringLiteral("[GERAL]\nPortaHost=%1\nVisualizarLeituras=1\n").arg(FPort));
    const QStringList byHand = FileLines();
    StartWithButton();
    QVERIFY(FForm->Iniciado());
    QVERIFY(Child<QCheckBox>(QStringLiteral("chbVisualizarLeituras"))->isChecked());
    QCOMPARE(FileLines(), byHand);
}

void TestFormServidor::integerReplyKeptThroughTheWindow_data()
{
    QTest::addColumn<QString>("stored");
    QTest::newRow("missing") << "";
    QTest::newRow("on for scale 2") << "RespostaInteira_BL2=1";
    QTest::newRow("off for scale 1") << "RespostaInteira_BL1=0";
}

// The integer reply is set in the file only: the window's save keeps what the file holds and adds
// nothing to a file without it.
void TestFormServidor::integerReplyKeptThroughTheWindow()
{
    QFETCH(QString, stored);
    WriteSettings(QStringLiteral("[GERAL]\nPortaHost=%1\n%2\n").arg(FPort).arg(stored));
    NewForm();
    SwitchPage();
    const QStringList lines = FileLines().filter(QStringLiteral("RespostaInteira"));
    QCOMPARE(lines, stored.isEmpty() ? QStringList() : QStringList { stored });
}

QTEST_MAIN(TestFormServidor)
#include "tst_formservidor.moc"

void TestFormServidor::sourceKindEnablesFrames_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("serialEnabled");
    QTest::addColumn<bool>("socketEnabled");
    QTest::newRow("serial, no change from the design value") << "S" << true << true;
    QTest::newRow("Ethernet") << "E" << false << true;
    QTest::newRow("empty") << "" << false << false;
}

// The type combo's change handler enables the frame of the chosen kind; loading the design
// value "Serial" is no change, so both frames stay enabled then.
void TestFormServidor::sourceKindEnablesFrames()
{
    QFETCH(QString, kind);
    QFETCH(bool, serialEnabled);
    QFETCH(bool, socketEnabled);
    WriteSettings(QStringLiteral("[GERAL]\nTipoLeituraOrigem_BL1=%1\n"
                                 "[frameConfiguracaoSocketBl1]\nIpOrigem=127.0.0.1\n"
                                 "PortaOrigem=502\n")
                      .arg(kind));
    NewForm();
    const auto serialPort = [this] {
        return Child<QWidget>(QStringLiteral("frameConfiguracaoSerialBL1"))
            ->findChild<QWidget *>(QStringLiteral("cbPort"));
    };
    const auto socketIp = [this] {
        return Child<QWidget>(QStringLiteral("frameConfiguracaoSocketBl1"))
            ->findChild<QWidget *>(QStringLiteral("maskIP"));
    };
    QCOMPARE(serialPort()->isEnabled(), serialEnabled);
    QCOMPARE(socketIp()->isEnabled(), socketEnabled);

    auto *combo = Child<QComboBox>(QStringLiteral("cboTipoLeituraBl1"));
    combo->setCurrentIndex(combo->findData(QStringLiteral("E")));
    combo->setCurrentIndex(combo->findData(QStringLiteral("S")));
    QVERIFY(serialPort()->isEnabled());
    QVERIFY(!socketIp()->isEnabled());
}

void TestFormServidor::scaleCountEnablesSecondScalePage()
{
    WriteSettings(QStringLiteral("[GERAL]\nNBalanca=1\n"));
    NewForm();
    auto *pages = Child<QTabWidget>(QStringLiteral("pcBalancas"));
    const int page2 = pages->indexOf(Child<QWidget>(QStringLiteral("TabBalanca2")));
    QVERIFY(pages->isTabEnabled(page2));

    auto *count = Child<QComboBox>(QStringLiteral("cbBalancas"));
    count->setCurrentIndex(1);
    QVERIFY(pages->isTabEnabled(page2));
    count->setCurrentIndex(0);
    QVERIFY(!pages->isTabEnabled(page2));
}

// "Limpiar" empties the log at once, and the weight echo writes only while its box is ticked.
void TestFormServidor::clearEmptiesLogAndEchoFollowsOption()
{
    ScalePty scale;
    WriteSerialScale1(scale, QStringLiteral("TamanhoString_BL1=6\n"));
    NewForm();
    StartWithButton();
    Client client(FPort);
    scale.Stream(FrameWeight1250);
    QVERIFY(WaitFor([&] { return client.Ask("PSB1") == "S1250"; }));

    FForm->findChild<QAction *>(QStringLiteral("PmLimpar"))->trigger();
    QVERIFY(Lines().isEmpty());
    QVERIFY(!WaitFor([&] { return !Lines().isEmpty(); }, 300));

    Child<QCheckBox>(QStringLiteral("chbVisualizarLeituras"))->setChecked(true);
    QVERIFY(WaitFor([&] { return Lines().contains(QStringLiteral("Bascula1 1250")); }));
}
