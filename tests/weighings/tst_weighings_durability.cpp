#include "TBancoPesagens.h"
#include "WebTestSupport.h"

#include <QDir>
#include <QHash>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>

// The real server, killed with SIGKILL at random moments while a client registers weighings
// one after another: every registration that was answered 201 is in the database afterwards,
// with the hash it was answered with, and the chain holds.
class TestWeighingsDurability : public QObject
{
    Q_OBJECT

private slots:
    void answeredRegistrationsSurviveSigkill();
};

void TestWeighingsDurability::answeredRegistrationsSurviveSigkill()
{
    constexpr int Registracoes = 1000;
    QTemporaryDir dir;
    ScaleTcp scale(FrameWeight1250);
    const quint16 portaHost = FreePort();
    quint16 portaWeb = FreePort();
    while (portaWeb == portaHost)
        portaWeb = FreePort();
    QFile settings(dir.filePath(QStringLiteral("ConfigSerial.ini")));
    QVERIFY(settings.open(QIODevice::WriteOnly));
    settings.write(
        QStringLiteral("[GERAL]\nPortaHost=%1\nTempoLeituraCom=50\n"
                       "TipoLeituraOrigem_BL1=E\n"
                       "[frameConfiguracaoSocketBl1]\nIpOrigem=127.0.0.1\nPortaOrigem=%2\n"
                       "[HTTP]\nPorta=%3\n"
                       "[REGISTRO]\nRajadaRegistros=1000000\nRegistrosPorMinuto=100000000\n")
            .arg(portaHost)
            .arg(scale.Port())
            .arg(portaWeb)
            .toUtf8());
    settings.close();

    const quint32 semente = QRandomGenerator::global()->generate();
    qInfo("random seed %u", semente);
    QRandomGenerator acaso(semente);
    QHash<QString, QByteArray> respondidas;
    int mortes = 0;
    while (respondidas.size() < Registracoes) {
        QProcess servidor;
        servidor.setWorkingDirectory(dir.path());
        QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
        ambiente.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
        servidor.setProcessEnvironment(ambiente);
        servidor.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        servidor.start(QStringLiteral(KV_SERVER_PROGRAM), { QStringLiteral("--headless") });
        QVERIFY(servidor.waitForStarted());
        QVERIFY2(
            WaitFor([&] { return Pedido(portaWeb, "GET", "/api/v1/about").Status == 200; }, 30000),
            "the server did not start");
        const qint64 pid = servidor.processId();
        QTimer::singleShot(acaso.bounded(50, 1000), [pid] { ::kill(pid, SIGKILL); });
        for (;;) {
            const RespostaLida r = Pedido(portaWeb, "POST", "/api/v1/scales/1/weighings");
            if (r.Status == 201)
                respondidas.insert(
                    r.Json().value("id").toString(), r.Json().value("hash").toString().toLatin1());
            else if (r.Status != 409)
                break;
        }
        QVERIFY(servidor.state() == QProcess::NotRunning || servidor.waitForFinished(30000));
        QCOMPARE(servidor.exitStatus(), QProcess::CrashExit);
        ++mortes;
    }
    qInfo("%lld registrations answered across %d kills", qint64(respondidas.size()), mortes);

    const QString arquivo = dir.filePath(QStringLiteral("pesagens.sqlite"));
    QProcess verificacao;
    verificacao.start(QStringLiteral(KV_SERVER_PROGRAM), { "--verify-weighings", arquivo });
    QVERIFY(verificacao.waitForFinished(60000));
    const QByteArray saida = verificacao.readAllStandardOutput();
    QVERIFY2(verificacao.exitCode() == 0, saida.constData());

    TBancoPesagens banco(arquivo, TBancoPesagens::TModo::Leitura);
    QVERIFY(banco.Verifica().Registros >= respondidas.size());
    for (auto i = respondidas.cbegin(); i != respondidas.cend(); ++i) {
        const std::optional<TPesagem> p = banco.Busca(i.key());
        QVERIFY2(p, qPrintable(i.key() + QStringLiteral(" was answered but is not stored")));
        QCOMPARE(p->Hash, i.value());
    }
}

QTEST_GUILESS_MAIN(TestWeighingsDurability)
#include "tst_weighings_durability.moc"
