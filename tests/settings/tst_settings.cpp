/*
 * Checks the INI reader and writer TIniFile against real files in a fresh temporary directory.
 * Each case writes raw bytes with WriteBytes, calls one TIniFile read or write, and compares
 * either the returned value or the file's raw bytes read back with ReadBytes. init makes the
 * directory and sets the default locale to C before each test, and cleanup sets it back and
 * deletes the directory, so locale changes made by the float cases do not reach later ones. The
 * data tables fix the expected rules for lookup, quoting, value length, number parsing, text
 * encodings, in-place rewriting and failure reporting.
 */
#include "ConfigSerialIni.h"
#include "Errors.h"
#include "TIniFile.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

// Reading and writing ConfigSerial.ini-style files with the private-profile rules, on real
// files in a temporary directory.
class TestSettings : public QObject
{
    Q_OBJECT

private slots:
    // QTest calls init before and cleanup after every test function, once per data row for
    // data-driven ones, so every row starts with an empty directory and the C locale.
    void init();
    void cleanup();

    void readString_data();
    void readString();
    void readFromMissingFileGivesDefault();
    void readLongValueIsCut_data();
    void readLongValueIsCut();

    void writeString_data();
    void writeString();
    void writeCreatesFileWithSectionsInOrder();
    void everyReadOpensTheFileAnew();
    void failedWriteRaisesWithFullName_data();
    void failedWriteRaisesWithFullName();

    void readInteger_data();
    void readInteger();
    void readBool_data();
    void readBool();
    void writeIntegerAndBool();
    void readFloat_data();
    void readFloat();
    void writeFloat_data();
    void writeFloat();

    void fileNameFollowsWorkingDirectory();

    void mixedEncodingsReadLineByLine_data();
    void mixedEncodingsReadLineByLine();
    void saveKeepsTheTextOfOtherLines_data();
    void saveKeepsTheTextOfOtherLines();
    void lineBreakInValueStaysOnOneLine_data();
    void lineBreakInValueStaysOnOneLine();
    void saveKeepsOwnerGroupAndMode();

private:
    // Every case that does not need another path reads and writes this one file name inside the
    // current temporary directory.
    QString FilePath() const { return FDir->filePath(QStringLiteral("ConfigSerial.ini")); }
    void WriteBytes(const QByteArray &bytes) const;
    QByteArray ReadBytes() const;

    // Held by pointer so init can create a new directory for each test and cleanup can destroy it,
    // which removes the directory and everything in it.
    std::unique_ptr<QTemporaryDir> FDir;
};

void TestSettings::init()
{
    FDir = std::make_unique<QTemporaryDir>();
    QVERIFY(FDir->isValid());
    // ReadFloat and WriteFloat follow the process-wide default locale, as the float cases show, so
    // each test starts from the point separator.
    QLocale::setDefault(QLocale::c());
}

void TestSettings::cleanup()
{
    QLocale::setDefault(QLocale::c());
    FDir.reset();
}

