// The record of a scale's newest frames: what each frame says and where its weight stands, for
// every kind of scale; the bound of the record; and frames cut from bytes fed from outside.
#include "TFormatoBalanca.h"
#include "TQuadrosRecentes.h"

#include <QtTest>

namespace
{

const TRegraDigitos RegraPadrao { QStringLiteral("\\d\\d\\d\\d\\d+"), 1, 0, {}, {} };

std::shared_ptr<const TFormatoBalanca> Formato(const QString &ANome)
{
    return std::shared_ptr<const TFormatoBalanca>(CriaFormatoBalanca(ANome));
}

// The parts of the frame that become the weight.
QByteArrayList Trechos(const TQuadroRecente &AQuadro)
{
    QByteArrayList trechos;
    for (const TTrechoQuadro &trecho : AQuadro.TrechosPeso)
        trechos << AQuadro.Bytes.sliced(trecho.Inicio, trecho.Tamanho);
    return trechos;
}

} // namespace

class TestRecentFrames : public QObject
{
    Q_OBJECT

private slots:
    void framesSayWhatTheStabiliserReads_data();
    void framesSayWhatTheStabiliserReads();
    void keepsOnlyTheNewestFrames();
    void parityBitIsTold();
    void bytesFedFromOutsideAreCutAsTheScaleCutsThem_data();
    void bytesFedFromOutsideAreCutAsTheScaleCutsThem();
};

void TestRecentFrames::framesSayWhatTheStabiliserReads_data()
{
    QTest::addColumn<QString>("formato");
    QTest::addColumn<int>("posicao");
    QTest::addColumn<int>("tamanho");
    QTest::addColumn<QByteArray>("quadro");
    // The parts that become the weight; the weight read (a format's display, the windows taken
    // from digit runs joined by blanks); the reason of a skipped frame (-1: none).
    QTest::addColumn<QByteArrayList>("trechos");
    QTest::addColumn<QString>("peso");
    QTest::addColumn<int>("descarte");

    QTest::newRow("ascii signed with decimals")
        << "ascii" << 1 << 0 << QByteArray("ST,GS,+0012.50kg") << QByteArrayList { "+0012.50" }
        << "12.50" << -1;
    QTest::newRow("ascii negative net in motion")
        << "ascii" << 1 << 0 << QByteArray("US,NT,-0000.35kg") << QByteArrayList { "-0000.35" }
        << "-0.35" << -1;
    QTest::newRow("ascii over range shows no weight")
        << "ascii" << 1 << 0 << QByteArray("OL,GS,--------kg") << QByteArrayList {} << "" << -1;
    QTest::newRow("ascii garbage") << "ascii" << 1 << 0 << QByteArray("XX,GS,+0012.50kg")
                                   << QByteArrayList {} << "" << int(TMotivoDescarte::Lixo);
    QTest::newRow("sics weight after blanks") << "sics" << 1 << 0 << QByteArray("S S     100.00 g")
                                              << QByteArrayList { "100.00" } << "100.00" << -1;
    QTest::newRow("sics sign apart from the digits")
        << "sics" << 1 << 0 << QByteArray("S D -    1.5 kg") << QByteArrayList { "-    1.5" }
        << "-1.5" << -1;
    QTest::newRow("sics busy") << "sics" << 1 << 0 << QByteArray("S I") << QByteArrayList {} << ""
                               << int(TMotivoDescarte::RespostaErro);
    // Status words that are digits themselves run into the weight's digits: the format says
    // where the weight is ("\002" is STX).
    QTest::newRow("toledo with digit status words")
        << "toledo" << 1 << 0 << QByteArray("\002200001250001250\r") << QByteArrayList { "001250" }
        << "1250" << -1;
    QTest::newRow("toledo leading zeros sent as blanks")
        << "toledo" << 1 << 0 << QByteArray("\002,0   1250     0\r") << QByteArrayList { "1250" }
        << "12.50" << -1;
    QTest::newRow("toledo cut frame")
        << "toledo" << 1 << 0 << QByteArray("\0022000012\r") << QByteArrayList {} << ""
        << int(TMotivoDescarte::ComprimentoInvalido);
    QTest::newRow("digit runs, every run that matches")
        << "" << 1 << 0 << QByteArray("001250\r12\r001260\r")
        << QByteArrayList { "001250", "001260" } << "001250 001260" << -1;
    QTest::newRow("digit runs, the window of each run")
        << "" << 2 << 4 << QByteArray("P 0012500 kg") << QByteArrayList { "0125" } << "0125" << -1;
    QTest::newRow("digit runs, a window past the run's end")
        << "" << 9 << 4 << QByteArray("0012500") << QByteArrayList {} << "" << -1;
    QTest::newRow("digit runs, no run matches")
        << "" << 1 << 0 << QByteArray("ST 12 kg") << QByteArrayList {} << "" << -1;
}

