/*
 * Tests the weighing-ticket features at two levels. Pure helpers are called directly on records
 * built by Pesagem: the canonical hash text with the optional ticket fields, pairing passes into
 * tickets, the second-pass refusal rule, gross/tare/net arithmetic, and ESC/POS and PDF rendering.
 * The API tests follow a fixed order: Configura writes settings, the fixture's simulated scale
 * streams a line, a ServidorPesagens is built and started, and EsperaPeso waits for that weight to
 * be stable before anything is posted. init and cleanup give each test a fresh web fixture, and
 * initTestCase skips everything when sqlite3 or pdftotext is missing, since several tests shell
 * out to them.
 */
#include "PdfText.h"
#include "TApiPesagens.h"
#include "TAssinaturaRegistros.h"
#include "TBancoPesagens.h"
#include "TBilhete.h"
#include "TBilheteEscPos.h"
#include "TBilhetePdf.h"
#include "TConteudoBilhete.h"
#include "TRegistroPesagens.h"
#include "WebFixture.h"
#include "WebTestSupport.h"

#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace
{

// The service, the protocol and the web face as the program wires them, with the record of
// weighings.
struct ServidorPesagens {
    // Base is declared before Registro, so it is built first and Registro's initializer can take
    // Base.Servico and Base.Saida. The constructor body runs once both exist, so the address
    // handed to SetRegistro is of a fully built member. Destruction runs in reverse, so Registro
    // goes before Base.
    ServidorPesagens() { Base.Web.SetRegistro(&Registro); }
    ServidorWeb Base;
    TRegistroPesagens Registro { Base.Servico, Base.Saida };
};

// Runs the sqlite3 command-line program with the file and one SQL string as its two arguments. It
// returns the exit code, or -1 when the process does not finish within 15 seconds. The tests use
// it to build a database in an older layout and to alter stored records behind the program's back.
int Sqlite3(const QString &AArquivo, const QString &ASql)
{
    QProcess sqlite;
    sqlite.start(QStringLiteral("sqlite3"), { AArquivo, ASql });
    if (!sqlite.waitForFinished(15000))
        return -1;
    return sqlite.exitCode();
}

// A record with every field of the scale given, as a toledo scale reports it.
TPesagem Pesagem(qint64 ASeq, const QString &APeso, const QString &APassagem = {})
{
    TPesagem p;
    p.Seq = ASeq;
    // The id comes from scale 1 and the sequence, so sequence 7 gives "1-000007", as the canonical
    // text in canonicalTextKeepsOldRecords_data expects.
    p.Id = IdPesagem(1, ASeq);
    p.Momento = QDateTime(QDate(2026, 12, 13), QTime(10, 15), Qt::UTC);
    p.Visor = p.Peso = APeso;
    p.Unidade = QStringLiteral("kg");
    p.BrutoLiquido = QStringLiteral("gross");
    // An empty tare is written as null in the canonical text, which is the null after "gross" in
    // that test's expected array.
    p.Tara = QString();
    p.Formato = QStringLiteral("toledo");
    p.Origem = QStringLiteral("serial:/dev/ttyUSB0");
    p.Cliente = QStringLiteral("127.0.0.1");
    p.Referencia = QStringLiteral("T-1001");
    p.Passagem = APassagem;
    // Sixteen readable characters followed by 48 'e', 64 characters in all. The PDF test looks
    // only for the readable prefix.
    p.Hash = QByteArray("0123456789abcdef") + QByteArray(48, 'e');
    return p;
}

// A text with every blank taken out, so that a PDF's text compares whatever its line breaks.
QString SemBrancos(QString ATexto)
{
    // \s also matches newlines, and it is applied both to the extracted text and to each expected
    // string, so "12.50 kg (1-000001" still matches when the PDF splits or spaces it differently.
    return ATexto.remove(QRegularExpression(QStringLiteral("\\s")));
}

// The text of a PDF as poppler's pdftotext reads it.
QString TextoPdf(const QByteArray &APdf)
{
    // The temporary directory and the file in it are removed when pasta goes out of scope, after
    // PdfText has read the file. A failed open or short write returns an empty text, so every
    // later contains check fails instead of passing.
    QTemporaryDir pasta;
    QFile arquivo(pasta.filePath(QStringLiteral("ticket.pdf")));
    if (!arquivo.open(QIODevice::WriteOnly) || arquivo.write(APdf) != APdf.size())
        return {};
    arquivo.close();
    return PdfText(arquivo.fileName());
}

// The exact leading bytes of every ESC/POS ticket titled "TICKET", as escPosBytes builds it.
// FimEscPos is appended after the last field of every expected ticket.
const QByteArray InicioEscPos = QByteArrayLiteral("\x1b\x40\x1b\x74\x02\x1b\x61\x01\x1b\x45\x01"
                                                  "TICKET\n\x1b\x45\x00\x1b\x61\x00");
const QByteArray FimEscPos = QByteArrayLiteral("\x1b\x64\x04\x1d\x56\x42\x00");
// The block a ticket carries for a record that fails its check. The expected bytes place it both
// before and after the fields.
const QByteArray AvisoEscPos
    = QByteArrayLiteral("\x1b\x61\x01\x1b\x45\x01\x1d\x42\x01REGISTRO NO VERIFICADO: 1-000001 "
                        "mismatch\n\x1d\x42\x00\x1b\x45\x00\x1b\x61\x00");

} // namespace