// WriteOnly truncates any earlier content, so the file holds exactly the given bytes. A failed
// QVERIFY here only leaves this helper; the calling test records the failure and goes on.
void TestSettings::WriteBytes(const QByteArray &bytes) const
{
    QFile file(FilePath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Returns an empty array when the file cannot be opened, so a file that was never created compares
// equal to an empty expected content.
QByteArray TestSettings::ReadBytes() const
{
    QFile file(FilePath());
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

// clang-format off
void TestSettings::readString_data()
{
    // Each row gives raw file bytes, the names to look up and the expected text; "<default>" in
    // the expected column means the key was not found.
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    const QByteArray serial = "[frameConfiguracaoSerialBL1]\nPort=COM3\nStartString=\x02\n";
    QTest::newRow("exact names") << serial << "frameConfiguracaoSerialBL1" << "Port" << "COM3";
    QTest::newRow("section without regard to case")
            << serial << "FRAMECONFIGURACAOSERIALbl1" << "Port" << "COM3";
    QTest::newRow("key without regard to case")
            << serial << "frameConfiguracaoSerialBL1" << "pORT" << "COM3";
    QTest::newRow("blanks around key and value")
            << QByteArray("[S]\n  Port  =   COM4  \t\n") << "S" << "Port" << "COM4";
    QTest::newRow("blanks around section name") << QByteArray(" [ S ] \nPort=1\n") << "s"
                                                << "port" << "1";
    QTest::newRow("blanks only read empty")
            << QByteArray("[S]\nStartString=     \n") << "S" << "StartString" << "";
    // Set against the "<default>" marker, an empty result proves a present key with no text
    // differs from a missing key.
    QTest::newRow("empty value is a value, not missing")
            << QByteArray("[S]\nK=\n") << "S" << "K" << "";
    QTest::newRow("double quotes removed")
            << QByteArray("[S]\nK=\" a b \"\n") << "S" << "K" << " a b ";
    QTest::newRow("single quotes removed") << QByteArray("[S]\nK='x'\n") << "S" << "K" << "x";
    // Only the outermost matching pair is stripped: stored ""x"" loses the first and last quote
    // and returns "x" with its quotes.
    QTest::newRow("only one pair of quotes removed")
            << QByteArray("[S]\nK=\"\"x\"\"\n") << "S" << "K" << "\"x\"";
    QTest::newRow("unpaired quotes kept") << QByteArray("[S]\nK=\"x'\n") << "S" << "K" << "\"x'";
    QTest::newRow("single quote character kept") << QByteArray("[S]\nK=\"\n") << "S" << "K"
                                                 << "\"";
    QTest::newRow("inner quotes kept") << QByteArray("[S]\nK=a\"b\"\n") << "S" << "K" << "a\"b\"";
    QTest::newRow("backslashes as they stand")
            << QByteArray("[GERAL]\nExpRegular=\\d\\d\\d\\d\\d+\n") << "GERAL" << "ExpRegular"
            << "\\d\\d\\d\\d\\d+";
    QTest::newRow("equals signs in the value")
            << QByteArray("[S]\nK=a=b\n") << "S" << "K" << "a=b";
    QTest::newRow("duplicate keys take the first")
            << QByteArray("[S]\nK=first\nk=second\n") << "S" << "K" << "first";
    // K exists only in the second section, spelled [s]; since the lookup stops at the first
    // section matching case-insensitively, the key is reported missing.
    QTest::newRow("duplicate sections take the first")
            << QByteArray("[S]\nA=1\n[s]\nK=second\n") << "S" << "K" << "<default>";
    QTest::newRow("key of another section is missing")
            << QByteArray("[A]\nK=1\n[B]\nX=2\n") << "B" << "K" << "<default>";
    // A key above the first section header belongs to no section, so it is never found under S.
    QTest::newRow("key before any section is missing")
            << QByteArray("K=1\n[S]\n") << "S" << "K" << "<default>";
    QTest::newRow("missing section") << QByteArray("[A]\nK=1\n") << "B" << "K" << "<default>";
    QTest::newRow("comment line is not a key")
            << QByteArray("[S]\n;K=old\nK=new\n") << "S" << "K" << "new";
    QTest::newRow("CR LF line ends")
            << QByteArray("[S]\r\nK=v\r\nL=w\r\n") << "S" << "K" << "v";
    QTest::newRow("UTF-8 byte order mark")
            << QByteArray("\xEF\xBB\xBF[S]\nK=v\n") << "S" << "K" << "v";
    QTest::newRow("UTF-8 text") << QByteArray("[S]\nK=Configuraci\xC3\xB3n\n") << "S" << "K"
                                << "Configuración";
    // The single byte that is not valid UTF-8 is expected to decode to the same text as the
    // two-byte UTF-8 row above.
    QTest::newRow("Latin-1 file of an older installation")
            << QByteArray("[S]\nK=Configuraci\xF3n\n") << "S" << "K" << "Configuración";
    QTest::newRow("last line without line end") << QByteArray("[S]\nK=v") << "S" << "K" << "v";
}
// clang-format on

void TestSettings::readString()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, expected);

    WriteBytes(content);
    // A new TIniFile is built per row, so nothing read earlier can carry over into the result.
    QCOMPARE(TIniFile(FilePath()).ReadString(section, key, QStringLiteral("<default>")), expected);
}

void TestSettings::readFromMissingFileGivesDefault()
{
    const TIniFile ini(FilePath());
    // A default made only of blanks comes back unchanged, with no trimming applied to it.
    QCOMPARE(ini.ReadString("S", "K", "     "), QStringLiteral("     "));
    QCOMPARE(ini.ReadInteger("S", "K", 7), 7);
    QCOMPARE(ini.ReadFloat("S", "K", 2.5), 2.5);
    QCOMPARE(ini.ReadBool("S", "K", true), true);
    // Reading from a missing file must not create it.
    QVERIFY(!QFile::exists(FilePath()));
}

// clang-format off
void TestSettings::readLongValueIsCut_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("expected");

    // Values longer than 2047 characters are cut to 2047 on reading.
    const QString long2047(2047, u'a');
    QTest::newRow("2047 characters kept") << long2047 << long2047;
    QTest::newRow("2048 characters cut") << long2047 + u'b' << long2047;
    QTest::newRow("3000 characters cut") << QString(3000, u'c') << QString(2047, u'c');
    // Quotes are stripped before the limit applies: 2047 characters plus two quotes is 2049
    // stored, 2047 after stripping, so nothing is cut.
    QTest::newRow("quotes removed before cutting")
            << u'"' + long2047 + u'"' << long2047;
}
// clang-format on