void TestRecentFrames::framesSayWhatTheStabiliserReads()
{
    QFETCH(QString, formato);
    QFETCH(int, posicao);
    QFETCH(int, tamanho);
    QFETCH(QByteArray, quadro);
    QFETCH(QByteArrayList, trechos);
    QFETCH(QString, peso);
    QFETCH(int, descarte);

    TRegraDigitos regra = RegraPadrao;
    regra.PosicaoInicial = posicao;
    regra.TamanhoString = tamanho;
    TQuadrosRecentes registro(Formato(formato), regra);
    registro.Registra(quadro, 1000);
    const QList<TQuadroRecente> quadros = registro.Quadros();
    QCOMPARE(quadros.size(), 1);
    const TQuadroRecente &lido = quadros.first();
    QCOMPARE(lido.RecebidoEm, 1000);
    QCOMPARE(lido.Bytes, quadro);
    QCOMPARE(Trechos(lido), trechos);
    if (formato.isEmpty()) {
        QCOMPARE(lido.Tomados.join(QLatin1Char(' ')), peso);
        QVERIFY(!lido.Leitura);
    } else {
        QCOMPARE(
            lido.Leitura && lido.Leitura->Peso ? lido.Leitura->Peso->Texto() : QString(), peso);
        QCOMPARE(lido.Descarte ? int(*lido.Descarte) : -1, descarte);
        QCOMPARE(bool(lido.Leitura), descarte < 0);
    }
}

// A 7-bit line with parity read at 8 bits: each frame is read with bit 7 left out, and the
// record says that the bit came set, so a person watching sees the line's setting is off.
void TestRecentFrames::parityBitIsTold()
{
    QByteArray comParidade("ST,GS,+0012.50kg");
    for (char &c : comParidade)
        c = char(uchar(c) | 0x80);
    TQuadrosRecentes registro(Formato("ascii"), RegraPadrao);
    registro.Registra(comParidade, 1000);
    registro.Registra("ST,GS,+0012.50kg", 2000);
    const QList<TQuadroRecente> quadros = registro.Quadros();
    QCOMPARE(quadros.size(), 2);
    QVERIFY(quadros[0].BitParidade);
    QVERIFY(!quadros[1].BitParidade);
    for (const TQuadroRecente &quadro : quadros) {
        QVERIFY(quadro.Leitura);
        QCOMPARE(quadro.Leitura->Peso->Texto(), "12.50");
        QCOMPARE(quadro.TrechosPeso.size(), 1);
        QCOMPARE(quadro.TrechosPeso.front(), (TTrechoQuadro { 6, 8 }));
    }
}

void TestRecentFrames::keepsOnlyTheNewestFrames()
{
    TQuadrosRecentes registro(Formato(QStringLiteral("ascii")), RegraPadrao);
    QVERIFY(registro.Quadros().isEmpty());
    const int enviados = 3 * TQuadrosRecentes::Capacidade + 7;
    for (int i = 0; i < enviados; ++i)
        registro.Registra(QByteArray("ST,GS,") + QByteArray::number(i) + "kg", i);
    QCOMPARE(registro.Total(), quint64(enviados));
    const QList<TQuadroRecente> quadros = registro.Quadros();
    QCOMPARE(quadros.size(), TQuadrosRecentes::Capacidade);
    for (qsizetype i = 0; i < quadros.size(); ++i) {
        const int numero = enviados - TQuadrosRecentes::Capacidade + int(i);
        QCOMPARE(quadros[i].RecebidoEm, numero);
        QCOMPARE(quadros[i].Leitura->Peso->Texto(), QString::number(numero));
    }
}

void TestRecentFrames::bytesFedFromOutsideAreCutAsTheScaleCutsThem_data()
{
    QTest::addColumn<QString>("formato");
    QTest::addColumn<QString>("inicio");
    QTest::addColumn<QString>("fim");
    QTest::addColumn<QByteArrayList>("pedacos");
    QTest::addColumn<QByteArrayList>("quadros");

    QTest::newRow("ascii split inside a frame")
        << "ascii" << QString() << QString()
        << QByteArrayList { "ST,GS,+00", "12.50kg\r\nUS,GS,+0012.40kg\r", "\n" }
        << QByteArrayList { "ST,GS,+0012.50kg", "US,GS,+0012.40kg" };
    QTest::newRow("toledo split in its status words")
        << "toledo" << QString() << QString()
        << QByteArrayList { "\0022", "00001250000000\r\002200001260000000\r" }
        << QByteArrayList { "\002200001250000000\r", "\002200001260000000\r" };
    QTest::newRow("digit runs between start and stop strings")
        << ""
        << "["
        << "]" << QByteArrayList { "xx[001250][00", "1260]" }
        << QByteArrayList { "001250", "001260" };
}

void TestRecentFrames::bytesFedFromOutsideAreCutAsTheScaleCutsThem()
{
    QFETCH(QString, formato);
    QFETCH(QString, inicio);
    QFETCH(QString, fim);
    QFETCH(QByteArrayList, pedacos);
    QFETCH(QByteArrayList, quadros);

    TRegraDigitos regra = RegraPadrao;
    regra.StartString = inicio;
    regra.StopString = fim;
    TQuadrosRecentes registro(Formato(formato), regra);
    for (const QByteArray &pedaco : pedacos)
        registro.AdicionaBytes(pedaco);
    QByteArrayList recebidos;
    for (const TQuadroRecente &quadro : registro.Quadros())
        recebidos << quadro.Bytes;
    QCOMPARE(recebidos, quadros);
}

QTEST_GUILESS_MAIN(TestRecentFrames)
#include "tst_recent_frames.moc"