// FServidor, FScale, FPorta, FPortaWeb and FDir are not declared here, so they come from the
// WebFixture base. Tests that need a running service create FServidor themselves, after calling
// Configura.
class TestTickets : public QObject, protected WebFixture<ServidorPesagens>
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void canonicalTextKeepsOldRecords_data();
    void canonicalTextKeepsOldRecords();
    void databaseOfOldRecordsVerifiesAndTakesTicketFields();
    void passesPairIntoTickets_data();
    void passesPairIntoTickets();
    void secondPassRule_data();
    void secondPassRule();
    void grossTareAndNet_data();
    void grossTareAndNet();
    void escPosBytes_data();
    void escPosBytes();
    void pdfHoldsEveryField_data();
    void pdfHoldsEveryField();
    void firstAndSecondPassThroughTheApi();
    void passesStillBeingWrittenCount();
    void badTicketFieldsAreRefused_data();
    void badTicketFieldsAreRefused();

private:
    void Configura();
    bool EsperaPeso(const QString &AWeight);
    RespostaLida Registra(const QByteArray &ACorpo);
    RespostaLida Get(const QByteArray &ACaminho);
};

void TestTickets::initTestCase()
{
    // A QSKIP in initTestCase skips every test function, not just one. That is needed because the
    // database and PDF tests cannot run without these two programs.
    for (const char *programa : { "sqlite3", "pdftotext" })
        if (QStandardPaths::findExecutable(QLatin1String(programa)).isEmpty())
            QSKIP(qPrintable(
                QStringLiteral("%1 is not installed (scripts/install-deps.sh installs it)")
                    .arg(QLatin1String(programa))));
}

void TestTickets::init()
{
    SetUpWebTest();
}

void TestTickets::cleanup()
{
    TearDownWebTest();
}

void TestTickets::Configura()
{
    // The settings point scale 1 at the fixture's simulated serial device at 9600 baud, in the
    // format of the lines the tests stream, such as "S S      12.50 kg". They also set the service
    // and HTTP ports the fixture chose. The tests call this before constructing ServidorPesagens.
    WriteSettings(QStringLiteral("[GERAL]\nPortaHost=%1\nTempoLeituraCom=100\n"
                                 "TipoLeituraOrigem_BL1=S\nFormato_BL1=sics\n"
                                 "[frameConfiguracaoSerialBL1]\nPort=%2\nBaudRate=9600\n"
                                 "[HTTP]\nPorta=%3\n[REGISTRO]\nRajadaRegistros=100\n")
                      .arg(FPorta)
                      .arg(FScale->DevicePath())
                      .arg(FPortaWeb));
}

// Compares the stable weight as text, so "12.50" must match exactly and 12.5 would not. The API
// tests call this after each newly streamed line so that the record posted next is taken at that
// weight and not at the previous one.
bool TestTickets::EsperaPeso(const QString &AWeight)
{
    return WaitFor([&] {
        const TInstantaneoBalanca i = FServidor->Base.Servico.Instantaneo(1);
        return i.EstavelEm.isValid() && i.PesoEstavel == AWeight
            && i.Estado == TEstadoBalanca::Lendo;
    });
}

// Posts a JSON body to the weighings endpoint of scale 1 on the fixture's web port. Get sends a
// bare GET, and its path may carry a query such as ?size=a5.
RespostaLida TestTickets::Registra(const QByteArray &ACorpo)
{
    return Pedido(FPortaWeb, "POST", "/api/v1/scales/1/weighings",
        { { "Content-Type", "application/json" } }, ACorpo);
}

RespostaLida TestTickets::Get(const QByteArray &ACaminho)
{
    return Pedido(FPortaWeb, "GET", ACaminho);
}

