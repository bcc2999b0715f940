// The program as a real process, with its window (offscreen) and without one: one instance
// per desktop, a clean end on SIGTERM and SIGINT while a scale is streaming, and the service
// mode's start.
#include "ScaleTestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <memory>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

namespace
{

const QString Activated = QStringLiteral("Servidor ::> Servidor Activado!");

// The program's arguments of each mode; the window mode starts the service from its settings.
void AddModeRows(const char *ASuffix = "")
{
    QTest::newRow(qPrintable(QStringLiteral("window") + ASuffix)) << QStringList();
    QTest::newRow(qPrintable(QStringLiteral("headless") + ASuffix))
        << QStringList({ QStringLiteral("--headless") });
}

} // namespace

class TestServerProcess : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void secondInstanceIsRefused_data();
    void secondInstanceIsRefused();
    void terminationSignalEndsCleanly_data();
    void terminationSignalEndsCleanly();
    void unreadableLogConfigStopsWithMessage();
    void headlessWithoutSettingsWritesDefaultsAndAnswers();
    void headlessStartFailureExitsWithError();
    void helpAndVersion();
    void serviceManagersRuntimeDirectoryHoldsTheLock();
    void fullWebFaceLeavesQueryProtocolAnswering();

private:
    // Starts the program copied next to its kvlog.config, in the working directory.
    void Start(QProcess &AProcess, const QStringList &AArguments = QStringList());
    bool WaitForOutput(QProcess &AProcess, QByteArray &AOutput, const QString &AText);

    std::unique_ptr<QTemporaryDir> FDir;
    QString FOldDir;
    QString FProgram;
    quint16 FPort = 0;
};

void TestServerProcess::init()
{
    FDir = std::make_unique<QTemporaryDir>();
    const QDir root(FDir->path());
    root.mkpath(QStringLiteral("bin"));
    root.mkpath(QStringLiteral("work"));
    root.mkpath(QStringLiteral("run"));
    QFile::setPermissions(root.filePath(QStringLiteral("run")),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    FProgram = root.filePath(QStringLiteral("bin/VarnockSerialServer"));
    QVERIFY(QFile::copy(QStringLiteral(KV_SERVER_PROGRAM), FProgram));
    FOldDir = QDir::currentPath();
    QDir::setCurrent(root.filePath(QStringLiteral("work")));
    FPort = FreePort();
}

void TestServerProcess::cleanup()
{
    QDir::setCurrent(FOldDir);
    FDir.reset();
}

void TestServerProcess::Start(QProcess &AProcess, const QStringList &AArguments)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), QDir(FDir->path()).filePath("run"));
    AProcess.setProcessEnvironment(environment);
    AProcess.setWorkingDirectory(QDir::currentPath());
    AProcess.setProcessChannelMode(QProcess::SeparateChannels);
    AProcess.start(FProgram, AArguments);
}

bool TestServerProcess::WaitForOutput(QProcess &AProcess, QByteArray &AOutput, const QString &AText)
{
    return WaitFor([&] {
        AOutput += AProcess.readAllStandardOutput();
        return QString::fromLocal8Bit(AOutput).contains(AText);
    });
}

void TestServerProcess::secondInstanceIsRefused_data()
{
    QTest::addColumn<QStringList>("arguments");
    AddModeRows();
}

// A refused second instance ends with a failure status, which a service manager can see.
void TestServerProcess::secondInstanceIsRefused()
{
    QFETCH(QStringList, arguments);
    WriteSettings(QStringLiteral("[GERAL]\nInicializar=1\nPortaHost=%1\n").arg(FPort));
    QProcess first;
    Start(first, arguments);
    QByteArray output;
    QVERIFY(WaitForOutput(first, output, Activated));

    QProcess second;
    Start(second, arguments);
    QVERIFY(second.waitForFinished(30000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 1);
    const QString refused = QString::fromLocal8Bit(second.readAllStandardOutput());
    QVERIFY2(refused.trimmed().endsWith(QStringLiteral("Atención el programa ya está abierto!")),
        qPrintable(refused));

    QCOMPARE(first.state(), QProcess::Running);
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, FPort);
    client.write("CFGB");
    QVERIFY(WaitFor([&] { return client.bytesAvailable() > 0; }));
    QCOMPARE(client.readAll(), QByteArray("1"));

    first.terminate();
    QVERIFY(first.waitForFinished(30000));
    QCOMPARE(first.exitCode(), 0);
}

void TestServerProcess::terminationSignalEndsCleanly_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<QStringList>("arguments");
    for (const auto &[name, signal] : { std::pair("SIGTERM", SIGTERM), std::pair("SIGINT", SIGINT),
             std::pair("SIGHUP", SIGHUP) }) {
        QTest::newRow(qPrintable(QStringLiteral("window ") + name)) << signal << QStringList();
        QTest::newRow(qPrintable(QStringLiteral("headless ") + name))
            << signal << QStringList({ QStringLiteral("--headless") });
    }
}

