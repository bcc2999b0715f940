#include "BadFileContents.h"
#include "ConfigSerialIni.h"
#include "TIniFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace ConfigSerialIni;

namespace
{

// Every section of ConfigSerial.ini with its keys.
QList<std::pair<QString, QStringList>> AllSectionsAndKeys()
{
    const QStringList serialKeys { KeyPort, KeyBaudRate, KeyDataBits, KeyStopBits, KeyParity,
        KeyFlowControl, KeyStartString, KeyStopString };
    const QStringList socketKeys { KeyIpOrigem, KeyPortaOrigem };
    return {
        { SectionGeral,
            { KeyInicializar, KeyPortaHost, KeyExpRegular, KeyTempoLeituraCom, KeyNBalanca,
                KeyVisualizarLeituras, KeyUtilizaTolerancia, KeyPassaZero,
                ChaveBalanca(KeyTipoLeituraOrigem_BL, 1), ChaveBalanca(KeyTipoLeituraOrigem_BL, 2),
                ChaveBalanca(KeyPosicaoInicial_BL, 1), ChaveBalanca(KeyTamanhoString_BL, 1),
                ChaveBalanca(KeyPosicaoInicial_BL, 2), ChaveBalanca(KeyTamanhoString_BL, 2) } },
        { SecaoSerial(1), serialKeys },
        { SecaoSerial(2), serialKeys },
        { SecaoEthernet(1), socketKeys },
        { SecaoEthernet(2), socketKeys },
    };
}

// Contents whose meaning the file format leaves open; a reader must only survive them.
QList<TBadIniContent> IniContentsOfOpenMeaning()
{
    return {
        { "lone carriage returns", QByteArray("[GERAL]\rPortaHost=9292\rNBalanca=2\r") },
        { "UTF-16 little-endian with mark",
            Utf16WithBom(QStringLiteral("[GERAL]\r\nPortaHost=9292\r\n"), true) },
        { "UTF-16 big-endian with mark",
            Utf16WithBom(QStringLiteral("[GERAL]\r\nPortaHost=9292\r\n"), false) },
        { "NUL inside a value", QByteArrayLiteral("[GERAL]\nExpRegular=\\d\0\\d\n") },
        { "invalid UTF-8 after a mark", QByteArray("\xEF\xBB\xBF[GERAL]\nPortaHost=\xC3\x28\n") },
        { "many sections of one name", QByteArray("[GERAL]\n").repeated(20000) },
    };
}

} // namespace

// ConfigSerial.ini with broken contents: reads never fail, missing or unusable values give
// the caller's default, and a write still stores its key.
class TestBadSettingsFile : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void everyKeyReadsItsDefault_data();
    void everyKeyReadsItsDefault();
    void valueFoundAmidBadLines_data();
    void valueFoundAmidBadLines();
    void writeThenReadBack_data();
    void writeThenReadBack();

private:
    void WriteFile(const QByteArray &bytes) const;
    QString FilePath() const { return FDir->filePath(QStringLiteral("ConfigSerial.ini")); }

    std::unique_ptr<QTemporaryDir> FDir;
};

void TestBadSettingsFile::init()
{
    FDir = std::make_unique<QTemporaryDir>();
    QVERIFY(FDir->isValid());
}

void TestBadSettingsFile::cleanup()
{
    FDir.reset();
}

void TestBadSettingsFile::WriteFile(const QByteArray &bytes) const
{
    QFile file(FilePath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

void TestBadSettingsFile::everyKeyReadsItsDefault_data()
{
    QTest::addColumn<QByteArray>("bytes");
    for (const TBadIniContent &content : IniContentsWithoutPortaHost())
        QTest::newRow(content.name) << content.bytes;
}

void TestBadSettingsFile::everyKeyReadsItsDefault()
{
    QFETCH(QByteArray, bytes);
    WriteFile(bytes);
    const TIniFile ini(FilePath());
    for (const auto &[section, keys] : AllSectionsAndKeys()) {
        for (const QString &key : keys) {
            QCOMPARE(
                ini.ReadString(section, key, QStringLiteral("default")), QStringLiteral("default"));
            QCOMPARE(ini.ReadInteger(section, key, -7), -7);
            QCOMPARE(ini.ReadBool(section, key, true), true);
            QCOMPARE(ini.ReadFloat(section, key, 2.5), 2.5);
        }
    }
}

void TestBadSettingsFile::valueFoundAmidBadLines_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    const QByteArray section("\n[GERAL]\nPortaHost=9292\n");
    const QString portaHost = KeyPortaHost;
    QTest::newRow("garbage before and after")
        << RandomBytes(64 * 1024, 4) + section + RandomLineBytes(4096, 5) << portaHost << "9292";
    QTest::newRow("huge line before the section")
        << QByteArray(4 * 1024 * 1024, 'x') + section << portaHost << "9292";
    QTest::newRow("huge value is cut to 2047 characters")
        << QByteArray("[GERAL]\nExpRegular=") + QByteArray(1024 * 1024, '5') << KeyExpRegular
        << QString(2047, QLatin1Char('5'));
    QTest::newRow("UTF-8 byte-order mark")
        << QByteArray("\xEF\xBB\xBF[GERAL]\r\nPortaHost=9292\r\n") << portaHost << "9292";
    QTest::newRow("key line without equals, then the key")
        << QByteArray("[GERAL]\nPortaHost\nPortaHost=9292") << portaHost << "9292";
    QTest::newRow("key split by a NUL, then the key")
        << QByteArrayLiteral("[GERAL]\nPorta\0Host=1\nPortaHost=9292\n") << portaHost << "9292";
    QTest::newRow("mixed line breaks")
        << QByteArray("[GERAL]\r\nNBalanca=2\nPortaHost=9292\r\n") << portaHost << "9292";
    QTest::newRow("names in other case, blanks around")
        << QByteArray("  [geral]  \n  portahost  =  9292  \n") << portaHost << "9292";
    QTest::newRow("one-byte code page text") << QByteArray("[GERAL]\nExpRegular=\xE1\xE9\n")
                                             << KeyExpRegular << QStringLiteral("\u00E1\u00E9");
}

void TestBadSettingsFile::valueFoundAmidBadLines()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    WriteFile(bytes);
    QCOMPARE(
        TIniFile(FilePath()).ReadString(SectionGeral, key, QStringLiteral("default")), expected);
}

void TestBadSettingsFile::writeThenReadBack_data()
{
    QTest::addColumn<QByteArray>("bytes");
    for (const TBadIniContent &content : IniContentsWithoutPortaHost())
        QTest::newRow(content.name) << content.bytes;
    for (const TBadIniContent &content : IniContentsOfOpenMeaning())
        QTest::newRow(content.name) << content.bytes;
}

void TestBadSettingsFile::writeThenReadBack()
{
    QFETCH(QByteArray, bytes);
    WriteFile(bytes);
    TIniFile ini(FilePath());
    for (const auto &[section, keys] : AllSectionsAndKeys()) {
        for (const QString &key : keys)
            QVERIFY(ini.ReadString(section, key, QString()).size() <= 2047);
    }
    ini.WriteString(SectionGeral, KeyPortaHost, QStringLiteral("9393"));
    ini.WriteString(SecaoSerial(2), KeyStopString, QStringLiteral("\\r"));
    QCOMPARE(ini.ReadString(SectionGeral, KeyPortaHost, QString()), QStringLiteral("9393"));
    QCOMPARE(ini.ReadString(SecaoSerial(2), KeyStopString, QString()), QStringLiteral("\\r"));
}

QTEST_GUILESS_MAIN(TestBadSettingsFile)
#include "tst_bad_settings_file.moc"