// A record without the ticket's fields hashes the text it always had; any of them given is
// hashed with it.
void TestTickets::canonicalTextKeepsOldRecords_data()
{
    QTest::addColumn<TPesagem>("pesagem");
    QTest::addColumn<QByteArray>("texto");

    // The canonical array of a record with no ticket field. When any ticket field is set, four
    // more elements follow in the order pass, vehicle, product, operator, with "" for each absent
    // one. Vehicle alone gives ,"","AB-1234","","" and the full row gives
    // ,"second","AB-1234","Trigo","Ana".
    const QByteArray antigo = R"([7,"1-000007","2026-12-13T10:15:00.000Z",1,"12.50","12.50",)"
                              R"("kg","gross",null,"toledo","serial:/dev/ttyUSB0","127.0.0.1",)"
                              R"("T-1001",0)";
    QTest::newRow("without ticket fields") << Pesagem(7, QStringLiteral("12.50")) << antigo + "]";
    TPesagem veiculo = Pesagem(7, QStringLiteral("12.50"));
    veiculo.Veiculo = QStringLiteral("AB-1234");
    QTest::newRow("vehicle only") << veiculo << antigo + R"(,"","AB-1234","",""])";
    TPesagem todos = Pesagem(7, QStringLiteral("12.50"), PassagemSegunda);
    todos.Veiculo = QStringLiteral("AB-1234");
    todos.Produto = QStringLiteral("Trigo");
    todos.Operador = QStringLiteral("Ana");
    QTest::newRow("every field") << todos << antigo + R"(,"second","AB-1234","Trigo","Ana"])";
}

void TestTickets::canonicalTextKeepsOldRecords()
{
    QFETCH(TPesagem, pesagem);
    QFETCH(QByteArray, texto);
    // The comparison is byte-exact, so any change in element order, quoting or null handling would
    // change the hash of every stored record.
    QCOMPARE(TextoCanonico(pesagem), texto);
}

// A file made before the ticket's fields existed verifies as it is, read only (its record holds
// in the chain, unsigned as records of that time are); opened for writing it gets their columns
// and takes records with them, and the chain holds across both.
void TestTickets::databaseOfOldRecordsVerifiesAndTakesTicketFields()
{
    // The database is built directly with the old schema, whose pesagens table has no ticket
    // columns. The one record's hash is computed from HashInicial, and estado stores that same
    // hash as ultimo_hash, so the one-record chain links as written.
    const QString arquivo = FDir->filePath(QStringLiteral("antigo.sqlite"));
    TPesagem antigo = Pesagem(1, QStringLiteral("12.50"));
    antigo.Hash = HashPesagem(HashInicial, antigo);
    const QString sql = QStringLiteral(
        "CREATE TABLE pesagens (seq INTEGER PRIMARY KEY, id TEXT NOT NULL, time TEXT NOT "
        "NULL, scale INTEGER NOT NULL, display TEXT NOT NULL, weight TEXT NOT NULL, unit "
        "TEXT, gross_net TEXT, tare TEXT, format TEXT NOT NULL, source TEXT NOT NULL, "
        "client TEXT NOT NULL, reference TEXT NOT NULL, settings_counter INTEGER NOT NULL, "
        "hash TEXT NOT NULL);"
        "CREATE TABLE estado (chave TEXT PRIMARY KEY, valor TEXT NOT NULL);"
        "INSERT INTO pesagens VALUES (1, '1-000001', '%1', 1, '12.50', '12.50', 'kg', "
        "'gross', NULL, 'toledo', 'serial:/dev/ttyUSB0', '127.0.0.1', 'T-1001', 0, '%2');"
        "INSERT INTO estado VALUES ('ultimo_seq', '1'), ('ultimo_hash', '%2');")
                            .arg(TextoMomento(antigo.Momento), QString::fromLatin1(antigo.Hash));
    QCOMPARE(Sqlite3(arquivo, sql), 0);

    // The old record was never signed, so verification reports exactly one failure, SemAssinatura
    // on seq 1. soSemAssinatura accepts nothing else, so a hash mismatch or a second failure would
    // fail the test.
    const auto chave = TAssinaturaRegistros::CarregaOuCria(ArquivoChaveRegistros(arquivo));
    const auto soSemAssinatura = [](const TVerificacaoCadeia &AVerificacao) {
        return AVerificacao.Falhas.size() == 1 && AVerificacao.Falhas[0].Seq == 1
            && AVerificacao.Falhas[0].Motivo == TConferencia::SemAssinatura;
    };
    TVerificacaoCadeia lida;
    // Read-only verification must not throw on the missing columns. The file is checked as it
    // stands, without being altered.
    QVERIFY_THROWS_NO_EXCEPTION(lida = VerificaArquivoPesagens(arquivo, chave));
    QCOMPARE(lida.Registros, 1);
    QVERIFY(soSemAssinatura(lida));

    // Opening for writing adds the new columns. The new record is passed with Seq 0 and is found
    // afterwards as 1-000002, the next after the old one, and the chain of two still shows only
    // the old record's missing signature.
    TBancoPesagens banco(arquivo, TBancoPesagens::TModo::Escrita, chave);
    TPesagem novo = Pesagem(0, QStringLiteral("4.30"), PassagemPrimeira);
    novo.Veiculo = QStringLiteral("AB-1234");
    QList<TGravacao> gravacoes { { novo, {} } };
    banco.Grava(gravacoes);
    const TVerificacaoCadeia escrita = banco.Verifica();
    QCOMPARE(escrita.Registros, 2);
    QVERIFY(soSemAssinatura(escrita));
    QCOMPARE(banco.Busca(QStringLiteral("1-000002"))->Veiculo, QStringLiteral("AB-1234"));
    // The old record reads back with an empty pass, because the column added for it holds nothing.
    QCOMPARE(banco.Busca(QStringLiteral("1-000001"))->Passagem, QString());

    // The vehicle is in the hash: changed by hand, the record no longer holds.
    QCOMPARE(
        Sqlite3(arquivo, QStringLiteral("UPDATE pesagens SET vehicle = 'XY-9' WHERE seq = 2")), 0);
    // The same open TBancoPesagens sees the change made by the separate sqlite3 process, so Busca
    // checks the record as it is read, not from a cached result.
    QCOMPARE(banco.Busca(QStringLiteral("1-000002"))->Conferencia, TConferencia::NaoConfere);
}

