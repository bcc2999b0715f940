// The built-in scale formats: frames taken from the indicator manuals (and built as they
// describe), cut from a byte stream split anywhere and decoded into readings or skip reasons.
#include "TFormatoBalanca.h"
#include "TFormatoToledo.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QScopeGuard>
#include <QTcpSocket>
#include <QTest>
#include <bit>

namespace
{

QString Motivo(TMotivoDescarte motivo)
{
    switch (motivo) {
    case TMotivoDescarte::ChecksumInvalido:
        return QStringLiteral("checksum");
    case TMotivoDescarte::ComprimentoInvalido:
        return QStringLiteral("length");
    case TMotivoDescarte::Lixo:
        return QStringLiteral("garbage");
    case TMotivoDescarte::RespostaErro:
        return QStringLiteral("error");
    case TMotivoDescarte::NaoEPeso:
        return QStringLiteral("noweight");
    }
    return {};
}

// One line per frame, e.g. "-0.35 kg net tare=1.00 motion", "none over", "skip:checksum".
QString Resumo(const TResultadoQuadro &resultado)
{
    if (!resultado.Leitura)
        return QStringLiteral("skip:") + Motivo(resultado.Motivo);
    const TLeituraBalanca &l = *resultado.Leitura;
    QStringList partes { l.Peso ? l.Peso->Texto() : QStringLiteral("none") };
    if (l.Unidade != TUnidade::Nenhuma)
        partes << NomeUnidade(l.Unidade);
    if (l.BrutoLiquido != TBrutoLiquido::Nenhum)
        partes << (l.BrutoLiquido == TBrutoLiquido::Bruto ? "gross" : "net");
    if (l.Tara)
        partes << QStringLiteral("tare=") + l.Tara->Texto();
    if (l.Movimento)
        partes << "motion";
    if (l.Faixa != TFaixa::Normal)
        partes << (l.Faixa == TFaixa::Acima ? "over" : "under");
    if (l.NaoPronta)
        partes << "notready";
    if (l.NoZero)
        partes << "zero";
    return partes.join(u' ');
}

QStringList Decodifica(const TFormatoBalanca &formato, const QList<QByteArray> &pedacos)
{
    const std::unique_ptr<TCortadorQuadros> cortador = formato.NovoCortador();
    QStringList resumos;
    for (const QByteArray &pedaco : pedacos) {
        for (const QByteArray &quadro : cortador->Adiciona(pedaco))
            resumos << Resumo(formato.Decodifica(quadro));
    }
    return resumos;
}

// A Toledo frame: STX, the status words, the digits, CR and, when asked, the checksum.
QByteArray Toledo(char a, char b, char c, const QByteArray &digitos, bool checksum = false)
{
    QByteArray quadro = QByteArray(1, '\x02') + a + b + c + digitos + '\r';
    if (checksum)
        quadro += TFormatoToledo::Checksum(quadro);
    return quadro;
}

// Status word A: bit 5 set, display increment x1, and the decimal point code.
char PalavraA(int codigoPonto)
{
    return char(0x28 | codigoPonto);
}

// Status word B: bit 5 set and the given flags (0x01 net, 0x02 negative, 0x04 out of range,
// 0x08 motion, 0x10 kg, 0x40 power-up).
char PalavraB(int flags)
{
    return char(0x20 | flags);
}

// The NCI status bytes: byte 1 and byte 2 (and byte 3 when given) with bits 4 and 5 set.
QByteArray EstadoNci(int b1, int b2, int b3 = -1)
{
    QByteArray estado;
    estado += char(0x30 | b1);
    estado += char(0x30 | b2 | (b3 >= 0 ? 0x40 : 0));
    if (b3 >= 0)
        estado += char(0x30 | b3);
    return estado;
}

// An SMA standard reply: status, range 1, gross/net, motion, reserved blank, the weight
// right-aligned in 10 characters and the unit in 3.
QByteArray Sma(
    char estado, char tipo, char movimento, const QByteArray &peso, const QByteArray &unidade)
{
    return "\n" + QByteArray(1, estado) + '1' + tipo + movimento + ' '
        + peso.rightJustified(10, ' ') + unidade.leftJustified(3, ' ') + '\r';
}

QByteArray Nci(const QByteArray &peso, const QByteArray &estado)
{
    return "\n" + peso + "\r\n" + estado + "\r\x03";
}

// The bytes as a line of 7 data bits and parity brings them when read at 8 bits: the parity in
// bit 7, even or odd.
QByteArray ComParidade(QByteArray bytes, bool impar = false)
{
    for (char &c : bytes) {
        if ((std::popcount(uchar(c)) % 2 != 0) != impar)
            c = char(uchar(c) | 0x80);
    }
    return bytes;
}

} // namespace

