// The program as a real process: one instance per desktop, and a clean end on SIGTERM and
// SIGINT while a scale is streaming.
#include "ServerTestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>

namespace
{

const QString Activated = QStringLiteral("Servidor ::> Servidor Activado!");

} // namespace

class TestServerProcess : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void secondInstanceIsRefused();
    void terminationSignalEndsCleanly_data();
    void terminationSignalEndsCleanly();
    void unreadableLogConfigStopsWithMessage();

private:
    // Starts the program copied next to its kvlog.config, in the working directory.
    void Start(QProcess &AProcess);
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

void TestServerProcess::Start(QProcess &AProcess)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), QDir(FDir->path()).filePath("run"));
    AProcess.setProcessEnvironment(environment);
    AProcess.setWorkingDirectory(QDir::currentPath());
    AProcess.setProcessChannelMode(QProcess::SeparateChannels);
    AProcess.start(FProgram, {});
}

bool TestServerProcess::WaitForOutput(QProcess &AProcess, QByteArray &AOutput, const QString &AText)
{
    return WaitFor([&] {
        AOutput += AProcess.readAllStandardOutput();
        return QString::fromLocal8Bit(AOutput).contains(AText);
    });
}

void TestServerProcess::secondInstanceIsRefused()
{
    WriteSettings(QStringLiteral("[GERAL]\nInicializar=1\nPortaHost=%1\n").arg(FPort));
    QProcess first;
    Start(first);
    QByteArray output;
    QVERIFY(WaitForOutput(first, output, Activated));

    QProcess second;
    Start(second);
    QVERIFY(second.waitForFinished(30000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QCOMPARE(QString::fromLocal8Bit(second.readAllStandardOutput()),
        QStringLiteral("Atención el programa ya está abierto!\n"));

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
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
}

// The stabiliser's records go to a JSON log; a clean end closes the JSON list.
void TestServerProcess::terminationSignalEndsCleanly()
{
    QFETCH(int, signal);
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
    Start(server);
    QByteArray output;
    QVERIFY(WaitForOutput(server, output, QStringLiteral("Bascula1 1250")));

    ::kill(pid_t(server.processId()), signal);
    QVERIFY(server.waitForFinished(30000));
    QCOMPARE(server.exitStatus(), QProcess::NormalExit);
    QCOMPARE(server.exitCode(), 0);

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

QTEST_MAIN(TestServerProcess)
#include "tst_server_process.moc"
