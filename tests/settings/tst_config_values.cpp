/*
 * Tests that read and write the ConfigSerial.ini settings file on real files, through
 * LeValoresConfigSerial, GravaValoresConfigSerial, GravaValoresGerais and LeSecaoSerial, along
 * with the request escape reader LeEscapesPedido and its inverse EscreveEscapes. Before each test,
 * init gives a fresh temporary directory and resets the default QLocale to C. A test then writes
 * raw text or saved values to the same file name there. It reads the result back as values or
 * bytes and compares. Data-driven tests pair a `_data` method, whose rows are fetched with QFETCH,
 * with the test of the same name.
 */
#include "ConfigSerialIni.h"
#include "EscapesPedido.h"
#include "TIniFile.h"
#include "TValoresConfigSerial.h"

#include <QFile>
#include <QLocale>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

// ConfigSerial.ini read into and written from plain values, on real files.
class TestConfigValues : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before every test function, so each test starts with an empty directory.
    // The default locale is set to C so that real values are written with a decimal point unless a
    // test changes the locale itself.
    void init();

    void missingFileKeepsCurrentValues();
    void freshSaveWritesSectionsAndKeysInOrder();
    void saveThenLoadGivesSameValues();
    void unconvertedKeyKeepsCurrentValue_data();
    void unconvertedKeyKeepsCurrentValue();
    void serialSectionReadAlone();
    void sourceKindIsFirstCharacter_data();
    void sourceKindIsFirstCharacter();
    void savedSecretLeavesFileToOwner_data();
    void savedSecretLeavesFileToOwner();
    void requestEscapes_data();
    void requestEscapes();
    void bytesShownEscapedReadBack_data();
    void bytesShownEscapedReadBack();
    void toleranceReadUnderAnotherLocale_data();
    void toleranceReadUnderAnotherLocale();
    void unreadableRealValuesAreListed_data();
    void unreadableRealValuesAreListed();
    void unreadableRealValueStaysThroughSave();
    void fileSavedByteForByte_data();
    void fileSavedByteForByte();
    void integerReplyKeyWrittenWhenUsed_data();
    void integerReplyKeyWrittenWhenUsed();
    void laterScaleReadAndSaved_data();
    void laterScaleReadAndSaved();
    void freshSaveOfThreeScales();

private:
    // Each test uses the same file name inside its own directory, so the path is valid even before
    // the file exists.
    QString FilePath() const { return FDir->filePath(QStringLiteral("ConfigSerial.ini")); }
    // Replaces the file's whole content with the text encoded as UTF-8. Tests use it to plant a
    // file before reading, and for the ASCII content used here the bytes on disk equal the text.
    void WriteText(const QString &text) const;
    // Returns an empty array when the file is missing or unreadable. A content check then fails
    // instead of stopping the test.
    QByteArray ReadBytes() const;

    // Owned here and replaced by init, so the previous test's directory is destroyed before the
    // next one starts.
    std::unique_ptr<QTemporaryDir> FDir;
};

void TestConfigValues::init()
{
    FDir = std::make_unique<QTemporaryDir>();
    QVERIFY(FDir->isValid());
    QLocale::setDefault(QLocale::c());
}