class TestFormats : public QObject
{
    Q_OBJECT

private slots:
    void decimalWeights_data();
    void decimalWeights();
    void frames_data();
    void frames();
    void framesSplitAnywhere_data();
    void framesSplitAnywhere();
    void garbageNeverGrowsTheBuffer_data();
    void garbageNeverGrowsTheBuffer();
    void toledoChecksumLearnedFromTheScale();
    void toledoChecksumDecidedFrameByFrame_data();
    void toledoChecksumDecidedFrameByFrame();
    void commands_data();
    void commands();
    void commandReplies_data();
    void commandReplies();
    void factory();
    void simulatorFramesAndCommands_data();
    void simulatorFramesAndCommands();
};

void TestFormats::decimalWeights_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("display");

    QTest::newRow("padded positive") << QByteArray("+0012.50") << "12.50";
    QTest::newRow("negative below one") << QByteArray("-0.35") << "-0.35";
    QTest::newRow("whole number") << QByteArray("001250") << "1250";
    QTest::newRow("three decimals") << QByteArray("   5.025") << "5.025";
    QTest::newRow("sign apart from digits") << QByteArray("-   1.5") << "-1.5";
    QTest::newRow("zero with decimals") << QByteArray("0.000") << "0.000";
    QTest::newRow("point first") << QByteArray(".5") << "0.5";
    QTest::newRow("fifteen digits") << QByteArray("123456789012345") << "123456789012345";
    QTest::newRow("sixteen digits") << QByteArray("1234567890123456") << "";
    QTest::newRow("two points") << QByteArray("1.2.3") << "";
    QTest::newRow("letters") << QByteArray("12a") << "";
    QTest::newRow("sign only") << QByteArray("-") << "";
    QTest::newRow("point only") << QByteArray(".") << "";
    QTest::newRow("empty") << QByteArray() << "";
}

void TestFormats::decimalWeights()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, display);
    const std::optional<TPesoDecimal> peso = LePesoDecimal(text);
    QCOMPARE(peso ? peso->Texto() : QString(), display);
}