void TestSettings::readLongValueIsCut()
{
    QFETCH(QString, stored);
    QFETCH(QString, expected);

    // The value is stored as UTF-8 after "K=" under a single section S.
    WriteBytes("[S]\nK=" + stored.toUtf8() + "\n");
    QCOMPARE(TIniFile(FilePath()).ReadString("S", "K", QString()), expected);
}

// clang-format off
void TestSettings::writeString_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    // The whole file's bytes after the write, compared byte for byte, so any change to other lines
    // fails the row.
    QTest::addColumn<QByteArray>("after");

    QTest::newRow("creates a missing file") << QByteArray() << "S" << "K" << "v"
                                            << QByteArray("[S]\nK=v\n");
    QTest::newRow("replaces in place, other lines untouched")
            << QByteArray("; made by hand\n[S]\nA = 1\nK=old\n  ; note\nB=2\n\n[T]\nK=t\n")
            << "S" << "K" << "new"
            << QByteArray("; made by hand\n[S]\nA = 1\nK=new\n  ; note\nB=2\n\n[T]\nK=t\n");
    // The key's own spelling and the text before '=' are kept; only the part after '=' is
    // replaced, which drops the blank that followed it.
    QTest::newRow("replaces without regard to case, keeps spelling")
            << QByteArray("[GERAL]\n  porTAHost = 1\n") << "geral" << "PortaHost" << "9191"
            << QByteArray("[GERAL]\n  porTAHost =9191\n");
    QTest::newRow("replaces only the first of duplicate keys")
            << QByteArray("[S]\nK=1\nK=2\n") << "S" << "K" << "3"
            << QByteArray("[S]\nK=3\nK=2\n");
    // The new key goes right after the section's last key, ahead of the blank line that separates
    // it from the next section.
    QTest::newRow("appends key at the end of its section")
            << QByteArray("[S]\nA=1\n\n[T]\nB=2\n") << "S" << "K" << "v"
            << QByteArray("[S]\nA=1\nK=v\n\n[T]\nB=2\n");
    QTest::newRow("appends key to the last section")
            << QByteArray("[S]\nA=1\n[T]\nB=2\n") << "T" << "K" << "v"
            << QByteArray("[S]\nA=1\n[T]\nB=2\nK=v\n");
    QTest::newRow("appends key to an empty section")
            << QByteArray("[S]\n[T]\n") << "S" << "K" << "v"
            << QByteArray("[S]\nK=v\n[T]\n");
    // A missing section is appended after a blank line, matching the layout that new files get.
    QTest::newRow("appends missing section at the end")
            << QByteArray("[S]\nA=1\n") << "T" << "K" << "v"
            << QByteArray("[S]\nA=1\n\n[T]\nK=v\n");
    // The last line gets its missing line end before the new key is added.
    QTest::newRow("last line without line end")
            << QByteArray("[S]\nA=1") << "S" << "K" << "v"
            << QByteArray("[S]\nA=1\nK=v\n");
    // The file's CR LF line ends are used for the added line as well.
    QTest::newRow("keeps CR LF line ends")
            << QByteArray("[S]\r\nA=1\r\n") << "S" << "K" << "v"
            << QByteArray("[S]\r\nA=1\r\nK=v\r\n");
    QTest::newRow("keeps the byte order mark")
            << QByteArray("\xEF\xBB\xBF[S]\nK=1\n") << "S" << "K" << "2"
            << QByteArray("\xEF\xBB\xBF[S]\nK=2\n");
    QTest::newRow("writes blanks as they stand")
            << QByteArray() << "S" << "PortaOrigem" << "     "
            << QByteArray("[S]\nPortaOrigem=     \n");
    QTest::newRow("writes UTF-8")
            << QByteArray() << "S" << "K" << "Configuración"
            << QByteArray("[S]\nK=Configuraci\xC3\xB3n\n");
    // The whole file is saved as UTF-8, so the untouched Latin-1 line is re-encoded rather than
    // copied as raw bytes.
    QTest::newRow("Latin-1 file is rewritten as UTF-8 with its text intact")
            << QByteArray("[S]\nA=Puerta \xE9\nK=1\n") << "S" << "K" << "2"
            << QByteArray("[S]\nA=Puerta \xC3\xA9\nK=2\n");
}
// clang-format on

