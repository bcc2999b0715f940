#include "BadFileContents.h"
#include "ConfigSerialIni.h"
#include "TIniFile.h"
#include "TframeConfiguracaoSerial.h"
#include "TframeConfiguracaoSocket.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace ConfigSerialIni;

// The settings frames loading broken ConfigSerial.ini files from the working directory: the
// serial frame keeps its current values for what it cannot use and builds its port; the
// Ethernet frame shows no message other than its configuration message.
class TestBadFrameSettings : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void serialFrameKeepsCurrentValues_data();
    void serialFrameKeepsCurrentValues();
    void serialFrameTakesGarbageValues();
    void socketFrameSurvives_data();
    void socketFrameSurvives();

private:
    void WriteSettings(const QByteArray &bytes) const;

    std::unique_ptr<QTemporaryDir> FDir;
    QString FFormerDir;
};

void TestBadFrameSettings::init()
{
    FDir = std::make_unique<QTemporaryDir>();
    QVERIFY(FDir->isValid());
    FFormerDir = QDir::currentPath();
    QVERIFY(QDir::setCurrent(FDir->path()));
}

void TestBadFrameSettings::cleanup()
{
    QDir::setCurrent(FFormerDir);
    FDir.reset();
}

void TestBadFrameSettings::WriteSettings(const QByteArray &bytes) const
{
    QFile file(ConfigSerialFileName());
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

void TestBadFrameSettings::serialFrameKeepsCurrentValues_data()
{
    QTest::addColumn<QByteArray>("bytes");
    for (const TBadIniContent &content : IniContentsWithoutPortaHost())
        QTest::newRow(content.name) << content.bytes;
}

void TestBadFrameSettings::serialFrameKeepsCurrentValues()
{
    QFETCH(QByteArray, bytes);
    WriteSettings(bytes);
    TframeConfiguracaoSerial frame;
    frame.setObjectName(SecaoSerial(1));
    const auto porta = frame.Carregar(SecaoSerial(1));
    QVERIFY(porta);
    QCOMPARE(porta->Port(), QStringLiteral("COM1"));
    QCOMPARE(porta->baudRate(), 9600);
    QCOMPARE(porta->startString(), QString());
    QCOMPARE(porta->stopString(), QString());
}

void TestBadFrameSettings::serialFrameTakesGarbageValues()
{
    QByteArray bytes("[frameConfiguracaoSerialBL1]\n");
    const QStringList keys { KeyPort, KeyBaudRate, KeyDataBits, KeyStopBits, KeyParity,
        KeyFlowControl, KeyStartString, KeyStopString };
    for (qsizetype i = 0; i < keys.size(); ++i)
        bytes += keys.at(i).toLatin1() + '=' + RandomLineBytes(3000, quint32(20 + i)) + '\n';
    WriteSettings(bytes);

    TframeConfiguracaoSerial frame;
    frame.setObjectName(SecaoSerial(1));
    const auto porta = frame.Carregar(SecaoSerial(1));
    QVERIFY(porta);
    // Texts are taken as they stand; lists that hold no such item apply their own defaults.
    const TIniFile ini(ConfigSerialFileName());
    QCOMPARE(porta->Port(), ini.ReadString(SecaoSerial(1), KeyPort, QString()));
    QCOMPARE(porta->startString(), ini.ReadString(SecaoSerial(1), KeyStartString, QString()));
    QCOMPARE(porta->stopString(), ini.ReadString(SecaoSerial(1), KeyStopString, QString()));
    frame.Gravar();
    QCOMPARE(ini.ReadString(SecaoSerial(1), KeyPort, QString()), porta->Port());
}

// portRefused: the port cannot be used, so the load must say so and leave port 0.
void TestBadFrameSettings::socketFrameSurvives_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("portRefused");
    for (const TBadIniContent &content : IniContentsWithoutPortaHost())
        QTest::newRow(content.name) << content.bytes << false;
    QTest::newRow("garbage address and port")
        << QByteArray("[frameConfiguracaoSocketBl1]\nIpOrigem=") + RandomLineBytes(3000, 30)
            + "\nPortaOrigem=" + RandomLineBytes(3000, 31) + "\n"
        << false;
    QTest::newRow("huge port number")
        << QByteArray("[frameConfiguracaoSocketBl1]\nIpOrigem=10.0.0.1\nPortaOrigem=99999999999\n")
        << true;
}

void TestBadFrameSettings::socketFrameSurvives()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, portRefused);
    WriteSettings(bytes);
    TframeConfiguracaoSocket frame;
    frame.setObjectName(SecaoEthernet(1));
    QStringList messages;
    frame.MessageBoxFunction
        = [&messages](const QString &text, const QString &) { messages << text; };
    const auto origem = frame.Carregar(SecaoEthernet(1));
    for (const QString &message : std::as_const(messages))
        QCOMPARE(message, QStringLiteral("Asegúrese de que el IP del bascula está configurado"));
    QVERIFY(origem || !messages.isEmpty());
    if (portRefused) {
        QCOMPARE(messages.size(), 1);
        QVERIFY(origem);
        QCOMPARE(origem->Port(), 0);
    }
}

QTEST_MAIN(TestBadFrameSettings)
#include "tst_bad_frame_settings.moc"