void TestFormats::frames_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("expected");

    // Toledo continuous output: weight and tare as six digits each, scaled by word A.
    QTest::newRow("toledo stable gross kg 2 decimals")
        << "toledo" << Toledo(PalavraA(4), PalavraB(0x10), ' ', "001250000000")
        << QStringList { "12.50 kg gross tare=0.00" };
    QTest::newRow("toledo motion lb whole")
        << "toledo" << Toledo(PalavraA(2), PalavraB(0x08), ' ', "001250000000")
        << QStringList { "1250 lb gross tare=0 motion" };
    QTest::newRow("toledo negative net with tare 1 decimal")
        << "toledo" << Toledo(PalavraA(3), PalavraB(0x13), ' ', "000005000100")
        << QStringList { "-0.5 kg net tare=10.0" };
    QTest::newRow("toledo 3 decimals")
        << "toledo" << Toledo(PalavraA(5), PalavraB(0x10), ' ', "005025000000")
        << QStringList { "5.025 kg gross tare=0.000" };
    QTest::newRow("toledo x10 display")
        << "toledo" << Toledo(PalavraA(1), PalavraB(0x10), ' ', "000125000000")
        << QStringList { "1250 kg gross tare=0" };
    QTest::newRow("toledo over capacity")
        << "toledo" << Toledo(PalavraA(2), PalavraB(0x14), ' ', "999999000000")
        << QStringList { "999999 kg gross tare=0 over" };
    QTest::newRow("toledo under capacity")
        << "toledo" << Toledo(PalavraA(2), PalavraB(0x16), ' ', "000100000000")
        << QStringList { "-100 kg gross tare=0 under" };
    QTest::newRow("toledo power-up")
        << "toledo" << Toledo(PalavraA(2), PalavraB(0x50), ' ', "000000000000")
        << QStringList { "0 kg gross tare=0 notready" };
    QTest::newRow("toledo short frame, grams in word C")
        << "toledo" << Toledo(PalavraA(2), PalavraB(0x00), '!', "000250")
        << QStringList { "250 g gross" };
    QTest::newRow("toledo good checksum")
        << "toledo"
        << Toledo(PalavraA(4), PalavraB(0x10), ' ', "001250000000", true)
            + Toledo(PalavraA(4), PalavraB(0x10), ' ', "001300000000", true)
        << QStringList { "12.50 kg gross tare=0.00", "13.00 kg gross tare=0.00" };
    QByteArray falhado = Toledo(PalavraA(4), PalavraB(0x10), ' ', "001250000000", true);
    falhado[6] = '9';
    QTest::newRow("toledo bad checksum")
        << "toledo" << Toledo(PalavraA(4), PalavraB(0x10), ' ', "001250000000", true) + falhado
        << QStringList { "12.50 kg gross tare=0.00", "skip:checksum" };
    QTest::newRow("toledo letter among the digits")
        << "toledo"
        << Toledo(PalavraA(2), PalavraB(0x10), ' ', "0012A0000000")
            + Toledo(PalavraA(2), PalavraB(0x10), ' ', "001250000000")
        << QStringList { "skip:garbage", "1250 kg gross tare=0" };
    QTest::newRow("toledo cut frame, then a whole one")
        << "toledo"
        << QByteArray("\x02,0 0012") + Toledo(PalavraA(2), PalavraB(0x10), ' ', "001250000000")
        << QStringList { "1250 kg gross tare=0" };
    QTest::newRow("toledo leading zeros sent as blanks")
        << "toledo" << Toledo(PalavraA(4), PalavraB(0x10), ' ', "  1250   100")
        << QStringList { "12.50 kg gross tare=1.00" };
    QTest::newRow("toledo zero with blanks")
        << "toledo" << Toledo(PalavraA(2), PalavraB(0x10), ' ', "     0     0")
        << QStringList { "0 kg gross tare=0" };
    QTest::newRow("toledo blanks only, or blanks among the digits")
        << "toledo"
        << Toledo(PalavraA(2), PalavraB(0x10), ' ', "           0")
            + Toledo(PalavraA(2), PalavraB(0x10), ' ', "0 1250000000")
        << QStringList { "skip:garbage", "skip:garbage" };
    QTest::newRow("toledo 7E1 line read at 8 bits")
        << "toledo"
        << ComParidade(Toledo(PalavraA(4), PalavraB(0x19), ' ', "001250000100", true)
               + Toledo(PalavraA(4), PalavraB(0x11), ' ', "005995089500", true))
        << QStringList { "12.50 kg net tare=1.00 motion", "59.95 kg net tare=895.00" };
    QTest::newRow("toledo CR too early")
        << "toledo"
        << QByteArray("\x02,0 0012\r") + Toledo(PalavraA(2), PalavraB(0x10), ' ', "001250000000")
        << QStringList { "skip:length", "1250 kg gross tare=0" };

    // SICS replies to SI.
    QTest::newRow("sics stable") << "sics" << QByteArray("S S     100.00 g\r\n")
                                 << QStringList { "100.00 g" };
    QTest::newRow("sics dynamic") << "sics" << QByteArray("S D     114.87 kg\r\n")
                                  << QStringList { "114.87 kg motion" };
    QTest::newRow("sics negative, sign apart")
        << "sics" << QByteArray("S S -     0.35 kg\r\nS S    -12.5 lb\r\n")
        << QStringList { "-0.35 kg", "-12.5 lb" };
    QTest::newRow("sics over and under")
        << "sics" << QByteArray("S +\r\nS -\r\n") << QStringList { "none over", "none under" };
    QTest::newRow("sics busy and errors")
        << "sics" << QByteArray("S I\r\nES\r\nET\r\nEL\r\n")
        << QStringList { "skip:error", "skip:error", "skip:error", "skip:error" };
    QTest::newRow("sics pieces are no weight")
        << "sics" << QByteArray("S S        12 PCS\r\n") << QStringList { "skip:noweight" };
    QTest::newRow("sics command reply is no weight")
        << "sics" << QByteArray("Z A\r\nT S 5.00 kg\r\n")
        << QStringList { "skip:noweight", "skip:noweight" };
    QTest::newRow("sics garbage") << "sics" << QByteArray("S S 12x.5 kg\r\nXX 1\r\nS\r\n")
                                  << QStringList { "skip:garbage", "skip:garbage", "skip:garbage" };
    QTest::newRow("sics milligrams and carats")
        << "sics" << QByteArray("S S     12.345 mg\r\nS D      1.25 ct\r\n")
        << QStringList { "12.345 mg", "1.25 ct motion" };
    QTest::newRow("sics 7E1 line read at 8 bits")
        << "sics" << ComParidade("S S     100.00 g\r\n") << QStringList { "100.00 g" };
    QTest::newRow("sics lone LF ends a line too")
        << "sics" << QByteArray("S S 1 t\n") << QStringList { "1 t" };

    // SMA standard replies, from the manual's examples.
    QTest::newRow("sma gross lb 3 decimals")
        << "sma" << Sma(' ', 'G', ' ', "5.025", "lb") << QStringList { "5.025 lb gross" };
    QTest::newRow("sma net whole")
        << "sma" << Sma(' ', 'N', ' ', "100000", "lb") << QStringList { "100000 lb net" };
    QTest::newRow("sma at zero") << "sma" << Sma('Z', 'G', ' ', "0.000", "lb")
                                 << QStringList { "0.000 lb gross zero" };
    QTest::newRow("sma motion kg")
        << "sma" << Sma(' ', 'G', 'M', "7.650", "kg") << QStringList { "7.650 kg gross motion" };
    QTest::newRow("sma negative net")
        << "sma" << Sma(' ', 'N', ' ', "-0.35", "kg") << QStringList { "-0.35 kg net" };
    QTest::newRow("sma over with bars")
        << "sma" << Sma('O', 'G', ' ', "^^^^^^^^", "kg") << QStringList { "none kg gross over" };
    QTest::newRow("sma under") << "sma" << Sma('U', 'G', ' ', "-10.00", "kg")
                               << QStringList { "-10.00 kg gross under" };
    QTest::newRow("sma unit without trailing blanks")
        << "sma"
        << "\n 1G  " + QByteArray("12.5").rightJustified(10, ' ') + "g\r"
        << QStringList { "12.5 g gross" };
    QTest::newRow("sma errors") << "sma"
                                << "\n?\r\n!\r" + Sma('E', 'G', ' ', "----------", "kg")
                                << QStringList { "skip:error", "skip:error", "skip:error" };
    QTest::newRow("sma tare display is no weight")
        << "sma" << Sma(' ', 'T', ' ', "1.000", "kg") << QStringList { "skip:noweight" };
    QTest::newRow("sma 7O1 line read at 8 bits")
        << "sma" << ComParidade(Sma(' ', 'G', ' ', "5.025", "lb"), true)
        << QStringList { "5.025 lb gross" };
    QTest::newRow("sma wrong length")
        << "sma" << QByteArray("\n 1G 5.0kg\r") << QStringList { "skip:length" };
    QTest::newRow("sma garbage range")
        << "sma"
        << "\n 9G  " + QByteArray("5.025").rightJustified(10, ' ') + "lb \r"
        << QStringList { "skip:garbage" };
    QTest::newRow("sma cut frame dropped at the next LF")
        << "sma"
        << "\n 1G    " + Sma(' ', 'G', ' ', "5.025", "lb") << QStringList { "5.025 lb gross" };

    // NCI replies to W.
    QTest::newRow("nci stable lb")
        << "nci" << Nci("0012.50lb", EstadoNci(0, 0)) << QStringList { "12.50 lb" };
    QTest::newRow("nci motion kg")
        << "nci" << Nci("  1.234kg", EstadoNci(1, 0)) << QStringList { "1.234 kg motion" };
    QTest::newRow("nci at zero") << "nci" << Nci("   0.00lb", EstadoNci(2, 0))
                                 << QStringList { "0.00 lb zero" };
    QTest::newRow("nci negative net, third byte")
        << "nci" << Nci("  -0.35kg", EstadoNci(0, 0, 0x04)) << QStringList { "-0.35 kg net" };
    QTest::newRow("nci gross with third byte")
        << "nci" << Nci("   100oz", EstadoNci(0, 0, 0)) << QStringList { "100 oz gross" };
    QTest::newRow("nci over capacity bars")
        << "nci" << Nci("^^^^^^lb", EstadoNci(0, 2)) << QStringList { "none lb over" };
    QTest::newRow("nci under capacity bars")
        << "nci" << Nci("______lb", EstadoNci(0, 1)) << QStringList { "none lb under" };
    QTest::newRow("nci zero error bars")
        << "nci" << Nci("------lb", EstadoNci(0, 0)) << QStringList { "skip:error" };
    QTest::newRow("nci RAM error")
        << "nci" << Nci("0012.50lb", EstadoNci(4, 0)) << QStringList { "skip:error" };
    QTest::newRow("nci initial zero error") << "nci" << Nci("0.00kg", EstadoNci(0, 0, 0x08))
                                            << QStringList { "0.00 kg gross notready" };
    QTest::newRow("nci status prefixed with S")
        << "nci" << Nci("5.0kg", "S" + EstadoNci(0, 0)) << QStringList { "5.0 kg" };
    QTest::newRow("nci status alone is no weight")
        << "nci" << QByteArray("\n" + EstadoNci(2, 0) + "\r\x03")
        << QStringList { "skip:noweight" };
    QTest::newRow("nci follow bit disagrees")
        << "nci" << Nci("5.0kg", EstadoNci(0, 0x40)) << QStringList { "skip:garbage" };
    QTest::newRow("nci unrecognised command")
        << "nci" << QByteArray("\n?\r\x03") << QStringList { "skip:error" };
    QTest::newRow("nci unrecognised command, CR ? LF without ETX")
        << "nci"
        << "\r?\n" + Nci("0012.50lb", EstadoNci(0, 0)) << QStringList { "skip:error", "12.50 lb" };
    QTest::newRow("nci 7E1 line read at 8 bits")
        << "nci" << ComParidade(Nci("0012.50lb", EstadoNci(1, 0)))
        << QStringList { "12.50 lb motion" };
    QTest::newRow("nci garbage weight")
        << "nci" << Nci("12#5lb", EstadoNci(0, 0)) << QStringList { "skip:garbage" };

    // Comma-separated output.
    QTest::newRow("ascii stable gross")
        << "ascii" << QByteArray("ST,GS,+0012.50kg\r\n") << QStringList { "12.50 kg gross" };
    QTest::newRow("ascii stable net, unit after comma")
        << "ascii" << QByteArray("ST,NT,+000.876,kg\r\n") << QStringList { "0.876 kg net" };
    QTest::newRow("ascii unstable negative lb") << "ascii" << QByteArray("US,GS,-001.568lb\r\n")
                                                << QStringList { "-1.568 lb gross motion" };
    QTest::newRow("ascii padded with blanks")
        << "ascii" << QByteArray("ST,GS,   25.40,kg\r\n") << QStringList { "25.40 kg gross" };
    QTest::newRow("ascii sign apart, whole grams")
        << "ascii" << QByteArray("ST,NT,-   1250,g\r") << QStringList { "-1250 g net" };
    QTest::newRow("ascii address prefix")
        << "ascii" << QByteArray("01ST,GS,     0.0,kg\r\n") << QStringList { "0.0 kg gross" };
    QTest::newRow("ascii overload")
        << "ascii" << QByteArray("OL,GS,        ,kg\r\n") << QStringList { "none kg gross over" };
    QTest::newRow("ascii underload") << "ascii" << QByteArray("UL,GS,  -999.9,kg\r\n")
                                     << QStringList { "-999.9 kg gross under" };
    QTest::newRow("ascii sign right after GS, blank-padded, unit after a comma")
        << "ascii" << QByteArray("ST,GS   12.34,kg\r\n") << QStringList { "12.34 kg gross" };
    QTest::newRow("ascii minus right after NT")
        << "ascii" << QByteArray("US,NT-  1.234,kg\r\n") << QStringList { "-1.234 kg net motion" };
    QTest::newRow("ascii plus right after GS, unit glued")
        << "ascii" << QByteArray("ST,GS+0012.50kg\r\n") << QStringList { "12.50 kg gross" };
    QTest::newRow("ascii 7E1 line read at 8 bits")
        << "ascii" << ComParidade("ST,GS,+0012.50kg\r\n") << QStringList { "12.50 kg gross" };
    QTest::newRow("ascii tonnes") << "ascii" << QByteArray("ST,GS,+12.345t\n")
                                  << QStringList { "12.345 t gross" };
    QTest::newRow("ascii tare display")
        << "ascii" << QByteArray("ST,TR,+0001.00kg\r\n") << QStringList { "skip:noweight" };
    QTest::newRow("ascii pieces") << "ascii" << QByteArray("ST,NT,+0001000pcs\r\n")
                                  << QStringList { "skip:noweight" };
    QTest::newRow("ascii garbage")
        << "ascii" << QByteArray("XX,GS,+1kg\r\nST,GS\r\nST,GS,+1.2.3kg\r\n")
        << QStringList { "skip:garbage", "skip:garbage", "skip:garbage" };
}