void TestSettings::writeString()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QByteArray, after);

    // An empty before means no file at all, so the creation row starts with the file absent.
    if (!before.isEmpty())
        WriteBytes(before);
    // A temporary TIniFile is enough, because each write has already been saved to disk when
    // ReadBytes runs.
    TIniFile(FilePath()).WriteString(section, key, value);
    QCOMPARE(ReadBytes(), after);
}

// Sections are written in the order they are first used, each after a blank line. The expected
// bytes also fix the names the ConfigSerialIni helpers build for index 1, with false written as 0
// and the float 1 as 1.
void TestSettings::writeCreatesFileWithSectionsInOrder()
{
    TIniFile ini(FilePath());
    ini.WriteString(ConfigSerialIni::SecaoSerial(1), ConfigSerialIni::KeyPort, "COM1");
    ini.WriteString(ConfigSerialIni::SecaoSerial(1), ConfigSerialIni::KeyBaudRate, "9600");
    ini.WriteString(ConfigSerialIni::SecaoEthernet(1), ConfigSerialIni::KeyIpOrigem, "");
    ini.WriteBool(ConfigSerialIni::SectionGeral, ConfigSerialIni::KeyInicializar, false);
    ini.WriteFloat(ConfigSerialIni::SectionGeral,
        ConfigSerialIni::ChaveBalanca(ConfigSerialIni::KeyPosicaoInicial_BL, 1), 1);

    QCOMPARE(ReadBytes(),
        QByteArray("[frameConfiguracaoSerialBL1]\nPort=COM1\nBaudRate=9600\n\n"
                   "[frameConfiguracaoSocketBl1]\nIpOrigem=\n\n"
                   "[GERAL]\nInicializar=0\nPosicaoInicial_BL1=1\n"));
}

// The object keeps no copy of the file: a hand edit between reads is seen, and once the file is
// removed the default comes back.
void TestSettings::everyReadOpensTheFileAnew()
{
    TIniFile ini(FilePath());
    ini.WriteString("S", "K", "one");
    QCOMPARE(ini.ReadString("S", "K", QString()), QStringLiteral("one"));
    WriteBytes("[S]\nK=edited by hand\n");
    QCOMPARE(ini.ReadString("S", "K", QString()), QStringLiteral("edited by hand"));
    QFile::remove(FilePath());
    QCOMPARE(ini.ReadString("S", "K", "gone"), QStringLiteral("gone"));
}

// clang-format off
void TestSettings::failedWriteRaisesWithFullName_data()
{
    // Four ways a save can fail; the first two have an existing file that must be left unchanged.
    QTest::addColumn<QString>("kind");
    QTest::newRow("read-only file") << "read-only file";
    QTest::newRow("file that cannot be read is left whole") << "unreadable file";
    QTest::newRow("directory that does not exist") << "missing directory";
    QTest::newRow("a directory in the file's place") << "directory";
}
// clang-format on