// The stabiliser's records go to a JSON log; a clean end closes the JSON list. The stop lines
// of a normal stop tell why the program ended.
void TestServerProcess::terminationSignalEndsCleanly()
{
    QFETCH(int, signal);
    QFETCH(QStringList, arguments);
    QFile config(QDir(FDir->path()).filePath(QStringLiteral("bin/kvlog.config")));
    QVERIFY(config.open(QIODevice::WriteOnly));
    config.write("PESOCRU.handlers=TKvJsonFileHandler\nPESOCRU.level=ALL\n"
                 "TKvJsonFileHandler.formatter=TKvJsonTextFormatter\n");
    config.close();
    ScalePty scale;
    scale.Stream(FrameWeight1250);
    WriteSettings(QStringLiteral("[GERAL]\nInicializar=1\nPortaHost=%1\nTempoLeituraCom=10\n"
                                 "VisualizarLeituras=1\nTipoLeituraOrigem_BL1=S\n"
                                 "[frameConfiguracaoSerialBL1]\nPort=%2\n")
                      .arg(FPort)
                      .arg(scale.DevicePath()));
    QProcess server;
    Start(server, arguments);
    QByteArray output;
    QVERIFY(WaitForOutput(server, output, QStringLiteral("Bascula1 1250")));
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, FPort);
    client.write("PSB1");
    QVERIFY(WaitFor([&] { return client.bytesAvailable() >= 5; }));
    QCOMPARE(client.readAll(), QByteArray("S1250"));

    ::kill(pid_t(server.processId()), signal);
    QVERIFY(server.waitForFinished(30000));
    QCOMPARE(server.exitStatus(), QProcess::NormalExit);
    QCOMPARE(server.exitCode(), 0);
    output += server.readAllStandardOutput();
    const QString text = QString::fromLocal8Bit(output);
    QVERIFY2(text.contains(QStringLiteral("Suspendiendo puerta ") + scale.DevicePath()),
        qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("Servidor ::> Servidor Desactivado!")));

    const QStringList logs
        = QDir(QDir(FDir->path()).filePath(QStringLiteral("bin/log"))).entryList({ "*.LOG" });
    QCOMPARE(logs.size(), 1);
    QFile log(QDir(FDir->path()).filePath(QStringLiteral("bin/log/") + logs.first()));
    QVERIFY(log.open(QIODevice::ReadOnly));
    QVERIFY(log.readAll().trimmed().endsWith(']'));
}

// A kvlog.config that cannot be read (here a directory of that name) ends the program at once
// with the read error's message, before any window or setting.
void TestServerProcess::unreadableLogConfigStopsWithMessage()
{
    QVERIFY(QDir(FDir->path()).mkpath(QStringLiteral("bin/kvlog.config")));
    WriteSettings(QStringLiteral("[GERAL]\nInicializar=1\nPortaHost=%1\n").arg(FPort));
    QProcess server;
    Start(server);
    QVERIFY(server.waitForFinished(30000));
    QCOMPARE(server.exitStatus(), QProcess::NormalExit);
    QCOMPARE(server.exitCode(), 1);
    const QString output = QString::fromLocal8Bit(server.readAllStandardOutput());
    QVERIFY2(output.startsWith(QStringLiteral("Unable to read ")), qPrintable(output));
    QVERIFY(!output.contains(Activated));
}

// A newcomer's first run without a settings file: told where the file is expected, the
// defaults written there, and the service listening on the default port.
void TestServerProcess::headlessWithoutSettingsWritesDefaultsAndAnswers()
{
    QProcess server;
    Start(server, { QStringLiteral("--headless") });
    QByteArray output;
    QVERIFY(WaitForOutput(server, output, Activated));
    const QString settings = QDir::current().filePath(QStringLiteral("ConfigSerial.ini"));
    QVERIFY(QString::fromLocal8Bit(output).contains(QStringLiteral("No se encontró ") + settings));
    QFile file(settings);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll().replace("\r\n", "\n");
    QVERIFY(written.startsWith("[frameConfiguracaoSerialBL1]"));
    QVERIFY(written.contains("[GERAL]\nInicializar=0\nPortaHost=9191\n"));

    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, 9191);
    client.write("CFGB");
    QVERIFY(WaitFor([&] { return client.bytesAvailable() > 0; }));
    QCOMPARE(client.readAll(), QByteArray("1"));
    server.terminate();
    QVERIFY(server.waitForFinished(30000));
    QCOMPARE(server.exitCode(), 0);
}