void TestFormats::frames()
{
    QFETCH(QString, format);
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, expected);
    const std::unique_ptr<TFormatoBalanca> formato = CriaFormatoBalanca(format);
    QVERIFY(formato);
    // A continuous scale sends the next frame at once: its STX tells that no checksum follows.
    if (format == u"toledo")
        bytes += '\x02';
    QCOMPARE(Decodifica(*formato, { bytes }), expected);
}

void TestFormats::framesSplitAnywhere_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("toledo") << "toledo"
                            << Toledo(PalavraA(4), PalavraB(0x10), ' ', "001250000000", true)
            + Toledo(PalavraA(4), PalavraB(0x19), ' ', "000050000100", true);
    QTest::newRow("sics") << "sics" << QByteArray("S S     100.00 g\r\nS D   -1.5 kg\r\nS +\r\n");
    QTest::newRow("sma") << "sma"
                         << Sma(' ', 'G', ' ', "5.025", "lb") + Sma('Z', 'G', ' ', "0.000", "lb");
    QTest::newRow("nci") << "nci"
                         << Nci("0012.50lb", EstadoNci(0, 0)) + Nci("1.0kg", EstadoNci(1, 0));
    QTest::newRow("ascii") << "ascii" << QByteArray("ST,GS,+0012.50kg\r\nUS,NT,-1.5,lb\r\n");
}