void TestSettings::failedWriteRaisesWithFullName()
{
    QFETCH(QString, kind);

    QString path = FilePath();
    const QByteArray original("[S]\nK=1\n");
    // True for the cases where the file exists before the write and must survive it with its bytes
    // unchanged.
    const bool keepsFile = kind == "read-only file" || kind == "unreadable file";
    if (keepsFile) {
#ifdef Q_OS_UNIX
        // Permission bits do not stop the superuser, so these two cases could not fail and are
        // skipped.
        if (geteuid() == 0)
            QSKIP("the superuser reads and writes files whatever their permissions");
#endif
        WriteBytes(original);
        // The read-only case gives the owner read access only; the unreadable case gives write
        // access only, and the save must still fail and leave the content whole.
        const auto permission = kind == "read-only file" ? QFile::ReadOwner | QFile::ReadUser
                                                         : QFile::WriteOwner | QFile::WriteUser;
        QVERIFY(QFile::setPermissions(path, permission));
    } else if (kind == "missing directory") {
        // The parent directory does not exist, so the file cannot be created at all.
        path = FDir->filePath("absent/ConfigSerial.ini");
    } else {
        // A directory takes the file's name, so it can be neither opened nor replaced as a file.
        QVERIFY(QDir(FDir->path()).mkdir("ConfigSerial.ini"));
    }

    TIniFile ini(path);
    try {
        ini.WriteString("S", "K", "2");
        QFAIL("the write did not fail");
    } catch (const EInOutError &e) {
        // The message must carry the full path with the platform's native separators, not only the
        // file name.
        QCOMPARE(e.Message(), "Unable to write to " + QDir::toNativeSeparators(path));
    }
    if (keepsFile) {
        // Owner read and write are given back so ReadBytes can open the file to check its content.
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
        QCOMPARE(ReadBytes(), original);
    }
    // Counts the plain and hidden files left in the directory: 1 when the original file was kept,
    // otherwise 0, so a failed save leaves no leftover working file behind.
    QCOMPARE(QDir(FDir->path()).entryList(QDir::Files | QDir::Hidden).size(), keepsFile ? 1 : 0);
}

// clang-format off
void TestSettings::readInteger_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("expected");

    // -999 is the default passed to ReadInteger, so expecting it means the text was rejected.
    const int def = -999;
    QTest::newRow("decimal") << "12" << 12;
    QTest::newRow("zero") << "0" << 0;
    QTest::newRow("plus sign") << "+7" << 7;
    QTest::newRow("minus sign") << "-7" << -7;
    QTest::newRow("leading blanks inside quotes") << "'   42'" << 42;
    QTest::newRow("leading zeros") << "007" << 7;
    // Hexadecimal takes a $, x, X, 0x or 0X prefix, and a sign may come before it, as in -$10
    // giving -16.
    QTest::newRow("dollar hexadecimal") << "$1F" << 31;
    QTest::newRow("x hexadecimal") << "x1f" << 31;
    QTest::newRow("X hexadecimal") << "XfF" << 255;
    QTest::newRow("0x hexadecimal") << "0x10" << 16;
    QTest::newRow("0X hexadecimal") << "0X10" << 16;
    QTest::newRow("negative hexadecimal") << "-$10" << -16;
    // The accepted range is exactly 32-bit int: 2147483648 and $100000000 fall outside and give
    // the default.
    QTest::newRow("largest") << "2147483647" << 2147483647;
    QTest::newRow("smallest") << "-2147483648" << int(-2147483648LL);
    QTest::newRow("too large") << "2147483648" << def;
    QTest::newRow("hexadecimal too large") << "$100000000" << def;
    QTest::newRow("text after digits") << "12a" << def;
    // Blanks are allowed before the digits inside quotes but not after them.
    QTest::newRow("blank after digits inside quotes") << "'12 '" << def;
    QTest::newRow("blank between digits") << "1 2" << def;
    QTest::newRow("decimal separator") << "2.5" << def;
    // Letter digits are only accepted after a hexadecimal prefix.
    QTest::newRow("hexadecimal digit without prefix") << "1F" << def;
    QTest::newRow("prefix without digits") << "$" << def;
    QTest::newRow("0x without digits") << "0x" << def;
    QTest::newRow("sign without digits") << "-" << def;
    QTest::newRow("two signs") << "--1" << def;
    QTest::newRow("empty") << "" << def;
    // Only ASCII digits count, so digits from other scripts are rejected.
    QTest::newRow("non-ASCII digits") << "١٢" << def;
}
// clang-format on

void TestSettings::readInteger()
{
    QFETCH(QString, stored);
    QFETCH(int, expected);

    WriteBytes("[S]\nK=" + stored.toUtf8() + "\n");
    QCOMPARE(TIniFile(FilePath()).ReadInteger("S", "K", -999), expected);
}