// Passes of one reference, oldest first ("f" first, "s" second), and the tickets they make.
void TestTickets::passesPairIntoTickets_data()
{
    // Each letter becomes one record whose Seq is its 1-based position. In the expected string,
    // each ticket is "first-second", with nothing after the dash while the ticket is still open.
    QTest::addColumn<QString>("passagens");
    QTest::addColumn<QString>("bilhetes");

    QTest::newRow("one open") << "f"
                              << "1-";
    QTest::newRow("completed") << "fs"
                               << "1-2";
    QTest::newRow("completed, then open") << "fsf"
                                          << "1-2 3-";
    // In "ffs" the second 'f' opens a new ticket and leaves ticket 1 open, and the 's' completes
    // ticket 2. The next rows show that an 's' with no open first is dropped, whether it comes
    // before any first or after the ticket is already completed.
    QTest::newRow("a second first replaces nothing") << "ffs"
                                                     << "1- 2-3";
    QTest::newRow("stray second") << "sfs"
                                  << "2-3";
    QTest::newRow("second twice") << "fss"
                                  << "1-2";
}

void TestTickets::passesPairIntoTickets()
{
    QFETCH(QString, passagens);
    QFETCH(QString, bilhetes);
    QList<TPesagem> lista;
    for (qsizetype i = 0; i < passagens.size(); ++i)
        lista << Pesagem(
            i + 1, QStringLiteral("1"), passagens[i] == u'f' ? PassagemPrimeira : PassagemSegunda);
    QStringList achados;
    for (const TBilhete &b : BilhetesDasPassagens(lista))
        achados << QStringLiteral("%1-%2")
                       .arg(b.Primeira.Seq)
                       .arg(b.Segunda ? QString::number(b.Segunda->Seq) : QString());
    QCOMPARE(achados.join(QLatin1Char(' ')), bilhetes);
}

void TestTickets::secondPassRule_data()
{
    // ultima is the pass of the reference's last record, with empty meaning there is none. unidade
    // is the unit of the current reading. Pesagem always records "kg", so both "lb" and a missing
    // unit differ from it.
    QTest::addColumn<QString>("ultima");
    QTest::addColumn<QString>("unidade");
    QTest::addColumn<QString>("codigo");

    QTest::newRow("open, same unit") << PassagemPrimeira << "kg" << QString();
    QTest::newRow("no first pass") << QString() << "kg"
                                   << "no-first-pass";
    QTest::newRow("completed") << PassagemSegunda << "kg"
                               << "ticket-completed";
    QTest::newRow("other unit") << PassagemPrimeira << "lb"
                                << "other-unit";
    QTest::newRow("a scale without unit after one with")
        << PassagemPrimeira << QString() << "other-unit";
}

void TestTickets::secondPassRule()
{
    QFETCH(QString, ultima);
    QFETCH(QString, unidade);
    QFETCH(QString, codigo);
    const std::optional<TPesagem> passagem = ultima.isEmpty()
        ? std::nullopt
        : std::optional<TPesagem>(Pesagem(1, QStringLiteral("1"), ultima));
    // std::nullopt means the second pass is allowed. Any refusal must give both the expected code
    // and a non-empty text.
    const std::optional<TRecusaPassagem> recusa = RecusaSegunda(passagem, unidade);
    QCOMPARE(recusa ? CodigoRecusaPassagem(*recusa) : QString(), codigo);
    if (recusa)
        QVERIFY(!TextoRecusaPassagem(*recusa).isEmpty());
}