// A byte at a time, or in any two pieces, the frames come out the same as from one chunk.
void TestFormats::framesSplitAnywhere()
{
    QFETCH(QString, format);
    QFETCH(QByteArray, bytes);
    const std::unique_ptr<TFormatoBalanca> formato = CriaFormatoBalanca(format);
    const QStringList inteiro = Decodifica(*formato, { bytes });
    QCOMPARE(inteiro.size(),
        bytes.count(format == "toledo" ? '\x02'
                : format == "nci"      ? '\x03'
                                       : '\r'));
    QList<QByteArray> bytes1;
    for (const char c : bytes)
        bytes1 << QByteArray(1, c);
    QCOMPARE(Decodifica(*formato, bytes1), inteiro);
    for (qsizetype corte = 1; corte < bytes.size(); ++corte)
        QCOMPARE(Decodifica(*formato, { bytes.first(corte), bytes.sliced(corte) }), inteiro);
}

void TestFormats::garbageNeverGrowsTheBuffer_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QByteArray>("frame");

    QTest::newRow("toledo") << "toledo" << Toledo(PalavraA(2), PalavraB(0x10), ' ', "001250000000");
    QTest::newRow("sics") << "sics" << QByteArray("S S 1250 kg\r\n");
    QTest::newRow("sma") << "sma" << Sma(' ', 'G', ' ', "1250", "kg");
    QTest::newRow("nci") << "nci" << Nci("1250kg", EstadoNci(0, 0));
    QTest::newRow("ascii") << "ascii" << QByteArray("ST,GS,+1250kg\r\n");
}