void TestConfigValues::WriteText(const QString &text) const
{
    QFile file(FilePath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
}

QByteArray TestConfigValues::ReadBytes() const
{
    QFile file(FilePath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void TestConfigValues::missingFileKeepsCurrentValues()
{
    // Two fields are set away from their defaults, so the comparison shows that the given values
    // come back unchanged, not just defaults.
    TValoresConfigSerial atuais;
    atuais.Balanca(1).TipoLeituraOrigem = QStringLiteral("S");
    atuais.Balanca(2).Serial.Port = QStringLiteral("/dev/ttyUSB0");
    // The file was never written. Reading must return the current values passed in, and the
    // following check shows that reading does not create the file.
    QVERIFY(LeValoresConfigSerial(FilePath(), atuais) == atuais);
    QVERIFY(!QFile::exists(FilePath()));
}

void TestConfigValues::freshSaveWritesSectionsAndKeysInOrder()
{
    // Saving default values to a path with no file builds the whole file from scratch, in a fixed
    // order: serial sections of scales 1 and 2, socket sections of scales 1 and 2, then GERAL,
    // HTTP, MQTT and REGISTRO, with a blank line between sections.
    GravaValoresConfigSerial(FilePath(), TValoresConfigSerial {});
    QFile file(FilePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString serial
        = QStringLiteral("Port=COM1\r\nBaudRate=9600\r\nDataBits=8\r\nStopBits=1\r\n"
                         "Parity=None\r\nFlowControl=None\r\nStartString=\r\n"
                         "StopString=\r\n");
    // The default PortaOrigem is written as five blanks, while IpOrigem is written empty.
    const QString ethernet = QStringLiteral("IpOrigem=\r\nPortaOrigem=     \r\n");
    const QString expected = QStringLiteral("[frameConfiguracaoSerialBL1]\r\n") + serial
        + QStringLiteral("\r\n[frameConfiguracaoSerialBL2]\r\n") + serial
        + QStringLiteral("\r\n[frameConfiguracaoSocketBl1]\r\n") + ethernet
        + QStringLiteral("\r\n[frameConfiguracaoSocketBl2]\r\n") + ethernet
        + QStringLiteral("\r\n[GERAL]\r\nInicializar=0\r\nPortaHost=9191\r\n"
                         "ExpRegular=\\d\\d\\d\\d\\d+\r\nTempoLeituraCom=1000\r\nNBalanca=1\r\n"
                         "VisualizarLeituras=0\r\nUtilizaTolerancia=0\r\nPassaZero=0\r\n"
                         "TipoLeituraOrigem_BL1=\r\nTipoLeituraOrigem_BL2=\r\n"
                         "PosicaoInicial_BL1=1\r\nTamanhoString_BL1=0\r\n"
                         "PosicaoInicial_BL2=1\r\nTamanhoString_BL2=0\r\n"
                         "Formato_BL1=\r\nFormato_BL2=\r\nPedido_BL1=\r\nPedido_BL2=\r\n"
                         "TempoReconexao=5\r\nComandosBalanca=0\r\n"
                         "\r\n[HTTP]\r\nAtivo=1\r\nEndereco=127.0.0.1\r\nPorta=9192\r\nToken=\r\n"
                         "OrigensPermitidas=\r\n"
                         "\r\n[MQTT]\r\nAtivo=0\r\nServidor=\r\nPorta=1883\r\nUsuario=\r\n"
                         "Senha=\r\nClienteId=\r\nTopico=\r\nCAArquivo=\r\nAceitarComandos=0\r\n"
                         "IntervaloPublicacao=200\r\n"
                         "\r\n[REGISTRO]\r\nAtivo=1\r\nArquivo=pesagens.sqlite\r\n"
                         "RajadaRegistros=30\r\nRegistrosPorMinuto=120\r\n");
    // Both sides have CRLF turned into LF, so this compares content and order only. The
    // byte-for-byte test further down checks the line endings.
    QCOMPARE(
        QString::fromUtf8(file.readAll()).replace(QStringLiteral("\r\n"), QStringLiteral("\n")),
        QString(expected).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

// Texts that no list of the window offers are values like any other. (Values are read without
// surrounding blanks, so a port field's padding does not come back.)
void TestConfigValues::saveThenLoadGivesSameValues()
{
    // Every field gets a non-default value, including texts no list offers, such as baud 31250 or
    // flow control "Weird". Equality after the round trip therefore shows that each field is both
    // written and read.
    TValoresConfigSerial v;
    v.Geral.Inicializar = true;
    v.Geral.PortaHost = QStringLiteral("9300");
    v.Geral.ExpRegular = QStringLiteral("\\d{6}");
    v.Geral.TempoLeituraCom = QStringLiteral("0");
    v.Geral.NBalanca = 2;
    v.Geral.VisualizarLeituras = true;
    v.Geral.UtilizaTolerancia = 2.5;
    v.Geral.PassaZero = true;
    v.Balanca(1).TipoLeituraOrigem = QStringLiteral("Serial");
    v.Balanca(2).TipoLeituraOrigem = QStringLiteral("E");
    v.Balanca(1).PosicaoInicial = 3;
    v.Balanca(1).TamanhoString = 6;
    v.Balanca(2).PosicaoInicial = 0;
    v.Balanca(2).TamanhoString = 7;
    v.Balanca(1).Formato = QStringLiteral("toledo");
    v.Balanca(2).Formato = QStringLiteral("sma");
    // Pedido holds escape text, not bytes. The C++ literal stores a backslash and a letter, which
    // are saved and read back as such.
    v.Balanca(1).Pedido = QStringLiteral("P\\r\\n");
    v.Balanca(2).Pedido = QStringLiteral("\\x1BW\\\\");
    v.Geral.TempoReconexao = 0;
    v.Geral.ComandosBalanca = true;
    v.Balanca(2).RespostaInteira = true;
    v.Http = { false, QStringLiteral("0.0.0.0"), 8080, QStringLiteral("secret"),
        QStringLiteral("https://shop.example *") };
    v.Mqtt = { true, QStringLiteral("broker.local"), 8883, QStringLiteral("desk"),
        QStringLiteral("pw"), QStringLiteral("desk-7"), QStringLiteral("site/desk-7"),
        QStringLiteral("/etc/ca.pem"), true };
    v.Registro = { false, QStringLiteral("/var/lib/balancas/pesagens.sqlite"), 5, 600 };
    v.Balanca(1).Serial = { QStringLiteral("/dev/pts/7"), QStringLiteral("31250"),
        QStringLiteral("7"), QStringLiteral("2"), QStringLiteral("none"), QStringLiteral("Weird"),
        QStringLiteral("ST"), QStringLiteral("kg") };
    v.Balanca(2).Serial.Port = QStringLiteral("COM3");
    v.Balanca(1).Ethernet = { QStringLiteral("192.168.0.9"), QStringLiteral("502") };
    v.Balanca(2).Ethernet = { QStringLiteral("10.0.0.1"), QStringLiteral("4001") };

    GravaValoresConfigSerial(FilePath(), v);
    // Reading into default values must rebuild v exactly. A field that was not written, or not
    // read, would keep its default and break the equality.
    QVERIFY(LeValoresConfigSerial(FilePath(), TValoresConfigSerial {}) == v);
}

void TestConfigValues::unconvertedKeyKeepsCurrentValue_data()
{
    // Each row is one GERAL line whose text cannot become its field's value or is out of range.
    // For example, 17 scales is rejected, while the later-scale test reads 16 of 16, and 0 is
    // rejected too. Group separators, "nan", non-integer positions, empty integers and "yes" as a
    // boolean are also refused.
    QTest::addColumn<QString>("line");
    QTest::newRow("scale count 17") << "NBalanca=17";
    QTest::newRow("scale count 0") << "NBalanca=0";
    QTest::newRow("scale count text") << "NBalanca=two";
    QTest::newRow("start position real") << "PosicaoInicial_BL1=2.5";
    QTest::newRow("length empty") << "TamanhoString_BL2=";
    QTest::newRow("tolerance nan") << "UtilizaTolerancia=nan";
    QTest::newRow("tolerance with a group separator") << "UtilizaTolerancia=1.234,5";
    QTest::newRow("boolean text") << "Inicializar=yes";
}

void TestConfigValues::unconvertedKeyKeepsCurrentValue()
{
    QFETCH(QString, line);
    // The file holds only GERAL and the one row's line. Every other key is missing, so the
    // equality also shows that missing keys keep their current values.
    WriteText(QStringLiteral("[GERAL]\r\n") + line + QStringLiteral("\r\n"));
    TValoresConfigSerial atuais;
    // Each field a row targets is seeded with a value other than its default. If a row overwrote
    // it, even with a default, the comparison would fail.
    atuais.Geral.NBalanca = 2;
    atuais.Balanca(1).PosicaoInicial = 4;
    atuais.Balanca(2).TamanhoString = 5;
    atuais.Geral.UtilizaTolerancia = 1.5;
    atuais.Geral.Inicializar = true;
    QVERIFY(LeValoresConfigSerial(FilePath(), atuais) == atuais);
}

void TestConfigValues::serialSectionReadAlone()
{
    // The scale 2 section comes first and scale 1's follows. Only the named section is read, so
    // COM4 of scale 1 must not leak in.
    WriteText(QStringLiteral("[frameConfiguracaoSerialBL2]\r\nPort=COM9\r\nBaudRate=19200\r\n"
                             "[frameConfiguracaoSerialBL1]\r\nPort=COM4\r\n"));
    TValoresSerial atual;
    atual.StartString = QStringLiteral("ST");
    // SecaoSerial(2) gives the section name for scale 2. Keys the section lacks, here StartString,
    // keep the value from `atual`.
    const TValoresSerial lido = LeSecaoSerial(FilePath(), ConfigSerialIni::SecaoSerial(2), atual);
    QCOMPARE(lido.Port, QStringLiteral("COM9"));
    QCOMPARE(lido.BaudRate, QStringLiteral("19200"));
    QCOMPARE(lido.StartString, QStringLiteral("ST"));
}

void TestConfigValues::sourceKindIsFirstCharacter_data()
{
    // TipoOrigem takes the first character of TipoLeituraOrigem with its case unchanged, so
    // "Serial" gives 'S' and "s" gives 's'. Empty text gives a null QChar.
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QChar>("kind");
    QTest::newRow("S") << "S" << QChar(u'S');
    QTest::newRow("Serial") << "Serial" << QChar(u'S');
    QTest::newRow("E") << "E" << QChar(u'E');
    QTest::newRow("lower case") << "s" << QChar(u's');
    QTest::newRow("empty") << "" << QChar();
}

void TestConfigValues::sourceKindIsFirstCharacter()
{
    QFETCH(QString, stored);
    QFETCH(QChar, kind);
    TValoresConfigSerial valores;
    valores.Balanca(2).TipoLeituraOrigem = stored;
    QCOMPARE(TipoOrigem(valores.Balanca(2)), kind);
    // Scale 1 was left at its default empty text, so its kind is the null character.
    QCOMPARE(TipoOrigem(valores.Balanca(1)), QChar());
}

void TestConfigValues::requestEscapes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("error");

    QTest::newRow("empty") << "" << QByteArray() << "";
    QTest::newRow("plain") << "W" << QByteArray("W") << "";
    QTest::newRow("line ends and tab") << "\\nW\\r\\t" << QByteArray("\nW\r\t") << "";
    QTest::newRow("backslash") << "a\\\\b" << QByteArray("a\\b") << "";
    QTest::newRow("hex, both cases") << "\\x1b\\x0D\\xff" << QByteArray("\x1b\r\xff") << "";
    // Built with an explicit length, because a char literal "\0" would stop at the NUL and give an
    // empty array.
    QTest::newRow("hex NUL") << "\\x00" << QByteArray(1, '\0') << "";
    // é is U+00E9 and fits in one byte, so it becomes byte 0xE9. The euro sign, U+20AC, in the
    // last row does not fit and is rejected.
    QTest::newRow("Latin-1 character") << QString(QChar(0xE9)) << QByteArray("\xe9") << "";
    QTest::newRow("unknown escape")
        << "SI\\q" << QByteArray() << "Secuencia \"\\q\" desconocida en la posición 3";
    QTest::newRow("one hex digit")
        << "\\x1" << QByteArray() << "\"\\x\" sin dos dígitos hexadecimales en la posición 1";
    QTest::newRow("hex digit missing before text")
        << "\\xG1" << QByteArray() << "\"\\x\" sin dos dígitos hexadecimales en la posición 1";
    QTest::newRow("backslash at the end")
        << "W\\" << QByteArray() << "Barra invertida sin secuencia en la posición 2";
    QTest::newRow("character beyond one byte")
        << QStringLiteral("W\u20AC") << QByteArray()
        << QStringLiteral("Carácter \"\u20AC\" fuera de un byte en la posición 2");
}

void TestConfigValues::requestEscapes()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);
    const TPedidoLido pedido = LeEscapesPedido(text);
    QCOMPARE(pedido.Erro, error);
    QCOMPARE(pedido.Bytes, bytes);
    // Valido() must agree with an empty error text, so it depends on Erro and not on whether Bytes
    // is empty. The "empty" row is valid with no bytes.
    QCOMPARE(pedido.Valido(), error.isEmpty());
}

// Bytes as a frame view shows them: each control byte, backslash and byte outside printable
// ASCII escaped, so nothing invisible or ambiguous is shown, and the text reads back as the bytes.
void TestConfigValues::bytesShownEscapedReadBack_data()
{
    // EscreveEscapes keeps printable ASCII from space to '~' except the backslash. It writes \n,
    // \r and \t by name, doubles the backslash, and writes every other byte as \x with two
    // upper-case hex digits, for example 0x1B as \x1B and 0x7F as \x7F.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");

    QTest::newRow("empty") << QByteArray() << "";
    QTest::newRow("printable") << QByteArray("ST,GS,+0012.50kg ~") << "ST,GS,+0012.50kg ~";
    QTest::newRow("line ends and tab") << QByteArray("\nW\r\t") << "\\nW\\r\\t";
    QTest::newRow("backslash") << QByteArray("a\\b") << "a\\\\b";
    QTest::newRow("other control bytes") << QByteArray("\x02\x03\x1b", 3) << "\\x02\\x03\\x1B";
    // The explicit length keeps the leading NUL, which a plain literal would end at. The same
    // holds for the six-byte row below with its embedded \x00.
    QTest::newRow("NUL and DEL") << QByteArray("\0\x7f", 2) << "\\x00\\x7F";
    QTest::newRow("bytes above ASCII") << QByteArray("\x80\xe9\xff") << "\\x80\\xE9\\xFF";
    QTest::newRow("a frame with its controls")
        << QByteArray("\x02+12\r\n\t") << "\\x02+12\\r\\n\\t";
    QTest::newRow("backslash and high bytes")
        << QByteArray("a\\b\xb5\x00\xff", 6) << "a\\\\b\\xB5\\x00\\xFF";
}

void TestConfigValues::bytesShownEscapedReadBack()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(EscreveEscapes(bytes), text);
    // Reading the shown text back with the request reader must give the original bytes, so the two
    // functions are inverse over these rows.
    QCOMPARE(LeEscapesPedido(text).Bytes, bytes);
}

// The broker's password or the web face's token makes the file a secret: group and other lose
// their access, the owner keeps his; without either the permissions of a file that exists stay
// as they were, and a file written for the first time is the owner's alone.
void TestConfigValues::savedSecretLeavesFileToOwner_data()
{
    using P = QFileDevice;
    QTest::addColumn<bool>("existing");
    QTest::addColumn<int>("before");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("token");
    QTest::addColumn<int>("after");
    const int owner = P::ReadOwner | P::WriteOwner;
    const int shared = owner | P::ReadGroup | P::ReadOther;
    QTest::newRow("new file with password") << false << 0 << "s3cret"
                                            << "" << owner;
    QTest::newRow("shared file with password") << true << shared << "s3cret"
                                               << "" << owner;
    QTest::newRow("owner's execute bit kept")
        << true << int(shared | P::ExeOwner | P::WriteGroup) << "s3cret"
        << "" << int(owner | P::ExeOwner);
    QTest::newRow("new file with token") << false << 0 << ""
                                         << "t0ken" << owner;
    QTest::newRow("shared file with token") << true << shared << ""
                                            << "t0ken" << owner;
    QTest::newRow("shared file without secrets") << true << shared << ""
                                                 << "" << shared;
    QTest::newRow("new file without secrets") << false << 0 << ""
                                              << "" << owner;
}

void TestConfigValues::savedSecretLeavesFileToOwner()
{
    QFETCH(bool, existing);
    QFETCH(int, before);
    QFETCH(QString, password);
    QFETCH(QString, token);
    QFETCH(int, after);
    // The mask keeps the nine owner, group and other bits. QFile::permissions also reports the
    // current user's bits, which would differ by platform and are dropped here.
    const auto bits = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
        | QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
        | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    if (existing) {
        // An existing file is planted and given the row's permissions before the save, so the
        // result shows what the save does to them.
        WriteText(QStringLiteral("[MQTT]\nSenha=\n"));
        QVERIFY(QFile::setPermissions(FilePath(), QFileDevice::Permissions(before)));
    }
    TValoresConfigSerial valores;
    valores.Mqtt.Senha = password;
    valores.Http.Token = token;
    GravaValoresConfigSerial(FilePath(), valores);
    QCOMPARE(int(QFile::permissions(FilePath()) & bits), after);
    // Restricting the file must not change what it holds: password and token read back as saved.
    const TValoresConfigSerial lidos = LeValoresConfigSerial(FilePath(), TValoresConfigSerial {});
    QCOMPARE(lidos.Mqtt.Senha, password);
    QCOMPARE(lidos.Http.Token, token);
}

void TestConfigValues::toleranceReadUnderAnotherLocale_data()
{
    // de_DE writes a decimal comma and C a decimal point. All four pairings are run, including the
    // pairs where both sides use the same locale.
    QTest::addColumn<QString>("writer");
    QTest::addColumn<QString>("reader");
    QTest::newRow("decimal comma read under a decimal point") << "de_DE"
                                                              << "C";
    QTest::newRow("decimal point read under a decimal comma") << "C"
                                                              << "de_DE";
    QTest::newRow("decimal comma read under a decimal comma") << "de_DE"
                                                              << "de_DE";
    QTest::newRow("decimal point read under a decimal point") << "C"
                                                              << "C";
}

// A tolerance written under one locale (the older program wrote 2,5 under a decimal-comma
// locale) reads as the same value under another, and is written in the reader's own form.
void TestConfigValues::toleranceReadUnderAnotherLocale()
{
    QFETCH(QString, writer);
    QFETCH(QString, reader);
    // The guard puts the C locale back even if a check below ends the test early, so later tests
    // still write decimal points.
    const auto restore = qScopeGuard([] { QLocale::setDefault(QLocale::c()); });
    QLocale::setDefault(QLocale(writer));
    // The value is written directly through TIniFile under the writer's locale. The following
    // check confirms the stored text uses that locale's separator, for example 2,5 under de_DE.
    TIniFile(FilePath())
        .WriteFloat(QStringLiteral("GERAL"), QStringLiteral("UtilizaTolerancia"), 2.5);
    QVERIFY(ReadBytes().contains("UtilizaTolerancia=2" + QLocale(writer).decimalPoint().toUtf8()));

    QLocale::setDefault(QLocale(reader));
    const TValoresConfigSerial lidos = LeValoresConfigSerial(FilePath(), TValoresConfigSerial {});
    // Either separator reads as 2.5, whatever the reader's locale.
    QCOMPARE(lidos.Geral.UtilizaTolerancia, 2.5);
    // A value that reads under either form is not listed as unreadable.
    QVERIFY(ValoresReaisIlegiveis(FilePath()).isEmpty());
    // TextoValorReal formats with the reader's separator, for example "2,5" under de_DE and "2.5"
    // under C.
    QCOMPARE(TextoValorReal(lidos, QStringLiteral("UtilizaTolerancia")),
        "2" + QLocale(reader).decimalPoint() + "5");
}

void TestConfigValues::unreadableRealValuesAreListed_data()
{
    // Only the real-valued keys are checked here: UtilizaTolerancia, PosicaoInicial and
    // TamanhoString. A decimal comma, an empty value or a whole number is not listed, and NBalanca
    // is not listed even when its text is unreadable.
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("listed");
    QTest::newRow("tolerance text") << "UtilizaTolerancia=abc"
                                    << "UtilizaTolerancia=abc";
    QTest::newRow("tolerance with a group separator") << "UtilizaTolerancia=1.234,5"
                                                      << "UtilizaTolerancia=1.234,5";
    QTest::newRow("tolerance not a number") << "UtilizaTolerancia=nan"
                                            << "UtilizaTolerancia=nan";
    QTest::newRow("tolerance decimal comma") << "UtilizaTolerancia=2,5"
                                             << "";
    QTest::newRow("tolerance empty") << "UtilizaTolerancia="
                                     << "";
    QTest::newRow("start position with decimals") << "PosicaoInicial_BL1=2.5"
                                                  << "PosicaoInicial_BL1=2.5";
    QTest::newRow("length in words") << "TamanhoString_BL2=seis"
                                     << "TamanhoString_BL2=seis";
    QTest::newRow("length whole") << "TamanhoString_BL2=6"
                                  << "";
    QTest::newRow("integer key") << "NBalanca=two"
                                 << "";
}

void TestConfigValues::unreadableRealValuesAreListed()
{
    QFETCH(QString, line);
    QFETCH(QString, listed);
    WriteText(QStringLiteral("[GERAL]\r\n") + line + QStringLiteral("\r\n"));
    QStringList lista;
    // Each unreadable entry gives its key and stored text, joined as key=text to match the row.
    for (const TValorIlegivel &ilegivel : ValoresReaisIlegiveis(FilePath()))
        lista << ilegivel.Chave + QLatin1Char('=') + ilegivel.Texto;
    QCOMPARE(lista, listed.isEmpty() ? QStringList() : QStringList { listed });
}

// A real value whose stored text does not read keeps the value before it; the save leaves the
// stored text until the value to save is another one.
void TestConfigValues::unreadableRealValueStaysThroughSave()
{
    // Neither stored text reads. "2,5" is not a whole number, so TamanhoString_BL1 stays at its
    // current value too.
    WriteText(QStringLiteral("[GERAL]\r\nUtilizaTolerancia=abc\r\nTamanhoString_BL1=2,5\r\n"));
    TValoresConfigSerial atuais;
    atuais.Geral.UtilizaTolerancia = 1.5;
    atuais.Balanca(1).TamanhoString = 4;
    const TValoresConfigSerial lidos = LeValoresConfigSerial(FilePath(), atuais);
    QCOMPARE(lidos.Geral.UtilizaTolerancia, 1.5);
    QCOMPARE(lidos.Balanca(1).TamanhoString, 4);
    // The text reflects the value kept, 1.5 in the C locale set by init, not the stored "abc".
    QCOMPARE(TextoValorReal(lidos, QStringLiteral("UtilizaTolerancia")), QStringLiteral("1.5"));

    // GravaValoresGerais gets the values to save and the values as read. With no field changed,
    // both unreadable texts stay in the file as they were.
    GravaValoresGerais(FilePath(), lidos, lidos);
    QVERIFY(ReadBytes().contains("UtilizaTolerancia=abc\r\n"));
    QVERIFY(ReadBytes().contains("TamanhoString_BL1=2,5\r\n"));

    TValoresConfigSerial alterados = lidos;
    alterados.Geral.UtilizaTolerancia = 3;
    // Only the tolerance differs from the read values, so only its line is rewritten, as "3" with
    // no decimals. TamanhoString_BL1=2,5 still stays.
    GravaValoresGerais(FilePath(), alterados, lidos);
    QVERIFY(ReadBytes().contains("UtilizaTolerancia=3\r\n"));
    QVERIFY(ReadBytes().contains("TamanhoString_BL1=2,5\r\n"));
}

void TestConfigValues::fileSavedByteForByte_data()
{
    // The two scales share the same serial and socket lines, so one byte array serves both
    // sections.
    const QByteArray serial = "Port=COM1\r\nBaudRate=9600\r\nDataBits=8\r\nStopBits=1\r\n"
                              "Parity=None\r\nFlowControl=None\r\nStartString=ST\r\n"
                              "StopString=kg\r\n";
    const QByteArray ethernet = "IpOrigem=10.0.0.7\r\nPortaOrigem=4001\r\n";
    const QByteArray sections = "[frameConfiguracaoSerialBL1]\r\n" + serial
        + "\r\n[frameConfiguracaoSerialBL2]\r\n" + serial + "\r\n[frameConfiguracaoSocketBl1]\r\n"
        + ethernet + "\r\n[frameConfiguracaoSocketBl2]\r\n" + ethernet;
    // The GERAL block is a template: %1 is the scale count and %2 the kind for scale 2. Balanca3=S
    // is a key the reader does not handle, and no RespostaInteira key is present.
    const QByteArray geral = "Inicializar=1\r\nPortaHost=9191\r\nExpRegular=\\d\\d\\d\\d\\d+\r\n"
                             "TempoLeituraCom=500\r\nNBalanca=%1\r\nVisualizarLeituras=1\r\n"
                             "UtilizaTolerancia=2.5\r\nPassaZero=1\r\n"
                             "TipoLeituraOrigem_BL1=S\r\nTipoLeituraOrigem_BL2=%2\r\n"
                             "PosicaoInicial_BL1=1\r\nTamanhoString_BL1=6\r\n"
                             "PosicaoInicial_BL2=1\r\nTamanhoString_BL2=0\r\n"
                             "Formato_BL1=\r\nFormato_BL2=toledo\r\nPedido_BL1=\r\n"
                             "Pedido_BL2=\r\nTempoReconexao=5\r\nComandosBalanca=0\r\n"
                             "Balanca3=S\r\n";
    // The trailing [OUTRA] section is also one the reader does not handle. The save must carry it
    // through unchanged.
    const QByteArray faces = "\r\n[HTTP]\r\nAtivo=1\r\nEndereco=127.0.0.1\r\nPorta=9192\r\n"
                             "Token=\r\nOrigensPermitidas=\r\n"
                             "\r\n[MQTT]\r\nAtivo=0\r\nServidor=\r\nPorta=1883\r\nUsuario=\r\n"
                             "Senha=\r\nClienteId=\r\nTopico=\r\nCAArquivo=\r\n"
                             "AceitarComandos=0\r\nIntervaloPublicacao=200\r\n"
                             "\r\n[REGISTRO]\r\nAtivo=1\r\nArquivo=pesagens.sqlite\r\n"
                             "RajadaRegistros=30\r\nRegistrosPorMinuto=120\r\n"
                             "\r\n[OUTRA]\r\nClave=valor\r\n";
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("one scale") << sections + "\r\n[GERAL]\r\n"
            + QString::fromLatin1(geral).arg(1).arg("").toLatin1() + faces;
    QTest::newRow("two scales") << sections + "\r\n[GERAL]\r\n"
            + QString::fromLatin1(geral).arg(2).arg("E").toLatin1() + faces;
}

// A file of this version, with keys and sections it does not know, reads and saves back byte
// for byte: the legacy reply's switch is not added to it while it is off.
void TestConfigValues::fileSavedByteForByte()
{
    QFETCH(QByteArray, bytes);
    WriteText(QString::fromUtf8(bytes));
    const TValoresConfigSerial lidos = LeValoresConfigSerial(FilePath(), TValoresConfigSerial {});
    // Checks that the real value was actually read, so the save below writes from read values and
    // not defaults.
    QCOMPARE(lidos.Geral.UtilizaTolerancia, 2.5);
    GravaValoresConfigSerial(FilePath(), lidos);
    // Exact equality covers key and section order, CRLF endings, blank lines, the keys and
    // sections the reader does not handle, and the absence of an added RespostaInteira key.
    QCOMPARE(ReadBytes(), bytes);
}

void TestConfigValues::integerReplyKeyWrittenWhenUsed_data()
{
    // An empty `stored` means the key is absent from the file. A written key is expected when the
    // switch is on or was already in the file. Missing and left off writes nothing.
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("on");
    QTest::addColumn<QString>("written");
    QTest::newRow("missing, left off") << "" << false << "";
    QTest::newRow("missing, turned on") << "" << true << "RespostaInteira_BL1=1";
    QTest::newRow("on, left on") << "1" << true << "RespostaInteira_BL1=1";
    QTest::newRow("on, turned off") << "1" << false << "RespostaInteira_BL1=0";
    QTest::newRow("off, left off") << "0" << false << "RespostaInteira_BL1=0";
}

// The switch of scale 1's integer reply is read from the file and saved when it is on or the
// file holds it; scale 2's switch, missing and off, is never written.
void TestConfigValues::integerReplyKeyWrittenWhenUsed()
{
    QFETCH(QString, stored);
    QFETCH(bool, on);
    QFETCH(QString, written);
    // NBalanca=2 gives the file a scale 2 whose switch is absent, so the later check shows that an
    // absent, off switch is not added.
    WriteText(QStringLiteral("[GERAL]\r\nNBalanca=2\r\n")
        + (stored.isEmpty() ? QString()
                            : QStringLiteral("RespostaInteira_BL1=%1\r\n").arg(stored)));
    TValoresConfigSerial valores = LeValoresConfigSerial(FilePath(), TValoresConfigSerial {});
    // Only a stored "1" reads as on. An absent key or "0" reads as off.
    QCOMPARE(valores.Balanca(1).RespostaInteira, stored == "1");
    valores.Balanca(1).RespostaInteira = on;
    GravaValoresGerais(FilePath(), valores, valores);
    const QByteArray bytes = ReadBytes();
    // The key appears exactly once when written, so the save replaces the line and never appends a
    // duplicate.
    QCOMPARE(bytes.count("RespostaInteira_BL1"), written.isEmpty() ? 0 : 1);
    if (!written.isEmpty())
        QVERIFY(bytes.contains(written.toUtf8() + "\r\n"));
    QVERIFY(!bytes.contains("RespostaInteira_BL2"));
    // Reading the saved file gives back the switch as set, closing the round trip.
    QCOMPARE(
        LeValoresConfigSerial(FilePath(), TValoresConfigSerial {}).Balanca(1).RespostaInteira, on);
}

void TestConfigValues::laterScaleReadAndSaved_data()
{
    // Up to 16 scales are read. A scale above NBalanca is not read, for example scale 4 with a
    // count of 3.
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("scale");
    QTest::addColumn<bool>("read");
    QTest::newRow("scale 3 of 3") << 3 << 3 << true;
    QTest::newRow("scale 9 of 12") << 12 << 9 << true;
    QTest::newRow("scale 16 of 16") << 16 << 16 << true;
    QTest::newRow("scale 4 of 3") << 3 << 4 << false;
    QTest::newRow("scale 3 of 1") << 1 << 3 << false;
}

// Scale n has the keys and sections of scales 1 and 2 with its number. A scale beyond the count
// is not read, and its keys stay in the file as they are, as unknown keys do.
void TestConfigValues::laterScaleReadAndSaved()
{
    QFETCH(int, count);
    QFETCH(int, scale);
    QFETCH(bool, read);
    // All of a scale's GERAL keys, numbered with the row's scale. The Pedido line is stored as the
    // literal escape text S\r\n.
    const QString escala = QStringLiteral(
        "TipoLeituraOrigem_BL%1=E\r\nPosicaoInicial_BL%1=2\r\nTamanhoString_BL%1=5\r\n"
        "Formato_BL%1=sics\r\nPedido_BL%1=S\\r\\n\r\nRespostaInteira_BL%1=1\r\n")
                               .arg(scale);
    const QString secoes = QStringLiteral("[frameConfiguracaoSerialBL%1]\r\nPort=/dev/ttyUSB%1\r\n"
                                          "BaudRate=2400\r\n\r\n[frameConfiguracaoSocketBl%1]\r\n"
                                          "IpOrigem=10.0.0.%1\r\nPortaOrigem=4001\r\n\r\n")
                               .arg(scale);
    // Scale n's serial and socket sections precede GERAL, with the count given there.
    WriteText(secoes + QStringLiteral("[GERAL]\r\nNBalanca=%1\r\n").arg(count) + escala);

    TValoresConfigSerial lidos = LeValoresConfigSerial(FilePath(), TValoresConfigSerial {});
    QCOMPARE(lidos.Geral.NBalanca, count);
    // When the scale is not read, it must equal a default-constructed scale. Reading therefore
    // leaves everything from the file untouched for it.
    TValoresBalanca esperada;
    if (read) {
        esperada.TipoLeituraOrigem = QStringLiteral("E");
        esperada.PosicaoInicial = 2;
        esperada.TamanhoString = 5;
        esperada.Formato = QStringLiteral("sics");
        esperada.Pedido = QStringLiteral("S\\r\\n");
        esperada.RespostaInteira = true;
        esperada.Serial.Port = QStringLiteral("/dev/ttyUSB%1").arg(scale);
        esperada.Serial.BaudRate = QStringLiteral("2400");
        esperada.Ethernet = { QStringLiteral("10.0.0.%1").arg(scale), QStringLiteral("4001") };
    }
    QVERIFY(lidos.Balanca(scale) == esperada);

    // Both changes are saved only for a scale that is read. For an unread scale, its lines keep
    // sics and 2400.
    lidos.Balanca(scale).Formato = QStringLiteral("toledo");
    lidos.Balanca(scale).Serial.BaudRate = QStringLiteral("9600");
    GravaValoresConfigSerial(FilePath(), lidos);
    const QByteArray bytes = ReadBytes();
    const QByteArray formato = QStringLiteral("Formato_BL%1=").arg(scale).toUtf8();
    // One occurrence either way: a read scale's line is rewritten in place, and an unread one is
    // not written a second time.
    QCOMPARE(bytes.count(formato), 1);
    QCOMPARE(bytes.contains(formato + "toledo\r\n"), read);
    // Scales 1 and 2 are saved with 9600 by default, so any 2400 can only come from this scale's
    // section staying unread.
    QCOMPARE(bytes.count("BaudRate=2400\r\n"), read ? 0 : 1);
    if (read)
        QVERIFY(LeValoresConfigSerial(FilePath(), TValoresConfigSerial {}).Balanca(scale)
            == lidos.Balanca(scale));
}

// A new file with three scales: the sections of every scale, serial then Ethernet, and the keys
// of scale 3 after those of GERAL; scales 1 and 2 as always.
void TestConfigValues::freshSaveOfThreeScales()
{
    TValoresConfigSerial valores;
    valores.Geral.NBalanca = 3;
    valores.Balanca(3).Formato = QStringLiteral("nci");
    GravaValoresConfigSerial(FilePath(), valores);
    const QByteArray bytes = ReadBytes().replace("\r\n", "\n");
    // Sections and keys must appear in this order. The last entry is one contiguous block: scale
    // 3's keys, with defaults such as PosicaoInicial_BL3=1, sit right after ComandosBalanca and
    // just before [HTTP], with no switch between them.
    QByteArrayList ordem { "[frameConfiguracaoSerialBL1]", "[frameConfiguracaoSerialBL2]",
        "[frameConfiguracaoSerialBL3]", "[frameConfiguracaoSocketBl1]",
        "[frameConfiguracaoSocketBl2]", "[frameConfiguracaoSocketBl3]", "[GERAL]",
        "TipoLeituraOrigem_BL1=", "Pedido_BL2=",
        "ComandosBalanca=0\n"
        "TipoLeituraOrigem_BL3=\nPosicaoInicial_BL3=1\nTamanhoString_BL3=0\n"
        "Formato_BL3=nci\nPedido_BL3=\n\n[HTTP]" };
    // Starting below zero lets the first part sit at position 0. A missing part gives indexOf -1,
    // which fails the check, and QVERIFY2 names the part.
    qsizetype anterior = -1;
    for (const QByteArray &parte : ordem) {
        const qsizetype posicao = bytes.indexOf(parte);
        QVERIFY2(posicao > anterior, parte.constData());
        anterior = posicao;
    }
    // No scale's integer reply switch is written while it is off and absent from the file.
    QVERIFY(!bytes.contains("RespostaInteira"));
}

// Builds main on a QCoreApplication, with no GUI. The moc include is needed because the Q_OBJECT
// class is defined in this source file.
QTEST_GUILESS_MAIN(TestConfigValues)
#include "tst_config_values.moc"