void TestTickets::grossTareAndNet_data()
{
    QTest::addColumn<QString>("primeira");
    QTest::addColumn<QString>("segunda");
    // The expected list is gross, tare, net. The order of the two passes does not matter, because
    // the heavier weight is the gross.
    QTest::addColumn<QStringList>("gtn");

    QTest::newRow("full first") << "12500"
                                << "4300" << QStringList { "12500", "4300", "8200" };
    QTest::newRow("empty first") << "4300"
                                 << "12500" << QStringList { "12500", "4300", "8200" };
    // The result takes the larger number of decimals: 12.5 and 4.35 give gross 12.50, tare 4.35
    // and net 8.15. In "equal", 7.000 less 7.000 keeps three decimals as 0.000, and in "below
    // zero" 3.10 less -0.20 gives 3.30.
    QTest::newRow("decimals of both") << "12.5"
                                      << "4.35" << QStringList { "12.50", "4.35", "8.15" };
    QTest::newRow("equal") << "7.000"
                           << "7.000" << QStringList { "7.000", "7.000", "0.000" };
    QTest::newRow("below zero") << "-0.20"
                                << "3.10" << QStringList { "3.10", "-0.20", "3.30" };
}

void TestTickets::grossTareAndNet()
{
    QFETCH(QString, primeira);
    QFETCH(QString, segunda);
    QFETCH(QStringList, gtn);
    const TPesosBilhete pesos = PesosBilhete(Pesagem(1, primeira), Pesagem(2, segunda));
    QCOMPARE(QStringList({ pesos.Bruto, pesos.Tara, pesos.Liquido }), gtn);
}

void TestTickets::escPosBytes_data()
{
    QTest::addColumn<QString>("aviso");
    QTest::addColumn<QString>("rotulo");
    QTest::addColumn<QString>("valor");
    QTest::addColumn<QByteArray>("bytes");

    // The line is 48 characters wide, with the label at the left and the value at the right:
    // "Pesaje" (6) plus 34 spaces plus "1-000001" (8) makes 48.
    QTest::newRow("value beside its label")
        << QString() << "Pesaje"
        << "1-000001" << InicioEscPos + "Pesaje" + QByteArray(34, ' ') + "1-000001\n" + FimEscPos;
    const QString resumo = QString(40, u'a') + QString(24, u'b');
    // A 64-character value does not fit beside its label, so the label takes a line of its own.
    // The value then fills 48 characters (40 'a' and 8 'b'), and its last 16 'b' are pushed right
    // behind 32 spaces.
    QTest::newRow("value on lines of its own")
        << QString() << "Ejecutable SHA-256" << resumo
        << InicioEscPos + "Ejecutable SHA-256\n" + QByteArray(40, 'a') + QByteArray(8, 'b') + "\n"
            + QByteArray(32, ' ') + QByteArray(16, 'b') + "\n" + FimEscPos;
    // Each accented character becomes one byte, keeping the arithmetic at 7 plus 40 plus 1 equals
    // 48. SemValor prints as "-", and NaoPesado in the next row prints as "NO PESADO".
    QTest::newRow("accents and the empty box")
        << QString() << "Báscula" << SemValor
        << InicioEscPos + "B\xa0scula" + QByteArray(40, ' ') + "-\n" + FimEscPos;
    QTest::newRow("second pass not weighed")
        << QString() << "2ª pesada" << NaoPesado
        << InicioEscPos + "2\xa6 pesada" + QByteArray(30, ' ') + "NO PESADO\n" + FimEscPos;
    // Control characters from a client's text are each replaced by '?', while printable ones such
    // as '@' stay. So "AB", ESC, "@", newline, "1" becomes "AB?@?1", and a client value can
    // neither send printer commands nor break the line.
    QTest::newRow("control characters of a client's text") << QString() << "Vehículo"
                                                           << "AB\x1b\x40\n1"
                                                           << InicioEscPos
            + "Veh\xa1"
              "culo"
            + QByteArray(34, ' ') + "AB?@?1\n" + FimEscPos;
    QTest::newRow("record that fails its check") << "REGISTRO NO VERIFICADO: 1-000001 mismatch"
                                                 << "Pesaje"
                                                 << "1-000001"
                                                 << InicioEscPos + AvisoEscPos + "Pesaje"
            + QByteArray(34, ' ') + "1-000001\n" + AvisoEscPos + FimEscPos;
}