// A megabyte without frame ends (or of frame starts without ends) is dropped as it comes; the
// next whole frame is read.
void TestFormats::garbageNeverGrowsTheBuffer()
{
    QFETCH(QString, format);
    QFETCH(QByteArray, frame);
    const std::unique_ptr<TFormatoBalanca> formato = CriaFormatoBalanca(format);
    const std::unique_ptr<TCortadorQuadros> cortador = formato->NovoCortador();
    const QByteArray lixo[] = { QByteArray(4096, 'x'), QByteArray(4096, frame.front()) };
    for (int i = 0; i < 256; ++i) {
        for (const QByteArray &pedaco : lixo) {
            cortador->Adiciona(pedaco);
            QVERIFY2(cortador->Retidos() <= 64, qPrintable(QString::number(cortador->Retidos())));
        }
    }
    QVERIFY(cortador->Descartados() > 0);
    const QList<QByteArray> quadros = cortador->Adiciona(frame + frame);
    QVERIFY(!quadros.isEmpty());
    QVERIFY(formato->Decodifica(quadros.back()).Leitura);
    QCOMPARE(formato->Decodifica(quadros.back()).Leitura->Peso->Texto(), "1250");
}

// Until the scale shows whether it sends a checksum, a frame waits for the byte after its CR;
// once a scale without checksum is known, a frame is handed on at its CR.
void TestFormats::toledoChecksumLearnedFromTheScale()
{
    TFormatoToledo formato;
    const QByteArray semChecksum = Toledo(PalavraA(2), PalavraB(0x10), ' ', "001250000000");
    const std::unique_ptr<TCortadorQuadros> cortador = formato.NovoCortador();
    QVERIFY(cortador->Adiciona(semChecksum).isEmpty());
    QCOMPARE(cortador->Adiciona(semChecksum).size(), 2);
    QVERIFY(cortador->Adiciona(semChecksum.first(1)).isEmpty());
    QCOMPARE(cortador->Adiciona(semChecksum.sliced(1)).size(), 1);

    const QByteArray comChecksum = Toledo(PalavraA(2), PalavraB(0x10), ' ', "001250000000", true);
    const std::unique_ptr<TCortadorQuadros> outro = formato.NovoCortador();
    const QList<QByteArray> quadros = outro->Adiciona(comChecksum);
    QCOMPARE(quadros.size(), 1);
    QCOMPARE(quadros.front(), comChecksum);
}

void TestFormats::toledoChecksumDecidedFrameByFrame_data()
{
    QTest::addColumn<bool>("checksum");
    QTest::newRow("scale without checksum") << false;
    QTest::newRow("scale with checksum") << true;
}