void TestServerProcess::headlessStartFailureExitsWithError()
{
    WriteSettings(QStringLiteral("[GERAL]\nPortaHost=abc\n"));
    QProcess server;
    Start(server, { QStringLiteral("--headless") });
    QVERIFY(server.waitForFinished(30000));
    QCOMPARE(server.exitCode(), 1);
    const QString output = QString::fromLocal8Bit(server.readAllStandardOutput());
    QVERIFY2(output.contains(QStringLiteral(
                 "Error de inicialización del Servidor 'abc' is not a valid integer value")),
        qPrintable(output));
}

void TestServerProcess::helpAndVersion()
{
    QProcess help;
    Start(help, { QStringLiteral("--help") });
    QVERIFY(help.waitForFinished(30000));
    QCOMPARE(help.exitCode(), 0);
    QVERIFY(help.readAllStandardOutput().contains("--headless"));
    QProcess version;
    Start(version, { QStringLiteral("--version") });
    QVERIFY(version.waitForFinished(30000));
    QCOMPARE(version.exitCode(), 0);
    QVERIFY(version.readAllStandardOutput().startsWith("VarnockSerialServer "));
    QProcess unknown;
    Start(unknown, { QStringLiteral("--no-such-option") });
    QVERIFY(unknown.waitForFinished(30000));
    QCOMPARE(unknown.exitCode(), 2);
}

// A service manager makes the runtime directory with mode 0755: only its owner writes there,
// so the instance lock goes there and not to a shared temporary folder.
void TestServerProcess::serviceManagersRuntimeDirectoryHoldsTheLock()
{
    const QString runtime = QDir(FDir->path()).filePath(QStringLiteral("run"));
    QVERIFY(QFile::setPermissions(runtime,
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
            | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
            | QFileDevice::ExeOther));
    WriteSettings(QStringLiteral("[GERAL]\nInicializar=1\nPortaHost=%1\n").arg(FPort));
    QProcess server;
    Start(server, { QStringLiteral("--headless") });
    QByteArray output;
    QVERIFY(WaitForOutput(server, output, Activated));
    QVERIFY2(QFile::exists(QDir(runtime).filePath(QStringLiteral("InstanciaIniciada.lock"))),
        qPrintable(QString::fromLocal8Bit(output + server.readAllStandardError())));
    server.terminate();
    QVERIFY(server.waitForFinished(30000));
    QCOMPARE(server.exitCode(), 0);
}

namespace
{

// CPU time the process has used so far, in clock ticks.
qint64 CpuTicks(qint64 APid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(APid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return fields.value(11).toLongLong() + fields.value(12).toLongLong();
}

} // namespace

// Under a low limit of open files, hundreds of idle connections to the web port fill the web
// face to its share; the query protocol still answers at once and the server stays idle.
void TestServerProcess::fullWebFaceLeavesQueryProtocolAnswering()
{
    quint16 web = FreePort();
    while (web == FPort)
        web = FreePort();
    WriteSettings(QStringLiteral("[GERAL]\nInicializar=1\nPortaHost=%1\n[HTTP]\nPorta=%2\n")
                      .arg(FPort)
                      .arg(web));
    QProcess server;
    server.setChildProcessModifier([] {
        const rlimit limit { 300, 300 };
        ::setrlimit(RLIMIT_NOFILE, &limit);
    });
    Start(server, { QStringLiteral("--headless") });
    QByteArray output;
    QVERIFY(WaitForOutput(server, output, QStringLiteral("Web ::> Servidor HTTP escuchando")));

    std::vector<std::unique_ptr<QTcpSocket>> idle;
    for (int i = 0; i < 400; ++i) {
        idle.push_back(std::make_unique<QTcpSocket>());
        idle.back()->connectToHost(QHostAddress::LocalHost, web);
    }
    // Time for the flood to reach the server and for it to answer what it refuses.
    int refused = 0;
    WaitFor(
        [&] {
            refused = 0;
            for (const auto &socket : idle)
                refused += socket->bytesAvailable() > 0
                    || socket->state() == QAbstractSocket::UnconnectedState;
            return refused >= 300;
        },
        20000);

    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, FPort);
    client.write("CFGB");
    QElapsedTimer answer;
    answer.start();
    QVERIFY2(WaitFor([&] { return client.bytesAvailable() > 0; }, 5000),
        qPrintable(QStringLiteral("no answer; %1 web connections refused").arg(refused)));
    QVERIFY(answer.elapsed() < 1000);
    QCOMPARE(client.readAll(), QByteArray("1"));

    const qint64 before = CpuTicks(server.processId());
    QElapsedTimer span;
    span.start();
    WaitFor([] { return false; }, 2000);
    const double share = double(CpuTicks(server.processId()) - before) / sysconf(_SC_CLK_TCK)
        / (span.elapsed() / 1000.0);
    QVERIFY2(share < 0.2, qPrintable(QStringLiteral("CPU share %1").arg(share)));
    QCOMPARE(server.state(), QProcess::Running);
    server.terminate();
    QVERIFY(server.waitForFinished(30000));
}

QTEST_MAIN(TestServerProcess)
#include "tst_server_process.moc"