void TestTickets::escPosBytes()
{
    QFETCH(QString, aviso);
    QFETCH(QString, rotulo);
    QFETCH(QString, valor);
    QFETCH(QByteArray, bytes);
    // Holds the title, the warning (empty when the record checks) and the label/value pairs in
    // print order.
    const TConteudoBilhete conteudo { QStringLiteral("TICKET"), aviso, { { rotulo, valor } } };
    QCOMPARE(BilheteEscPos(conteudo), bytes);
}

// Every field of the ticket in the text of its PDF, on both papers.
void TestTickets::pdfHoldsEveryField_data()
{
    QTest::addColumn<TDadosBilhete>("dados");
    QTest::addColumn<QStringList>("textos");

    const QString resumo = QString(64, u'c');
    // Labels and values expected on every ticket whatever its state. The key fingerprint label is
    // among them even when no fingerprint is given.
    const QStringList sempre { "TICKET DE PESAJE", "Pesaje", "1-000002", "Secuencia",
        "Fecha y hora", "2026-12-13 10:15:00 UTC", "Báscula", "Origen", "serial:/dev/ttyUSB0",
        "Formato", "toledo", "Unidad", "Referencia", "T-1001", "Vehículo", "Producto", "Operador",
        "Versión", "9.9.9", "Ejecutable SHA-256", resumo, "Hash", "0123456789abcdef",
        "Huella de la clave" };

    TPesagem primeira = Pesagem(1, QStringLiteral("12.50"), PassagemPrimeira);
    primeira.Veiculo = QStringLiteral("AB-1234");
    primeira.Operador = QStringLiteral("Ana");
    TPesagem segunda = Pesagem(2, QStringLiteral("4.30"), PassagemSegunda);
    segunda.Produto = QStringLiteral("Trigo");
    segunda.Tara = QStringLiteral("0.50");
    // After the printed record and its ticket come the version, the executable digest and the key
    // fingerprint, matching the "Versión", "Ejecutable SHA-256" and "Huella de la clave" values
    // checked.
    const TDadosBilhete completo { segunda, TBilhete { primeira, segunda }, "9.9.9", resumo,
        "SHA256:0f1e2d" };
    // 12.50 less 4.30 prints as "8.20 kg". The second pass's tare of 0.50 appears under "Tara
    // preset (PT)", separate from the ticket's own "Tara (T)".
    QTest::newRow("completed") << completo
                               << sempre
            + QStringList { "1ª pesada", "12.50 kg (1-000001", "2ª pesada", "4.30 kg (1-000002",
                  "Bruto (G)", "Tara (T)", "Neto (N)", "8.20 kg", "Tara preset (PT)", "0.50 kg",
                  "AB-1234", "Trigo", "Ana", "SHA256:0f1e2d" };
    TDadosBilhete aberto { Pesagem(2, QStringLiteral("12.50"), PassagemPrimeira),
        TBilhete { Pesagem(2, QStringLiteral("12.50"), PassagemPrimeira), std::nullopt }, "9.9.9",
        resumo, {} };
    // An open ticket marks its unweighed second pass "NO PESADO" and its empty weight boxes with
    // "—".
    QTest::newRow("open, every empty box marked")
        << aberto
        << sempre + QStringList { "2ª pesada", "NO PESADO", "Bruto (G)", "—", "Neto (N)" };
    // A record with no ticket and no pass prints its weight under "Peso (G)". Set to NaoConfere,
    // it carries the warning with its id.
    TDadosBilhete falho { Pesagem(2, QStringLiteral("12.50")), std::nullopt, "9.9.9", resumo, {} };
    falho.Pesagem.Conferencia = TConferencia::NaoConfere;
    QTest::newRow("record that fails its check") << falho
                                                 << sempre
            + QStringList { "REGISTRO NO VERIFICADO: 1-000002 mismatch", "Peso (G)", "12.50 kg" };
}

void TestTickets::pdfHoldsEveryField()
{
    QFETCH(TDadosBilhete, dados);
    QFETCH(QStringList, textos);
    // Every expected text must appear on both paper sizes. The "%PDF" check rejects output that is
    // not a PDF before extracting its text.
    for (const TPapelBilhete papel : { TPapelBilhete::Rolo80, TPapelBilhete::A5 }) {
        const QByteArray pdf = BilhetePdf(ConteudoBilhete(dados), papel);
        QVERIFY(pdf.startsWith("%PDF"));
        const QString texto = SemBrancos(TextoPdf(pdf));
        for (const QString &t : textos)
            QVERIFY2(texto.contains(SemBrancos(t)), qPrintable(t + QStringLiteral(" in ") + texto));
    }
}