// Net 59.95 kg under a tare of 895.00 has the check character 0x02, the STX byte. Sent first,
// it must not decide how the frames after it are cut: every weight is read, a byte at a time or
// all at once, whether or not the scale sends checksums.
void TestFormats::toledoChecksumDecidedFrameByFrame()
{
    QFETCH(bool, checksum);
    const QByteArray ambiguo = Toledo(PalavraA(4), PalavraB(0x11), ' ', "005995089500");
    QCOMPARE(TFormatoToledo::Checksum(ambiguo), '\x02');
    QByteArray bytes;
    for (const char *digitos :
        { "005995089500", "001250000000", "001300000000", "005995089500", "000700000000" })
        bytes += Toledo(PalavraA(4), PalavraB(0x11), ' ', digitos, checksum);
    bytes += '\x02';
    const QStringList esperado { "59.95 kg net tare=895.00", "12.50 kg net tare=0.00",
        "13.00 kg net tare=0.00", "59.95 kg net tare=895.00", "7.00 kg net tare=0.00" };
    TFormatoToledo formato;
    QCOMPARE(Decodifica(formato, { bytes }), esperado);
    QList<QByteArray> bytes1;
    for (const char c : bytes)
        bytes1 << QByteArray(1, c);
    QCOMPARE(Decodifica(formato, bytes1), esperado);
}

void TestFormats::commands_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("zero");
    QTest::addColumn<QByteArray>("tare");
    QTest::addColumn<QByteArray>("clearTare");
    QTest::addColumn<QList<bool>>("answered");

    QTest::newRow("toledo") << "toledo" << QByteArray() << QByteArray("Z\r\n")
                            << QByteArray("T\r\n") << QByteArray("C\r\n")
                            << QList<bool> { false, false, false };
    QTest::newRow("sics") << "sics" << QByteArray("SI\r\n") << QByteArray("Z\r\n")
                          << QByteArray("T\r\n") << QByteArray("TAC\r\n")
                          << QList<bool> { true, true, true };
    QTest::newRow("sma") << "sma" << QByteArray("\nW\r") << QByteArray("\nZ\r")
                         << QByteArray("\nT\r") << QByteArray("\nC\r")
                         << QList<bool> { true, true, true };
    QTest::newRow("nci") << "nci" << QByteArray("W\r") << QByteArray("Z\r") << QByteArray()
                         << QByteArray() << QList<bool> { true, false, false };
    QTest::newRow("ascii") << "ascii" << QByteArray() << QByteArray() << QByteArray()
                           << QByteArray() << QList<bool> { false, false, false };
}

void TestFormats::commands()
{
    QFETCH(QString, format);
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, zero);
    QFETCH(QByteArray, tare);
    QFETCH(QByteArray, clearTare);
    QFETCH(QList<bool>, answered);
    const std::unique_ptr<TFormatoBalanca> formato = CriaFormatoBalanca(format);
    QCOMPARE(formato->Pedido(), request);
    QCOMPARE(formato->Comando(TComandoBalanca::Zero), zero);
    QCOMPARE(formato->Comando(TComandoBalanca::Tara), tare);
    QCOMPARE(formato->Comando(TComandoBalanca::LimpaTara), clearTare);
    QCOMPARE(formato->ComandoTemResposta(TComandoBalanca::Zero), answered[0]);
    QCOMPARE(formato->ComandoTemResposta(TComandoBalanca::Tara), answered[1]);
    QCOMPARE(formato->ComandoTemResposta(TComandoBalanca::LimpaTara), answered[2]);
}

void TestFormats::commandReplies_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<int>("command");
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<int>("reply");

    const int zero = int(TComandoBalanca::Zero);
    const int tara = int(TComandoBalanca::Tara);
    const int limpa = int(TComandoBalanca::LimpaTara);
    const int sim = int(TRespostaComando::Confirmada);
    const int nao = int(TRespostaComando::Recusada);
    const int nenhuma = int(TRespostaComando::Nenhuma);
    QTest::newRow("sics zero done") << "sics" << zero << QByteArray("Z A") << sim;
    QTest::newRow("sics zero not now") << "sics" << zero << QByteArray("Z I") << nao;
    QTest::newRow("sics zero out of range") << "sics" << zero << QByteArray("Z +") << nao;
    QTest::newRow("sics tare with value") << "sics" << tara << QByteArray("T S   5.00 kg") << sim;
    QTest::newRow("sics tare under range") << "sics" << tara << QByteArray("T -") << nao;
    QTest::newRow("sics clear tare") << "sics" << limpa << QByteArray("TAC A") << sim;
    QTest::newRow("sics syntax error") << "sics" << limpa << QByteArray("ES") << nao;
    QTest::newRow("sics weight is no reply") << "sics" << zero << QByteArray("S S 1 kg") << nenhuma;
    QTest::newRow("sics other command's reply") << "sics" << tara << QByteArray("TAC A") << nenhuma;
    QTest::newRow("sma zero done") << "sma" << zero << QByteArray("Z1G       0.000lb ") << sim;
    QTest::newRow("sma zero error") << "sma" << zero << QByteArray("E1G  ----------lb ") << nao;
    QTest::newRow("sma tare error") << "sma" << tara << QByteArray("T1G  ----------lb ") << nao;
    QTest::newRow("sma tare done") << "sma" << tara << QByteArray(" 1N       0.000lb ") << sim;
    QTest::newRow("sma unrecognised") << "sma" << limpa << QByteArray("?") << nao;
    QTest::newRow("nci zeroed") << "nci" << zero << QByteArray(EstadoNci(2, 0) + "\r") << sim;
    QTest::newRow("nci not zeroed") << "nci" << zero << QByteArray(EstadoNci(1, 0) + "\r") << nao;
    QTest::newRow("nci unrecognised, CR ? LF") << "nci" << zero << QByteArray("\r?") << nao;
    QTest::newRow("nci weight is no reply")
        << "nci" << zero << Nci("0.0lb", EstadoNci(2, 0)).sliced(1).chopped(1) << nenhuma;
}