// clang-format off
void TestSettings::readBool_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("defaultValue");
    QTest::addColumn<bool>("expected");

    // The rows match integer parsing: any accepted number other than zero is true, zero in any
    // notation is false, and text the integer rules reject keeps the default.
    QTest::newRow("1 is true") << "1" << false << true;
    QTest::newRow("0 is false") << "0" << true << false;
    QTest::newRow("any other number is true") << "-3" << false << true;
    QTest::newRow("hexadecimal zero is false") << "$0" << true << false;
    QTest::newRow("text keeps false") << "True" << false << false;
    QTest::newRow("text keeps true") << "False" << true << true;
    QTest::newRow("empty keeps the default") << "" << true << true;
}
// clang-format on

void TestSettings::readBool()
{
    QFETCH(QString, stored);
    QFETCH(bool, defaultValue);
    QFETCH(bool, expected);

    WriteBytes("[S]\nK=" + stored.toUtf8() + "\n");
    QCOMPARE(TIniFile(FilePath()).ReadBool("S", "K", defaultValue), expected);
}

// New keys are appended in call order and booleans are written as 1 and 0; both read back through
// the typed getters.
void TestSettings::writeIntegerAndBool()
{
    TIniFile ini(FilePath());
    ini.WriteInteger("S", "N", -25);
    ini.WriteInteger("S", "M", 2);
    ini.WriteBool("S", "T", true);
    ini.WriteBool("S", "F", false);
    QCOMPARE(ReadBytes(), QByteArray("[S]\nN=-25\nM=2\nT=1\nF=0\n"));
    QCOMPARE(ini.ReadInteger("S", "N", 0), -25);
    QCOMPARE(ini.ReadBool("S", "T", false), true);
}

// clang-format off
void TestSettings::readFloat_data()
{
    // Each row sets the default locale before reading, to show which separators the reader takes.
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<double>("expected");

    const double def = -1;
    QTest::newRow("point locale, point") << "C" << "2.5" << 2.5;
    // Comma and point are both read as the decimal separator in either locale, so 1,250 is 1.25
    // and not 1250.
    QTest::newRow("point locale, comma") << "C" << "2,5" << 2.5;
    QTest::newRow("point locale, comma and three decimals") << "C" << "1,250" << 1.25;
    QTest::newRow("comma locale, comma") << "de_DE" << "2,5" << 2.5;
    QTest::newRow("comma locale, point") << "de_DE" << "2.5" << 2.5;
    QTest::newRow("comma locale, point and three decimals") << "de_DE" << "1.250" << 1.25;
    // A text with both separators, as in grouped thousands, is rejected rather than read with the
    // locale's grouping.
    QTest::newRow("comma locale, grouped thousands") << "de_DE" << "1.234,5" << def;
    QTest::newRow("point locale, grouped thousands") << "C" << "1,234.5" << def;
    QTest::newRow("two commas") << "C" << "1,2,5" << def;
    QTest::newRow("two points") << "de_DE" << "1.2.5" << def;
    QTest::newRow("negative with a comma") << "C" << "-0,5" << -0.5;
    QTest::newRow("integral") << "C" << "12" << 12.0;
    QTest::newRow("negative") << "C" << "-0.5" << -0.5;
    // An exponent is accepted, but nan and infinity are rejected and give the default like other
    // bad text.
    QTest::newRow("exponent") << "C" << "1E3" << 1000.0;
    QTest::newRow("empty counts as missing") << "C" << "" << def;
    QTest::newRow("text") << "C" << "abc" << def;
    QTest::newRow("text after number") << "C" << "2.5kg" << def;
    QTest::newRow("not a number") << "C" << "nan" << def;
    QTest::newRow("infinity") << "C" << "inf" << def;
    QTest::newRow("negative infinity") << "de_DE" << "-INF" << def;
}
// clang-format on

void TestSettings::readFloat()
{
    QFETCH(QString, locale);
    QFETCH(QString, stored);
    QFETCH(double, expected);

    // Set per row; cleanup puts the C locale back even if the comparison fails.
    QLocale::setDefault(QLocale(locale));
    WriteBytes("[S]\nK=" + stored.toUtf8() + "\n");
    QCOMPARE(TIniFile(FilePath()).ReadFloat("S", "K", -1), expected);
}