// A ticket weighed in two passes through the API, every refusal of a second pass, the ticket
// read by its reference, and its printed forms (the one of a record changed by hand says so).
void TestTickets::firstAndSecondPassThroughTheApi()
{
    Configura();
    FScale->Stream(QByteArray("S S      12.50 kg\r\n"));
    FServidor = std::make_unique<ServidorPesagens>();
    FServidor->Base.Inicia();
    QVERIFY(EsperaPeso(QStringLiteral("12.50")));

    // A second pass before any first for the reference is refused with 409.
    RespostaLida r = Registra(R"({"reference": "T-1001", "pass": "second"})");
    QCOMPARE(r.Status, 409);
    QCOMPARE(r.Json().value("code").toString(), QStringLiteral("no-first-pass"));
    // This first pass becomes record 1-000001. The response echoes the pass and the vehicle, and
    // the ticket then exists but is not completed.
    r = Registra(R"({"reference": "T-1001", "pass": "first", "vehicle": "AB-1234",)"
                 R"( "operator": "Ana"})");
    QCOMPARE(r.Status, 201);
    QCOMPARE(r.Json().value("pass").toString(), QStringLiteral("first"));
    QCOMPARE(r.Json().value("vehicle").toString(), QStringLiteral("AB-1234"));
    QCOMPARE(Get("/api/v1/tickets/T-1001").Json().value("completed").toBool(), false);

    FScale->Stream(QByteArray("S S       4.30 kg\r\n"));
    QVERIFY(EsperaPeso(QStringLiteral("4.30")));
    // Taken at 4.30 kg, this becomes 1-000002 and completes T-1001, so the repeat on the next call
    // is refused as completed.
    r = Registra(R"({"reference": "T-1001", "pass": "second", "product": "Trigo"})");
    QCOMPARE(r.Status, 201);
    r = Registra(R"({"reference": "T-1001", "pass": "second"})");
    QCOMPARE(r.Status, 409);
    QCOMPARE(r.Json().value("code").toString(), QStringLiteral("ticket-completed"));

    const QJsonObject bilhete = Get("/api/v1/tickets/T-1001").Json();
    QCOMPARE(bilhete.value("completed").toBool(), true);
    QCOMPARE(bilhete.value("first").toObject().value("id").toString(), QStringLiteral("1-000001"));
    QCOMPARE(bilhete.value("second").toObject().value("id").toString(), QStringLiteral("1-000002"));
    // The ticket's weights come back as JSON numbers: 12.50 and 4.30 give gross 12.5, tare 4.3 and
    // net 8.2.
    QCOMPARE(bilhete.value("gross").toDouble(), 12.5);
    QCOMPARE(bilhete.value("tare").toDouble(), 4.3);
    QCOMPARE(bilhete.value("net").toDouble(), 8.2);
    QCOMPARE(Get("/api/v1/tickets/T-9999").Status, 404);

    // This first pass is taken at the 4.30 kg still on the scale. The second pass at 9.50 lb is
    // then refused for its unit.
    r = Registra(R"({"reference": "T-1002", "pass": "first"})");
    QCOMPARE(r.Status, 201);
    FScale->Stream(QByteArray("S S       9.50 lb\r\n"));
    QVERIFY(EsperaPeso(QStringLiteral("9.50")));
    r = Registra(R"({"reference": "T-1002", "pass": "second"})");
    QCOMPARE(r.Status, 409);
    QCOMPARE(r.Json().value("code").toString(), QStringLiteral("other-unit"));

    // The A5 PDF of record 2 holds both passes, the net, the ticket fields from both passes, and
    // the format set by Configura. "a4" is refused with 400, and an unknown record gets 404.
    const RespostaLida pdf = Get("/api/v1/weighings/1-000002/ticket.pdf?size=a5");
    QCOMPARE(pdf.Status, 200);
    QCOMPARE(pdf.Campos.value("content-type"), QByteArray("application/pdf"));
    const QString texto = SemBrancos(TextoPdf(pdf.Corpo));
    for (const char *campo :
        { "12.50kg(1-000001", "4.30kg(1-000002", "8.20kg", "AB-1234", "Trigo", "Ana", "sics" })
        QVERIFY2(texto.contains(QLatin1String(campo)), campo);
    QCOMPARE(Get("/api/v1/weighings/1-000002/ticket.pdf?size=a4").Status, 400);
    QCOMPARE(Get("/api/v1/weighings/1-000009/ticket.pdf").Status, 404);
    // Record 1, the first pass, still prints the whole completed ticket. "Neto (N)" (8) plus 33
    // spaces plus "8.20 kg" (7) fills the 48-character line.
    const RespostaLida escpos = Get("/api/v1/weighings/1-000001/ticket.escpos");
    QCOMPARE(escpos.Status, 200);
    QVERIFY(escpos.Corpo.contains("Neto (N)" + QByteArray(33, ' ') + "8.20 kg\n"));
    QVERIFY(!escpos.Corpo.contains("NO VERIFICADO"));

    // Altering seq 1 breaks the first pass, so the ticket printed for record 2, which includes
    // that pass, carries the warning for 1-000001 in both ESC/POS and PDF.
    QCOMPARE(Sqlite3(QStringLiteral("pesagens.sqlite"),
                 QStringLiteral("UPDATE pesagens SET vehicle = 'XY-9' WHERE seq = 1")),
        0);
    QVERIFY(Get("/api/v1/weighings/1-000002/ticket.escpos")
                .Corpo.contains("REGISTRO NO VERIFICADO: 1-000001 mismatch"));
    QVERIFY(SemBrancos(TextoPdf(Get("/api/v1/weighings/1-000002/ticket.pdf").Corpo))
                .contains(QStringLiteral("REGISTRONOVERIFICADO:1-000001mismatch")));
}