void TestFormats::commandReplies()
{
    QFETCH(QString, format);
    QFETCH(int, command);
    QFETCH(QByteArray, frame);
    QFETCH(int, reply);
    const std::unique_ptr<TFormatoBalanca> formato = CriaFormatoBalanca(format);
    QCOMPARE(int(formato->DecodificaResposta(TComandoBalanca(command), frame)), reply);
}

void TestFormats::factory()
{
    for (const QString &nome : NomesFormatosBalanca()) {
        const std::unique_ptr<TFormatoBalanca> formato = CriaFormatoBalanca(nome);
        if (nome.isEmpty())
            QVERIFY(!formato);
        else
            QCOMPARE(formato->Nome(), nome);
    }
    QVERIFY(!CriaFormatoBalanca(QStringLiteral("Toledo")));
    QVERIFY(!CriaFormatoBalanca(QStringLiteral("mettler")));
}

void TestFormats::simulatorFramesAndCommands_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("expected");

    QTest::newRow("toledo") << "toledo"
                            << "-0.35 lb net tare=1.00";
    QTest::newRow("sics") << "sics"
                          << "-0.35 lb";
    QTest::newRow("sma") << "sma"
                         << "-0.35 lb net";
    QTest::newRow("nci") << "nci"
                         << "-0.35 lb net";
    QTest::newRow("ascii") << "ascii"
                           << "-0.35 lb net";
}

// The scale simulator writes every format from the manuals on its own: its frames (a net
// weight of -0.35 lb under a tare of 1.00) read the same here, and where the format has a zero
// command with a reply, the simulator's reply to the command's bytes is a confirmation.
void TestFormats::simulatorFramesAndCommands()
{
    QFETCH(QString, format);
    QFETCH(QString, expected);
    const std::unique_ptr<TFormatoBalanca> formato = CriaFormatoBalanca(format);
    QProcess simulator;
    simulator.start(QStringLiteral(KV_SCALE_SIMULATOR),
        { "--format", format, "--decimals", "2", "--unit", "lb", "--weight", "65", "--tare", "100",
            "--tcp-port", "0", "--fps", "20" });
    const auto termina = qScopeGuard([&] {
        simulator.kill();
        simulator.waitForFinished(20000);
    });
    QVERIFY(simulator.waitForReadyRead(20000));
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, simulator.readLine().trimmed().toUShort());
    QVERIFY(socket.waitForConnected(20000));

    const std::unique_ptr<TCortadorQuadros> cortador = formato->NovoCortador();
    const auto proximoQuadro = [&]() -> QByteArray {
        QElapsedTimer espera;
        espera.start();
        QList<QByteArray> quadros;
        while (quadros.isEmpty() && espera.elapsed() < 20000) {
            if (!formato->Pedido().isEmpty())
                socket.write(formato->Pedido());
            if (socket.waitForReadyRead(1000))
                quadros = cortador->Adiciona(socket.readAll());
        }
        return quadros.value(0);
    };
    QCOMPARE(Resumo(formato->Decodifica(proximoQuadro())), expected);

    if (!formato->ComandoTemResposta(TComandoBalanca::Zero))
        return;
    socket.readAll();
    socket.write(formato->Comando(TComandoBalanca::Zero));
    QList<QByteArray> resposta;
    while (resposta.isEmpty() && socket.waitForReadyRead(20000))
        resposta = cortador->Adiciona(socket.readAll());
    QVERIFY(!resposta.isEmpty());
    QCOMPARE(formato->DecodificaResposta(TComandoBalanca::Zero, resposta.front()),
        TRespostaComando::Confirmada);
}

QTEST_GUILESS_MAIN(TestFormats)
#include "tst_formats.moc"