// clang-format off
void TestSettings::writeFloat_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("written");

    // The written text uses the locale's decimal separator, no grouping and no exponent.
    QTest::newRow("zero") << "C" << 0.0 << "0";
    QTest::newRow("integral without separator") << "C" << 12.0 << "12";
    QTest::newRow("large integral without exponent") << "C" << 123456789012345.0
                                                     << "123456789012345";
    QTest::newRow("point locale") << "C" << 2.5 << "2.5";
    QTest::newRow("comma locale") << "de_DE" << 2.5 << "2,5";
    QTest::newRow("no thousands separator") << "de_DE" << 1234567.5 << "1234567,5";
    QTest::newRow("negative") << "C" << -0.25 << "-0.25";
    QTest::newRow("fifteen significant digits") << "C" << 1.0 / 3 << "0.333333333333333";
    // 0.1 + 0.2 is not exactly 0.3 as a double; writing 15 significant digits rounds it to 0.3,
    // and 1/3 comes out as fifteen threes.
    QTest::newRow("rounding noise removed") << "C" << 0.1 + 0.2 << "0.3";
}
// clang-format on

void TestSettings::writeFloat()
{
    QFETCH(QString, locale);
    QFETCH(double, value);
    QFETCH(QString, written);

    QLocale::setDefault(QLocale(locale));
    TIniFile ini(FilePath());
    ini.WriteFloat("S", "K", value);
    QCOMPARE(ini.ReadString("S", "K", QString()), written);
    // The read-back is compared with the locale's parse of the written text, not with the original
    // double, because the 15-digit text need not map back to the exact same double.
    QCOMPARE(ini.ReadFloat("S", "K", -1), written.isEmpty() ? -1 : QLocale().toDouble(written));
}

// ConfigSerialFileName is expected to resolve against the working directory at each call, so two
// calls in two directories give two locations.
void TestSettings::fileNameFollowsWorkingDirectory()
{
    const QString previous = QDir::currentPath();
    QTemporaryDir other;
    QVERIFY(QDir::setCurrent(FDir->path()));
    const QString first = ConfigSerialFileName();
    QVERIFY(QDir::setCurrent(other.path()));
    const QString second = ConfigSerialFileName();
    // The previous working directory is restored before comparing, so later tests run where they
    // started.
    QVERIFY(QDir::setCurrent(previous));

    // Canonical paths make the comparison hold even when the temporary path goes through a
    // symbolic link.
    const auto directoryOf = [](const QString &path) {
        return QFileInfo(QFileInfo(path).absolutePath()).canonicalFilePath();
    };
    QCOMPARE(directoryOf(first), QFileInfo(FDir->path()).canonicalFilePath());
    QCOMPARE(QFileInfo(first).fileName(), QStringLiteral("ConfigSerial.ini"));
    QCOMPARE(directoryOf(second), QFileInfo(other.path()).canonicalFilePath());
}

namespace
{

// Prepends the byte order mark matching the chosen byte order to the text encoded in that order.
QByteArray Utf16(QStringEncoder::Encoding encoding, const QString &text)
{
    const QByteArray bom = encoding == QStringEncoder::Utf16LE ? "\xFF\xFE" : "\xFE\xFF";
    return bom + QByteArray(QStringEncoder(encoding)(text));
}

} // namespace

// clang-format off
void TestSettings::mixedEncodingsReadLineByLine_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    // One file mixes a UTF-8 line with Windows-1252 lines; each line is expected to be decoded on
    // its own.
    const QByteArray mixed = "[S]\nU=Configuraci\xC3\xB3n\nW=Configuraci\xF3n\n"
                             "E=\x80 10 \x96 \x93x\x94\nX=\x81\n";
    QTest::newRow("UTF-8 line beside a Windows-1252 line") << mixed << "U" << "Configuración";
    QTest::newRow("Windows-1252 line beside a UTF-8 line") << mixed << "W" << "Configuración";
    QTest::newRow("euro sign, dash and curly quotes") << mixed << "E" << "€ 10 – “x”";
    // A byte with no Windows-1252 character is kept as the code point of the same value, U+0081.
    QTest::newRow("byte without a character keeps its value") << mixed << "X" << "\u0081";
    // UTF-16 files are recognized by their byte order mark in either byte order, with CR LF or LF
    // line ends.
    QTest::newRow("UTF-16 little endian")
            << Utf16(QStringEncoder::Utf16LE, "[S]\r\nK=Configuración €\r\n") << "K"
            << "Configuración €";
    QTest::newRow("UTF-16 big endian")
            << Utf16(QStringEncoder::Utf16BE, "[S]\nK=Configuración\n") << "K" << "Configuración";
}
// clang-format on

void TestSettings::mixedEncodingsReadLineByLine()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, key);
    QFETCH(QString, expected);

    WriteBytes(content);
    QCOMPARE(TIniFile(FilePath()).ReadString("S", key, "<default>"), expected);
}