// The rules are decided when a pass is asked: a second pass right after its first, while the
// first is still being written, completes it, and another second pass after that is refused at
// once.
void TestTickets::passesStillBeingWrittenCount()
{
    Configura();
    FScale->Stream(QByteArray("S S      12.50 kg\r\n"));
    FServidor = std::make_unique<ServidorPesagens>();
    FServidor->Base.Inicia();
    QVERIFY(EsperaPeso(QStringLiteral("12.50")));
    QList<int> respostas;
    // Calls the record directly instead of going through HTTP. An empty result means the pass was
    // accepted and will be answered through the callback. A filled result is an immediate refusal.
    const auto registra = [&](const QString &APassagem) {
        return FServidor->Registro.Registra(1, QStringLiteral("T-7"), QStringLiteral("10.0.0.9"),
            [&respostas](const TResultadoRegistro &AResultado) { respostas << AResultado.Status; },
            {}, { APassagem, {}, {}, {} });
    };
    // Both calls are accepted before either is written. The third is refused on the spot because
    // the pending second pass already counts as completing T-7.
    QVERIFY(!registra(PassagemPrimeira));
    QVERIFY(!registra(PassagemSegunda));
    const std::optional<TResultadoRegistro> terceira = registra(PassagemSegunda);
    QVERIFY(terceira);
    QCOMPARE(terceira->Codigo, QStringLiteral("ticket-completed"));
    // Only the two accepted passes ever answer through the callback, both with 201, and after that
    // the ticket reads as completed.
    QVERIFY(WaitFor([&] { return respostas.size() == 2; }));
    QCOMPARE(respostas, QList<int>({ 201, 201 }));
    QCOMPARE(Get("/api/v1/tickets/T-7").Json().value("completed").toBool(), true);
}

void TestTickets::badTicketFieldsAreRefused_data()
{
    QTest::addColumn<QByteArray>("corpo");
    QTest::addColumn<QString>("erro");

    QTest::newRow("unknown pass") << QByteArray(R"({"reference": "T-1", "pass": "third"})")
                                  << "'pass' must be \"first\" or \"second\"";
    QTest::newRow("pass without reference")
        << QByteArray(R"({"pass": "first"})") << "'pass' needs a 'reference'";
    // The limits are 16 characters for a vehicle and 64 for a product, and the rows use 17 and 65,
    // one over each limit.
    QTest::newRow("vehicle of 17 characters") << QByteArray(R"({"vehicle": "ABCDEFGHIJKLMNOPQ"})")
                                              << "'vehicle' holds at most 16 characters";
    QTest::newRow("product not a text")
        << QByteArray(R"({"product": 7})") << "'product' must be a text";
    QTest::newRow("operator with a lone surrogate")
        << QByteArray(R"({"operator": "\ud800"})") << "'operator' must be valid Unicode text";
    QTest::newRow("product of 65 characters")
        << QByteArray(R"({"product": ")" + QByteArray(65, 'p') + R"("})")
        << "'product' holds at most 64 characters";
}

void TestTickets::badTicketFieldsAreRefused()
{
    QFETCH(QByteArray, corpo);
    QFETCH(QString, erro);
    Configura();
    FScale->Stream(QByteArray("S S      12.50 kg\r\n"));
    FServidor = std::make_unique<ServidorPesagens>();
    // No EsperaPeso here: the body is refused with 400 and its exact error text without waiting
    // for a stable reading.
    FServidor->Base.Inicia();
    const RespostaLida r = Registra(corpo);
    QCOMPARE(r.Status, 400);
    QCOMPARE(r.Json().value("error").toString(), erro);
}

// QTEST_MAIN supplies main. Because Q_OBJECT is used in this .cpp file, the generated moc file
// must be included at its end.
QTEST_MAIN(TestTickets)
#include "tst_tickets.moc"
