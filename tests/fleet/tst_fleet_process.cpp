// The program as a real process in both modes, publishing to a real mosquitto: the broker's
// last will tells the fleet when the server dies without a clean end.
#include "MqttTestSupport.h"
#include "ScaleTestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>

// Runs the server program as a child process, once per data row, and checks the status messages it
// and the broker leave on a real MQTT broker.
class TestFleetProcess : public QObject
{
    Q_OBJECT

private slots:
    void lastWillAfterKill_data();
    void lastWillAfterKill();
};

// Two rows: "window" starts the program with no arguments, "headless" with --headless; each row
// runs lastWillAfterKill once.
void TestFleetProcess::lastWillAfterKill_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("window") << QStringList();
    QTest::newRow("headless") << QStringList({ QStringLiteral("--headless") });
}

void TestFleetProcess::lastWillAfterKill()
{
    QFETCH(QStringList, arguments);
    QTemporaryDir dir;
    const QDir root(dir.path());
    // The runtime directory gets owner-only permissions (0700) because Qt checks that mode on the
    // directory named by XDG_RUNTIME_DIR.
    root.mkpath(QStringLiteral("run"));
    QFile::setPermissions(root.filePath(QStringLiteral("run")),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    BrokerMqtt broker;
    QVERIFY(broker.Inicia());
    // The subscriber is connected before the server starts, so the server's first "online" on
    // mesa/status is not missed.
    ClienteMqttTeste assinante(broker.Porta());
    QVERIFY(assinante.Assina(QStringLiteral("mesa/status")));

    QFile settings(root.filePath(QStringLiteral("ConfigSerial.ini")));
    QVERIFY(settings.open(QIODevice::WriteOnly));
    // PortaHost gets a free port so runs do not clash; the MQTT section points at the test broker
    // with topic "mesa", so status arrives on "mesa/status".
    settings.write(QStringLiteral("[GERAL]\nInicializar=1\nPortaHost=%1\n"
                                  "[MQTT]\nAtivo=1\nServidor=127.0.0.1\nPorta=%2\nTopico=mesa\n")
                       .arg(FreePort())
                       .arg(broker.Porta())
                       .toUtf8());
    settings.close();

    QProcess server;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the window mode run with no display.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), root.filePath(QStringLiteral("run")));
    server.setProcessEnvironment(environment);
    server.setWorkingDirectory(dir.path());
    server.start(QStringLiteral(KV_SERVER_PROGRAM), arguments);
    QVERIFY(WaitFor([&] {
        const auto ultima = assinante.Ultima(QStringLiteral("mesa/status"));
        return ultima && ultima->Conteudo == "online";
    }));

    ::kill(pid_t(server.processId()), SIGKILL);
    QVERIFY(server.waitForFinished(30000));
    // Ultima is dereferenced unchecked here because "online" was already received, so a last
    // message exists.
    QVERIFY(WaitFor(
        [&] { return assinante.Ultima(QStringLiteral("mesa/status"))->Conteudo == "offline"; }));
    // The will is retained: a dashboard that connects later sees the desk offline.
    ClienteMqttTeste depois(broker.Porta());
    QVERIFY(depois.Assina(QStringLiteral("mesa/status")));
    QVERIFY(WaitFor([&] { return depois.Ultima(QStringLiteral("mesa/status")).has_value(); }));
    QCOMPARE(depois.Ultima(QStringLiteral("mesa/status"))->Conteudo, QByteArray("offline"));
    QVERIFY(depois.Ultima(QStringLiteral("mesa/status"))->Retida);
}

QTEST_GUILESS_MAIN(TestFleetProcess)
#include "tst_fleet_process.moc"