// clang-format off
void TestSettings::saveKeepsTheTextOfOtherLines_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");

    // After a save every line is UTF-8: the line already in UTF-8 is kept as it was, not encoded a
    // second time, and the Windows-1252 line is converted.
    QTest::newRow("mixed file is saved as UTF-8, no line encoded twice")
            << QByteArray("[S]\nU=Configuraci\xC3\xB3n\nW=\x80 \x96\nK=1\n")
            << QByteArray("[S]\nU=Configuraci\xC3\xB3n\nW=\xE2\x82\xAC \xE2\x80\x93\nK=2\n");
    // A UTF-16 file is saved back as little-endian UTF-16 with its mark and CR LF line ends.
    QTest::newRow("UTF-16 file stays UTF-16")
            << Utf16(QStringEncoder::Utf16LE, "[S]\r\nU=Configuración\r\nK=1\r\n")
            << Utf16(QStringEncoder::Utf16LE, "[S]\r\nU=Configuración\r\nK=2\r\n");
}
// clang-format on

void TestSettings::saveKeepsTheTextOfOtherLines()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);

    WriteBytes(before);
    TIniFile ini(FilePath());
    // U is read before any save, and again after two saves; the second save reads back the file
    // written by the first, so encoding a line twice would change U.
    const QString untouched = ini.ReadString("S", "U", QString());
    ini.WriteString("S", "K", "2");
    QCOMPARE(ReadBytes(), after);
    QCOMPARE(ini.ReadString("S", "U", QString()), untouched);
    ini.WriteString("S", "K", "3");
    QCOMPARE(ini.ReadString("S", "U", QString()), untouched);
}

// clang-format off
void TestSettings::lineBreakInValueStaysOnOneLine_data()
{
    QTest::addColumn<QString>("value");
    // Each value carries a line break followed by text that would read as a section or key if it
    // began a new line.
    QTest::newRow("LF with a section") << "COM1\n[GERAL]\nPortaHost=1";
    QTest::newRow("CR LF with a key") << "x\r\nPortaHost=1";
    QTest::newRow("lone CR") << "x\rPortaHost=1";
}
// clang-format on

void TestSettings::lineBreakInValueStaysOnOneLine()
{
    QFETCH(QString, value);

    WriteBytes("[S]\nK=0\n[GERAL]\nPortaHost=9191\n");
    TIniFile ini(FilePath());
    // The write drops every CR and LF from the value, so it stays on the K line and adds no
    // section or key.
    ini.WriteString("S", "K", value);
    QCOMPARE(ReadBytes(),
        QByteArray("[S]\nK=") + QString(value).remove('\r').remove('\n').toUtf8()
            + "\n[GERAL]\nPortaHost=9191\n");
    // The original PortaHost under GERAL is still read as 9191, so the value added no duplicate
    // key ahead of it.
    QCOMPARE(ini.ReadString("GERAL", "PortaHost", QString()), QStringLiteral("9191"));
}

// A save must keep the file's owner, group and permission bits, which only the superuser can set
// to another user for the check.
void TestSettings::saveKeepsOwnerGroupAndMode()
{
#ifdef Q_OS_UNIX
    if (geteuid() != 0)
        QSKIP("only the superuser can give a file to another user");
    WriteBytes("[S]\nK=1\n");
    const QByteArray path = QFile::encodeName(FilePath());
    // The owner and group ids here belong to no account the test needs; they only have to differ
    // from the superuser's.
    QCOMPARE(::chown(path.constData(), 4242, 4343), 0);
    QCOMPARE(::chmod(path.constData(), 0640), 0);

    TIniFile(FilePath()).WriteString("S", "K", "2");

    struct stat saved;
    QCOMPARE(::stat(path.constData(), &saved), 0);
    QCOMPARE(saved.st_uid, uid_t(4242));
    QCOMPARE(saved.st_gid, gid_t(4343));
    // Masking with 07777 keeps the permission and special bits and drops the file-type bits from
    // st_mode.
    QCOMPARE(saved.st_mode & 07777, mode_t(0640));
    QCOMPARE(ReadBytes(), QByteArray("[S]\nK=2\n"));
#else
    QSKIP("owners are a Unix matter");
#endif
}

// Supplies main with a QCoreApplication, with no GUI; the moc include is needed because the
// Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
