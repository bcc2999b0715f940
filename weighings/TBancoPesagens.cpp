/*
 * Keeps weighings in an SQLite file as a hash chain whose numbers and links are shared with
 * settings events, and reads them back checked. A writer creates or upgrades the tables and
 * prepares one INSERT. Each write transaction takes the head from the estado table, numbers and
 * hashes each new record or event over the one before it, signs it when the key can sign, and
 * stores the new head. A reader opens the file read-only and fits its column list to it. Records
 * read go through LeConferidas, which judges each row against the head, and Verifica walks the
 * whole file.
 */
#include "TBancoPesagens.h"

#include "Errors.h"
#include "TAssinaturaRegistros.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include <algorithm>
#include <atomic>

namespace
{

// How long a write waits for another program that holds the file's lock, in milliseconds.
// A registration's client waits for it, so the wait stays short.
constexpr int EsperaBloqueioMs = 200;

// Keys of the estado table: the chain head (last number and hash), and the settings summary,
// values and counter last stored.
const QString ChaveUltimoSeq = QStringLiteral("ultimo_seq");
const QString ChaveUltimoHash = QStringLiteral("ultimo_hash");
const QString ChaveContador = QStringLiteral("contador_configuracao");
const QString ChaveResumo = QStringLiteral("resumo_configuracao");
const QString ChaveValores = QStringLiteral("valores_configuracao");

// The order must match the value list in Grava, which binds FInsercao's twenty placeholders by
// position.
const QString Colunas = QStringLiteral("seq, id, time, scale, display, weight, unit, gross_net, "
                                       "tare, format, source, client, reference, "
                                       "settings_counter, hash, signature, pass, vehicle, product, "
                                       "operator");
// The columns of a record read back as "p" but its signature.
const QString ColunasLidasSemAssinatura
    = QStringLiteral("p.seq, p.id, p.time, p.scale, p.display, p.weight, p.unit, p.gross_net, "
                     "p.tare, p.format, p.source, p.client, p.reference, p.settings_counter, "
                     "p.hash");
// After them, the signature and the hash of the record before it.
const QString ColunaAssinatura = QStringLiteral(", p.signature");
// The previous hash comes from the row numbered one less. A missing row yields NULL, which
// HashAnterior turns into nullopt.
const QString ColunaHashAnterior
    = QStringLiteral(", (SELECT a.hash FROM pesagens AS a WHERE a.seq = p.seq - 1)");
// The hash before a record "p" of a file with settings events: a weighing's or an event's.
const QString ColunaHashAnteriorComEventos
    = QStringLiteral(", COALESCE((SELECT a.hash FROM pesagens AS a WHERE a.seq = p.seq - 1), "
                     "(SELECT e.hash FROM eventos AS e WHERE e.seq = p.seq - 1))");
// LeEventos reads these at positions 0 to 8, and the previous hash it appends lands at 9.
const QString ColunasEvento
    = QStringLiteral("p.seq, p.time, p.key, p.old_value, p.new_value, p.origin, "
                     "p.settings_counter, p.hash, p.signature");
// The key of the event that records a counter no event covered yet.
const QString ChaveEventoContador = QStringLiteral("settingsCounter");
// The ticket's columns, which a file made before they existed lacks: read there as empty.
const QStringList ColunasBilhete { QStringLiteral("pass"), QStringLiteral("vehicle"),
    QStringLiteral("product"), QStringLiteral("operator") };

// An idempotency key is kept this long at least after its registration.
constexpr qint64 RetencaoChavesMs = qint64(24) * 60 * 60 * 1000;

[[noreturn]] void Falha(const QString &AOnde, const QSqlError &AErro)
{
    // The driver's own text is preferred, and Qt's text is used when the driver gave none.
    const QString motivo = AErro.databaseText().isEmpty() ? AErro.text() : AErro.databaseText();
    throw EInOutError(AOnde + QStringLiteral(": ") + motivo);
}

QVariant TextoOuNulo(const QString &ATexto)
{
    return ATexto.isNull() ? QVariant() : QVariant(ATexto);
}

// A column that is never NULL: a null text is stored empty.
QVariant Texto(const QString &ATexto)
{
    return ATexto.isNull() ? QVariant(QStringLiteral("")) : QVariant(ATexto);
}

// A column that may be NULL: a null text stays null, an empty text stays empty.
QString LeTextoOuNulo(const QVariant &AValor)
{
    if (AValor.isNull())
        return QString();
    const QString texto = AValor.toString();
    // A stored empty value may come back as a null QString. It is made empty so that callers can
    // still tell an empty column from a NULL.
    return texto.isNull() ? QStringLiteral("") : texto;
}

TPesagem LePesagem(const QSqlQuery &q)
{
    // Positions follow ColunasLidas: 0–14 are the record, 15 the signature (NULL when the file
    // lacks the column), 16 the previous hash and 17–20 the ticket fields.
    TPesagem p;
    p.Seq = q.value(0).toLongLong();
    p.Id = q.value(1).toString();
    p.Momento = QDateTime::fromString(q.value(2).toString(), Qt::ISODateWithMs);
    p.Balanca = q.value(3).toInt();
    p.Visor = q.value(4).toString();
    p.Peso = q.value(5).toString();
    p.Unidade = LeTextoOuNulo(q.value(6));
    p.BrutoLiquido = LeTextoOuNulo(q.value(7));
    p.Tara = LeTextoOuNulo(q.value(8));
    p.Formato = q.value(9).toString();
    p.Origem = q.value(10).toString();
    p.Cliente = q.value(11).toString();
    p.Referencia = q.value(12).toString();
    p.ContadorConfiguracao = q.value(13).toLongLong();
    p.Hash = q.value(14).toString().toLatin1();
    p.Passagem = q.value(17).toString();
    p.Veiculo = q.value(18).toString();
    p.Produto = q.value(19).toString();
    p.Operador = q.value(20).toString();
    p.Assinatura = q.value(15).toString().toLatin1();
    return p;
}

// The hash that the record read by q chains over (in column AColuna): the first record's is
// fixed, any other's is that of the record before it, when that one is there.
std::optional<QByteArray> HashAnterior(const QSqlQuery &q, qint64 ASeq, int AColuna = 16)
{
    // Record 1 has nothing before it, so it chains over HashInicial whatever the column holds.
    if (ASeq == 1)
        return HashInicial;
    const QVariant anterior = q.value(AColuna);
    if (anterior.isNull())
        return std::nullopt;
    return anterior.toString().toLatin1();
}

// A statement that failed to prepare names its own fault (a missing table, say) instead of
// leaving exec to report a mismatch of parameters.
void Prepara(QSqlQuery &AConsulta, const QString &ASql, const QString &AOnde)
{
    if (!AConsulta.prepare(ASql))
        Falha(AOnde, AConsulta.lastError());
}

QString NovaConexao()
{
    // A connection name can be registered only once, so each instance takes the next number. For
    // example, the first two instances get pesagens-1 and pesagens-2.
    static std::atomic<int> contador { 0 };
    return QStringLiteral("pesagens-%1").arg(++contador);
}

} // namespace

TBancoPesagens::TBancoPesagens(
    const QString &AArquivo, TModo AModo, std::shared_ptr<const TAssinaturaRegistros> AChave)
    : FArquivo(AArquivo)
    , FChave(std::move(AChave))
    , FConexao(NovaConexao())
{
    // A reader checks that the file exists first, so the failure names the missing file plainly.
    if (AModo == TModo::Leitura && !QFileInfo(AArquivo).isFile())
        throw EInOutError(QStringLiteral("no such database file: ") + AArquivo);
    {
        QSqlDatabase banco = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), FConexao);
        if (!banco.isValid()) {
            // The local handle is cleared before removeDatabase, which expects no QSqlDatabase
            // copies of the connection to remain.
            banco = QSqlDatabase();
            QSqlDatabase::removeDatabase(FConexao);
            throw EInOutError(QStringLiteral(
                "the SQLite driver of Qt SQL is missing (Debian package libqt6sql6-sqlite)"));
        }
        banco.setDatabaseName(AArquivo);
        // A write waits up to EsperaBloqueioMs (200 ms) for another program's lock before it fails
        // as busy.
        QString opcoes = QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(EsperaBloqueioMs);
        if (AModo == TModo::Leitura)
            opcoes += QStringLiteral(";QSQLITE_OPEN_READONLY");
        banco.setConnectOptions(opcoes);
    }
    try {
        QSqlDatabase banco = QSqlDatabase::database(FConexao, false);
        if (!banco.open())
            Falha(QStringLiteral("cannot open ") + AArquivo, banco.lastError());
        if (AModo == TModo::Escrita) {
            // WAL lets a reader's transaction keep its snapshot while the writer commits.
            // synchronous=FULL syncs every commit to disk.
            Executa(QStringLiteral("PRAGMA journal_mode=WAL"));
            Executa(QStringLiteral("PRAGMA synchronous=FULL"));
            CriaTabelas();
            // Prepared once and reused by every Grava. It relies on CriaTabelas having made all
            // twenty columns.
            FInsercao = std::make_unique<QSqlQuery>(banco);
            if (!FInsercao->prepare(QStringLiteral("INSERT INTO pesagens (") + Colunas
                    + QStringLiteral(
                        ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")))
                Falha(QStringLiteral("cannot prepare a record"), FInsercao->lastError());
        } else {
            // A file that is no database of weighings fails here, not halfway through a walk.
            Estado(ChaveUltimoSeq);
            // A reader never alters the file, so it notes which optional parts exist. ColunasLidas
            // then puts NULL or its fallback column in their place.
            FColunaAssinatura = TemColuna(QStringLiteral("pesagens"), QStringLiteral("signature"));
            FTabelaEventos = TemTabela(QStringLiteral("eventos"));
        }
        // Built once the schema is known, so every later read uses the same column positions.
        FColunasLidas = ColunasLidas();
    } catch (...) {
        // The prepared statement is released before the connection is closed and removed, the same
        // order the destructor keeps.
        FInsercao.reset();
        QSqlDatabase::database(FConexao, false).close();
        QSqlDatabase::removeDatabase(FConexao);
        throw;
    }
}

TBancoPesagens::~TBancoPesagens()
{
    FInsercao.reset();
    QSqlDatabase::database(FConexao, false).close();
    QSqlDatabase::removeDatabase(FConexao);
}

void TBancoPesagens::Executa(const QString &ASql) const
{
    QSqlQuery consulta(QSqlDatabase::database(FConexao, false));
    if (!consulta.exec(ASql))
        Falha(ASql.section(QLatin1Char(' '), 0, 1), consulta.lastError());
}

// The records' sequence comes from the head kept in "estado", so a number is never handed out
// twice, even after a record was deleted by hand.
void TBancoPesagens::CriaTabelas() const
{
    EmTransacao([this] {
        Executa(QStringLiteral("CREATE TABLE IF NOT EXISTS pesagens ("
                               "seq INTEGER PRIMARY KEY, id TEXT NOT NULL, time TEXT NOT NULL, "
                               "scale INTEGER NOT NULL, display TEXT NOT NULL, "
                               "weight TEXT NOT NULL, unit TEXT, gross_net TEXT, tare TEXT, "
                               "format TEXT NOT NULL, source TEXT NOT NULL, "
                               "client TEXT NOT NULL, reference TEXT NOT NULL, "
                               "settings_counter INTEGER NOT NULL, hash TEXT NOT NULL)"));
        // A file made before signatures gets the column here, and its older rows keep NULL in it.
        if (!TemColuna(QStringLiteral("pesagens"), QStringLiteral("signature")))
            Executa(QStringLiteral("ALTER TABLE pesagens ADD COLUMN signature TEXT"));
        Executa(QStringLiteral("CREATE INDEX IF NOT EXISTS pesagens_time ON pesagens (time)"));
        // Settings events share the records' sequence numbers and chain.
        Executa(QStringLiteral("CREATE TABLE IF NOT EXISTS eventos ("
                               "seq INTEGER PRIMARY KEY, time TEXT NOT NULL, key TEXT NOT NULL, "
                               "old_value TEXT, new_value TEXT, origin TEXT NOT NULL, "
                               "settings_counter INTEGER NOT NULL, hash TEXT NOT NULL, "
                               "signature TEXT)"));
        Executa(QStringLiteral("CREATE TABLE IF NOT EXISTS estado ("
                               "chave TEXT PRIMARY KEY, valor TEXT NOT NULL)"));
        // One row per client and key. A second registration with the same pair replaces the row in
        // GravaChave.
        Executa(QStringLiteral("CREATE TABLE IF NOT EXISTS chaves_idempotencia ("
                               "cliente TEXT NOT NULL, chave TEXT NOT NULL, "
                               "seq INTEGER NOT NULL, time TEXT NOT NULL, "
                               "PRIMARY KEY (cliente, chave))"));
        Executa(QStringLiteral("CREATE INDEX IF NOT EXISTS chaves_idempotencia_time "
                               "ON chaves_idempotencia (time)"));
        AdicionaColunasBilhete();
        // Serves the lookups that Passagens makes by reference.
        Executa(QStringLiteral("CREATE INDEX IF NOT EXISTS pesagens_reference "
                               "ON pesagens (reference)"));
    });
}

// The ticket's columns came after the first files were made: such a file gets them, empty for
// the records it holds, whose hashes do not cover them.
void TBancoPesagens::AdicionaColunasBilhete() const
{
    // Each missing column is added once. SQLite lets ALTER TABLE add a NOT NULL column to a table
    // with rows only because of DEFAULT ''.
    for (const QString &coluna : ColunasBilhete)
        if (!TemColuna(QStringLiteral("pesagens"), coluna))
            Executa(QStringLiteral("ALTER TABLE pesagens ADD COLUMN %1 TEXT NOT NULL DEFAULT ''")
                        .arg(coluna));
}

QString TBancoPesagens::ColunasBilheteLidas() const
{
    QStringList lidas;
    for (const QString &coluna : ColunasBilhete)
        lidas << (TemColuna(QStringLiteral("pesagens"), coluna) ? QStringLiteral("p.") + coluna
                                                                : QStringLiteral("''"));
    return lidas.join(QStringLiteral(", "));
}

bool TBancoPesagens::TemColuna(const QString &ATabela, const QString &AColuna) const
{
    QSqlQuery consulta(QSqlDatabase::database(FConexao, false));
    Prepara(consulta, QStringLiteral("SELECT 1 FROM pragma_table_info(?) WHERE name = ?"),
        QStringLiteral("cannot read the tables' columns"));
    consulta.addBindValue(ATabela);
    consulta.addBindValue(AColuna);
    if (!consulta.exec())
        Falha(QStringLiteral("cannot read the tables' columns"), consulta.lastError());
    return consulta.next();
}

bool TBancoPesagens::TemTabela(const QString &ATabela) const
{
    QSqlQuery consulta(QSqlDatabase::database(FConexao, false));
    Prepara(consulta,
        QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?"),
        QStringLiteral("cannot read the tables"));
    consulta.addBindValue(ATabela);
    if (!consulta.exec())
        Falha(QStringLiteral("cannot read the tables"), consulta.lastError());
    return consulta.next();
}

QString TBancoPesagens::ColunasLidas() const
{
    return ColunasLidasSemAssinatura
        + (FColunaAssinatura ? ColunaAssinatura : QStringLiteral(", NULL"))
        + (FTabelaEventos ? ColunaHashAnteriorComEventos : ColunaHashAnterior)
        + QStringLiteral(", ") + ColunasBilheteLidas();
}

QString TBancoPesagens::Estado(const QString &AChave) const
{
    QSqlQuery consulta(QSqlDatabase::database(FConexao, false));
    Prepara(consulta, QStringLiteral("SELECT valor FROM estado WHERE chave = ?"),
        QStringLiteral("cannot read the database's state"));
    consulta.addBindValue(AChave);
    if (!consulta.exec())
        Falha(QStringLiteral("cannot read the database's state"), consulta.lastError());
    // A missing key gives a null QString. Callers read it as empty: toLongLong gives 0, and Grava
    // then chains from HashInicial.
    return consulta.next() ? consulta.value(0).toString() : QString();
}

void TBancoPesagens::GravaEstado(const QString &AChave, const QString &AValor) const
{
    QSqlQuery consulta(QSqlDatabase::database(FConexao, false));
    // The chave primary key keeps one row per key, so writing again replaces the value.
    Prepara(consulta, QStringLiteral("INSERT OR REPLACE INTO estado (chave, valor) VALUES (?, ?)"),
        QStringLiteral("cannot write the database's state"));
    consulta.addBindValue(AChave);
    consulta.addBindValue(AValor);
    if (!consulta.exec())
        Falha(QStringLiteral("cannot write the database's state"), consulta.lastError());
}

// Runs AAcao between AInicio and COMMIT; any failure rolls back and throws.
void TBancoPesagens::Transacao(const QString &AInicio, const std::function<void()> &AAcao) const
{
    Executa(AInicio);
    try {
        AAcao();
        Executa(QStringLiteral("COMMIT"));
    } catch (...) {
        // A failure of ROLLBACK itself is ignored, so the original exception is the one that
        // propagates.
        QSqlQuery(QSqlDatabase::database(FConexao, false)).exec(QStringLiteral("ROLLBACK"));
        throw;
    }
}

// A write transaction takes the write lock first (BEGIN IMMEDIATE).
void TBancoPesagens::EmTransacao(const std::function<void()> &AAcao) const
{
    Transacao(QStringLiteral("BEGIN IMMEDIATE"), AAcao);
}

// One read transaction, so that the records and the chain's head it reads are of the same
// moment even while the writer commits; the writer is never held up by it.
void TBancoPesagens::EmLeitura(const std::function<void()> &AAcao) const
{
    Transacao(QStringLiteral("BEGIN DEFERRED"), AAcao);
}

TCabecaCadeia TBancoPesagens::Cabeca() const
{
    // On a file with nothing stored yet, both keys are absent, which gives number 0 and an empty
    // hash.
    return { Estado(ChaveUltimoSeq).toLongLong(), Estado(ChaveUltimoHash).toLatin1() };
}

std::optional<QByteArray> TBancoPesagens::HashDe(qint64 ASeq) const
{
    QSqlQuery consulta(QSqlDatabase::database(FConexao, false));
    // Events share the numbering, so a number is looked up in both tables, and the first row found
    // is used.
    Prepara(consulta,
        FTabelaEventos ? QStringLiteral("SELECT hash FROM pesagens WHERE seq = ? "
                                        "UNION ALL SELECT hash FROM eventos WHERE seq = ?")
                       : QStringLiteral("SELECT hash FROM pesagens WHERE seq = ?"),
        QStringLiteral("cannot read the records"));
    consulta.addBindValue(ASeq);
    if (FTabelaEventos)
        consulta.addBindValue(ASeq);
    if (!consulta.exec())
        Falha(QStringLiteral("cannot read the records"), consulta.lastError());
    if (!consulta.next())
        return std::nullopt;
    return consulta.value(0).toString().toLatin1();
}

void TBancoPesagens::LeConferidas(const QString &AOnde, const QVariantList &AValores,
    const std::function<void(TPesagem &&)> &AVisita) const
{
    // The head is read once, inside the caller's read transaction, so every row is judged against
    // the same head.
    const TCabecaCadeia cabeca = Cabeca();
    QSqlQuery consulta(QSqlDatabase::database(FConexao, false));
    consulta.setForwardOnly(true);
    Prepara(consulta, QStringLiteral("SELECT ") + FColunasLidas + QStringLiteral(" FROM ") + AOnde,
        QStringLiteral("cannot read the records"));
    for (const QVariant &valor : AValores)
        consulta.addBindValue(valor);
    if (!consulta.exec())
        Falha(QStringLiteral("cannot read the records"), consulta.lastError());
    while (consulta.next()) {
        TPesagem p = LePesagem(consulta);
        // The previous hash comes from the same row of the same statement, so the link is checked
        // without another query.
        p.Conferencia = ConferePesagem(p, HashAnterior(consulta, p.Seq), cabeca, FChave.get());
        AVisita(std::move(p));
    }
}

// The key's row is replaced when the record it named is gone, and keys older than their
// retention go in the same transaction.
void TBancoPesagens::GravaChave(
    const QString &ACliente, const QString &AChave, const TPesagem &APesagem)
{
    // Runs inside Grava's transaction, so the key and its record commit together or not at all.
    QSqlQuery consulta(QSqlDatabase::database(FConexao, false));
    Prepara(consulta,
        QStringLiteral("INSERT OR REPLACE INTO chaves_idempotencia (cliente, chave, seq, time) "
                       "VALUES (?, ?, ?, ?)"),
        QStringLiteral("cannot store the idempotency key"));
    for (const QVariant &valor :
        QVariantList { ACliente, AChave, APesagem.Seq, TextoMomento(APesagem.Momento) })
        consulta.addBindValue(valor);
    if (!consulta.exec())
        Falha(QStringLiteral("cannot store the idempotency key"), consulta.lastError());
    Prepara(consulta, QStringLiteral("DELETE FROM chaves_idempotencia WHERE time < ?"),
        QStringLiteral("cannot drop old idempotency keys"));
    // The cutoff is measured from the new record's time, not from the clock. A record at 12:00
    // drops the keys stored before 12:00 of the day before.
    consulta.addBindValue(TextoMomento(APesagem.Momento.addMSecs(-RetencaoChavesMs)));
    if (!consulta.exec())
        Falha(QStringLiteral("cannot drop old idempotency keys"), consulta.lastError());
}

void TBancoPesagens::Grava(QList<TGravacao> &AGravacoes)
{
    // Works on a copy and writes it back only after the commit. On failure, the caller's list
    // keeps no numbers, hashes or signatures from the rolled-back attempt.
    QList<TGravacao> gravadas = AGravacoes;
    EmTransacao([this, &gravadas] {
        const QString cabeca = Estado(ChaveUltimoHash);
        QByteArray anterior = cabeca.isEmpty() ? HashInicial : cabeca.toLatin1();
        qint64 seq = Estado(ChaveUltimoSeq).toLongLong();
        for (TGravacao &gravacao : gravadas) {
            TPesagem &p = gravacao.Pesagem;
            // Numbers continue from the stored head, not from the highest row. With head 41, a
            // batch of two gets 42 and 43, and the head becomes 43.
            p.Seq = ++seq;
            p.Id = IdPesagem(p.Balanca, p.Seq);
            p.Hash = HashPesagem(anterior, p);
            // A key that cannot sign, or no key at all, leaves Assinatura empty, and it is stored
            // as NULL below.
            if (FChave && FChave->PodeAssinar())
                p.Assinatura = FChave->Assina(TextoAssinado(p));
            // Each record chains over the one before it, including a record earlier in the same
            // batch.
            anterior = p.Hash;
            const QVariantList valores { p.Seq, p.Id, TextoMomento(p.Momento), p.Balanca,
                Texto(p.Visor), Texto(p.Peso), TextoOuNulo(p.Unidade), TextoOuNulo(p.BrutoLiquido),
                TextoOuNulo(p.Tara), Texto(p.Formato), Texto(p.Origem), Texto(p.Cliente),
                Texto(p.Referencia), p.ContadorConfiguracao, QString::fromLatin1(p.Hash),
                TextoOuNulo(p.Assinatura.isEmpty() ? QString() : QString::fromLatin1(p.Assinatura)),
                Texto(p.Passagem), Texto(p.Veiculo), Texto(p.Produto), Texto(p.Operador) };
            for (int i = 0; i < valores.size(); ++i)
                FInsercao->bindValue(i, valores[i]);
            if (!FInsercao->exec())
                Falha(QStringLiteral("cannot store the record"), FInsercao->lastError());
            if (!gravacao.Chave.isEmpty())
                GravaChave(p.Cliente, gravacao.Chave, p);
        }
        // The head moves once per batch, in the same transaction as the rows.
        GravaEstado(ChaveUltimoSeq, QString::number(seq));
        GravaEstado(ChaveUltimoHash, QString::fromLatin1(anterior));
    });
    AGravacoes = gravadas;
}

std::optional<TPesagem> TBancoPesagens::Busca(const QString &AId) const
{
    bool ok = false;
    // The number is the text after the first '-' of the id. An id whose tail is no number is
    // simply not found. The query also matches the whole id, so the number alone finds nothing.
    const qint64 seq = AId.section(QLatin1Char('-'), 1).toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    std::optional<TPesagem> achada;
    EmLeitura([&] {
        LeConferidas(QStringLiteral("pesagens AS p WHERE p.seq = ? AND p.id = ?"), { seq, AId },
            [&achada](TPesagem &&p) { achada = std::move(p); });
    });
    return achada;
}

QList<TPesagem> TBancoPesagens::Passagens(const QString &AReferencia) const
{
    QList<TPesagem> passagens;
    EmLeitura([&] {
        // Only records with a non-empty pass count as a reference's passages, in the order they
        // were stored.
        LeConferidas(QStringLiteral("pesagens AS p WHERE p.reference = ? AND p.pass != '' "
                                    "ORDER BY p.seq"),
            { AReferencia }, [&passagens](TPesagem &&p) { passagens.append(std::move(p)); });
    });
    return passagens;
}

std::optional<TPesagem> TBancoPesagens::BuscaPorChave(
    const QString &ACliente, const QString &AChave) const
{
    std::optional<TPesagem> achada;
    EmLeitura([&] {
        // The key's row names a record by number, so when that record is gone the join yields
        // nothing.
        LeConferidas(QStringLiteral("chaves_idempotencia AS c JOIN pesagens AS p ON p.seq = c.seq "
                                    "WHERE c.cliente = ? AND c.chave = ?"),
            { ACliente, AChave }, [&achada](TPesagem &&p) { achada = std::move(p); });
    });
    return achada;
}

namespace
{

// The WHERE clause of a listing's filter, its values appended to AValores.
QString Condicoes(const TFiltroPesagens &f, QVariantList &AValores)
{
    // The filter always starts with seq > Depois, so the clause is never empty and a listing
    // resumes after the last number seen.
    QStringList condicoes { QStringLiteral("p.seq > ?") };
    AValores << f.Depois;
    if (f.De.isValid()) {
        condicoes << QStringLiteral("p.time >= ?");
        AValores << TextoMomento(f.De);
    }
    if (f.Ate.isValid()) {
        condicoes << QStringLiteral("p.time < ?");
        AValores << TextoMomento(f.Ate);
    }
    // Balanca 0 means any scale.
    if (f.Balanca != 0) {
        condicoes << QStringLiteral("p.scale = ?");
        AValores << f.Balanca;
    }
    return QStringLiteral(" WHERE ") + condicoes.join(QStringLiteral(" AND "));
}

} // namespace

QList<TPesagem> TBancoPesagens::Lista(const TFiltroPesagens &f) const
{
    QVariantList valores;
    const QString onde = Condicoes(f, valores);
    // The limit is bound last, after the filter's values, to match the trailing LIMIT ?.
    valores << f.Limite;
    QList<TPesagem> pesagens;
    EmLeitura([&] {
        LeConferidas(QStringLiteral("pesagens AS p") + onde + QStringLiteral(" ORDER BY p.seq ")
                + (f.Ultimos ? QStringLiteral("DESC") : QStringLiteral("ASC"))
                + QStringLiteral(" LIMIT ?"),
            valores, [&pesagens](TPesagem &&p) { pesagens.append(std::move(p)); });
    });
    // Ultimos reads the newest rows first so that the limit applies to them, then reverses the
    // list into ascending order. With records 1–10 and limit 3, the query gives 10, 9, 8, and the
    // list becomes 8, 9, 10.
    if (f.Ultimos)
        std::reverse(pesagens.begin(), pesagens.end());
    return pesagens;
}

qint64 TBancoPesagens::InicioUltimos(const TFiltroPesagens &f) const
{
    QVariantList valores;
    const QString onde = Condicoes(f, valores);
    // OFFSET Limite-1 from the newest lands on the oldest row of the last Limite, and one less
    // than it serves as a Depois. With records 1–10 and limit 3, offset 2 finds 8, which gives 7.
    // With fewer rows than the limit, Depois itself comes back.
    valores << f.Limite - 1;
    QSqlQuery consulta(QSqlDatabase::database(FConexao, false));
    consulta.setForwardOnly(true);
    Prepara(consulta,
        QStringLiteral("SELECT p.seq FROM pesagens AS p") + onde
            + QStringLiteral(" ORDER BY p.seq DESC LIMIT 1 OFFSET ?"),
        QStringLiteral("cannot list records"));
    for (const QVariant &valor : std::as_const(valores))
        consulta.addBindValue(valor);
    if (!consulta.exec())
        Falha(QStringLiteral("cannot list records"), consulta.lastError());
    return consulta.next() ? consulta.value(0).toLongLong() - 1 : f.Depois;
}

// Walks the records in sequence order with the same check as every record read back, and goes
// on past each failure: a changed record names itself (or, when only its hash was changed, the
// record after it, which chained over the old hash), a deleted one its number and the record
// after it, whose link cannot be checked. Numbers missing up to the head are listed in runs;
// records beyond the head are not the server's. Settings events are checked the same way, and
// the counter kept apart against the newest of them.
TVerificacaoCadeia TBancoPesagens::Verifica(const std::optional<TCabecaCadeia> &AAncora) const
{
    TVerificacaoCadeia resultado;
    EmLeitura([&] {
        // The anchor's hash is compared with what this file holds at that number. A different
        // hash, or no row at all, reports OutraCabeca.
        if (AAncora && HashDe(AAncora->Seq) != AAncora->Hash)
            resultado.Acrescenta({ AAncora->Seq, AAncora->Seq, TConferencia::OutraCabeca });
        ListaAusentes(Cabeca().Seq, resultado);
        LeConferidas(QStringLiteral("pesagens AS p ORDER BY p.seq"), {}, [&](TPesagem &&p) {
            ++resultado.Registros;
            if (p.Conferencia != TConferencia::Confere)
                resultado.Acrescenta({ p.Seq, p.Seq, p.Conferencia });
        });
        // A file without the eventos table has no events and no counter to check against them.
        if (!FTabelaEventos)
            return;
        LeEventos(QStringLiteral("ORDER BY p.seq"), {}, [&](TEventoConfiguracao &&e) {
            ++resultado.Eventos;
            if (e.Conferencia != TConferencia::Confere)
                resultado.Acrescenta({ e.Seq, e.Seq, e.Conferencia });
        });
        ConfereContador(resultado);
    });
    return resultado;
}

void TBancoPesagens::ListaAusentes(qint64 ACabeca, TVerificacaoCadeia &AResultado) const
{
    QSqlQuery consulta(QSqlDatabase::database(FConexao, false));
    consulta.setForwardOnly(true);
    Prepara(consulta,
        FTabelaEventos ? QStringLiteral("SELECT seq FROM pesagens UNION SELECT seq FROM eventos "
                                        "ORDER BY seq")
                       : QStringLiteral("SELECT seq FROM pesagens ORDER BY seq"),
        QStringLiteral("cannot read the records"));
    if (!consulta.exec())
        Falha(QStringLiteral("cannot read the records"), consulta.lastError());
    qint64 ultimo = 0;
    const auto faltam = [&AResultado, &ultimo](qint64 AAte) {
        if (AAte > ultimo)
            AResultado.Acrescenta({ ultimo + 1, AAte, TConferencia::Ausente });
    };
    // Numbers arrive in order across both tables. Each jump past ultimo+1 adds a run of absent
    // numbers, capped at the head. With head 10 and rows 1, 2, 5 and 12, the runs 3–4 and 6–10 are
    // listed, and 12 is not counted as a gap.
    while (consulta.next()) {
        const qint64 seq = consulta.value(0).toLongLong();
        if (seq > ultimo) {
            faltam(std::min(seq - 1, ACabeca));
            ultimo = seq;
        }
    }
    // Numbers after the last row, up to the head, are absent too.
    faltam(ACabeca);
}

void TBancoPesagens::ConfereContador(TVerificacaoCadeia &AResultado) const
{
    QSqlQuery consulta(QSqlDatabase::database(FConexao, false));
    Prepara(consulta,
        QStringLiteral("SELECT seq, settings_counter FROM eventos ORDER BY seq DESC LIMIT 1"),
        QStringLiteral("cannot read the settings events"));
    if (!consulta.exec())
        Falha(QStringLiteral("cannot read the settings events"), consulta.lastError());
    // With no event, the expected counter is 0, and a mismatch is reported at number 0.
    const bool temEvento = consulta.next();
    const qint64 seq = temEvento ? consulta.value(0).toLongLong() : 0;
    const qint64 esperado = temEvento ? consulta.value(1).toLongLong() : 0;
    if (ContadorConfiguracao() != esperado)
        AResultado.Acrescenta({ seq, seq, TConferencia::OutroContador });
}

void TBancoPesagens::LeEventos(const QString &AOnde, const QVariantList &AValores,
    const std::function<void(TEventoConfiguracao &&)> &AVisita) const
{
    const TCabecaCadeia cabeca = Cabeca();
    QSqlQuery consulta(QSqlDatabase::database(FConexao, false));
    consulta.setForwardOnly(true);
    Prepara(consulta,
        QStringLiteral("SELECT ") + ColunasEvento + ColunaHashAnteriorComEventos
            + QStringLiteral(" FROM eventos AS p ") + AOnde,
        QStringLiteral("cannot read the settings events"));
    for (const QVariant &valor : AValores)
        consulta.addBindValue(valor);
    if (!consulta.exec())
        Falha(QStringLiteral("cannot read the settings events"), consulta.lastError());
    while (consulta.next()) {
        TEventoConfiguracao e;
        e.Seq = consulta.value(0).toLongLong();
        e.Momento = QDateTime::fromString(consulta.value(1).toString(), Qt::ISODateWithMs);
        e.Chave = consulta.value(2).toString();
        e.Anterior = LeTextoOuNulo(consulta.value(3));
        e.Novo = LeTextoOuNulo(consulta.value(4));
        e.Origem = consulta.value(5).toString();
        e.ContadorConfiguracao = consulta.value(6).toLongLong();
        e.Hash = consulta.value(7).toString().toLatin1();
        e.Assinatura = consulta.value(8).toString().toLatin1();
        // An event is judged like a record, over its canonical text, with its previous hash at
        // column 9.
        e.Conferencia = ConfereElo(e.Seq, TextoCanonicoEvento(e), e.Hash, e.Assinatura,
            HashAnterior(consulta, e.Seq, 9), cabeca, FChave.get());
        AVisita(std::move(e));
    }
}

QList<TEventoConfiguracao> TBancoPesagens::ListaEventos(qint64 AAntes, int ALimite) const
{
    QList<TEventoConfiguracao> eventos;
    if (!FTabelaEventos)
        return eventos;
    EmLeitura([&] {
        // AAntes 0 means starting from the newest event. Otherwise only events numbered below it
        // are read, newest first, for paging backwards.
        LeEventos(QStringLiteral("WHERE ? = 0 OR p.seq < ? ORDER BY p.seq DESC LIMIT ?"),
            { AAntes, AAntes, ALimite },
            [&eventos](TEventoConfiguracao &&e) { eventos.append(std::move(e)); });
    });
    return eventos;
}

void TBancoPesagens::GravaEvento(TEventoConfiguracao &e, QByteArray &AAnterior, qint64 &ASeq)
{
    // Runs inside a write transaction. ASeq and AAnterior carry the running head to the next
    // event, and the caller stores them.
    e.Seq = ++ASeq;
    e.Hash = HashElo(AAnterior, TextoCanonicoEvento(e));
    if (FChave && FChave->PodeAssinar())
        e.Assinatura = FChave->Assina(TextoCanonicoEvento(e) + '\n' + e.Hash);
    AAnterior = e.Hash;
    QSqlQuery consulta(QSqlDatabase::database(FConexao, false));
    Prepara(consulta,
        QStringLiteral("INSERT INTO eventos (seq, time, key, old_value, new_value, origin, "
                       "settings_counter, hash, signature) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        QStringLiteral("cannot store the settings event"));
    for (const QVariant &valor :
        QVariantList { e.Seq, TextoMomento(e.Momento), e.Chave, TextoOuNulo(e.Anterior),
            TextoOuNulo(e.Novo), e.Origem, e.ContadorConfiguracao, QString::fromLatin1(e.Hash),
            TextoOuNulo(e.Assinatura.isEmpty() ? QString() : QString::fromLatin1(e.Assinatura)) })
        consulta.addBindValue(valor);
    if (!consulta.exec())
        Falha(QStringLiteral("cannot store the settings event"), consulta.lastError());
}

qint64 TBancoPesagens::ContadorConfiguracao() const
{
    return Estado(ChaveContador).toLongLong();
}

namespace
{

QMap<QString, QString> LeValores(const QString &AJson)
{
    QMap<QString, QString> valores;
    // Text that is no JSON object gives an empty map, and values that are not strings become empty
    // text.
    const QJsonObject objeto = QJsonDocument::fromJson(AJson.toUtf8()).object();
    for (auto i = objeto.begin(); i != objeto.end(); ++i)
        valores.insert(i.key(), i.value().toString());
    return valores;
}

QString TextoValores(const QMap<QString, QString> &AValores)
{
    QJsonObject objeto;
    for (auto i = AValores.begin(); i != AValores.end(); ++i)
        objeto.insert(i.key(), i.value());
    // QJsonObject keeps its keys sorted, so equal maps give the same compact text.
    return QString::fromUtf8(QJsonDocument(objeto).toJson(QJsonDocument::Compact));
}

} // namespace

// Compares AResumo with the summary last stored. When it changed, the counter goes up by one, and
// each value that is new or different becomes an event, numbered and chained with the records. The
// first call only stores the baseline, with counter 0.
qint64 TBancoPesagens::AtualizaConfiguracao(
    const QByteArray &AResumo, const QMap<QString, QString> &AValores, const QString &AOrigem)
{
    qint64 contador = 0;
    EmTransacao([&] {
        const QString anterior = Estado(ChaveResumo);
        const QString textoAnteriores = Estado(ChaveValores);
        const QMap<QString, QString> anteriores = LeValores(textoAnteriores);
        contador = Estado(ChaveContador).toLongLong();
        QList<TEventoConfiguracao> eventos;
        const auto evento
            = [&](const QString &AChave, const QString &AAnterior, const QString &ANovo) {
                  // contador is captured by reference. The counter event added before the
                  // increment carries the old value, and the change events carry the new one.
                  eventos.append({ 0, QDateTime::currentDateTimeUtc(), AChave, AAnterior, ANovo,
                      AOrigem, contador, {}, {}, TConferencia::Confere });
              };
        QSqlQuery consulta(QSqlDatabase::database(FConexao, false));
        if (!consulta.exec(QStringLiteral("SELECT 1 FROM eventos LIMIT 1")))
            Falha(QStringLiteral("cannot read the settings events"), consulta.lastError());
        // A file whose counter was kept before any event existed gets one event recording that
        // counter, so ConfereContador has an event to compare with. With counter 3 and no events,
        // settingsCounter goes from null to "3".
        if (!consulta.next() && contador > 0)
            evento(ChaveEventoContador, QString(), QString::number(contador));
        // An empty stored summary means the first call, which sets the baseline instead of
        // counting a change.
        if (anterior != QString::fromLatin1(AResumo) && !anterior.isEmpty()) {
            ++contador;
            // Only added or changed keys make events, so a key missing from AValores makes none.
            for (auto i = AValores.begin(); i != AValores.end(); ++i)
                if (!anteriores.contains(i.key()) || anteriores.value(i.key()) != i.value())
                    evento(i.key(),
                        anteriores.contains(i.key()) ? anteriores.value(i.key()) : QString(),
                        i.value());
        }
        if (!eventos.isEmpty()) {
            const QString cabeca = Estado(ChaveUltimoHash);
            QByteArray hashAnterior = cabeca.isEmpty() ? HashInicial : cabeca.toLatin1();
            qint64 seq = Estado(ChaveUltimoSeq).toLongLong();
            for (TEventoConfiguracao &e : eventos)
                GravaEvento(e, hashAnterior, seq);
            GravaEstado(ChaveUltimoSeq, QString::number(seq));
            GravaEstado(ChaveUltimoHash, QString::fromLatin1(hashAnterior));
        }
        // Empty stored values also rewrite the state, so a file holding a summary without values
        // gets them now.
        if (anterior != QString::fromLatin1(AResumo) || textoAnteriores.isEmpty()) {
            GravaEstado(ChaveResumo, QString::fromLatin1(AResumo));
            GravaEstado(ChaveValores, TextoValores(AValores));
            GravaEstado(ChaveContador, QString::number(contador));
        }
    });
    return contador;
}

TVerificacaoCadeia VerificaArquivoPesagens(const QString &AArquivo,
    std::shared_ptr<const TAssinaturaRegistros> AChave, const std::optional<TCabecaCadeia> &AAncora)
{
    // With no key given, the file beside the database is read, and only its public half is used.
    if (!AChave)
        AChave = TAssinaturaRegistros::LePublica(ArquivoChaveRegistros(AArquivo));
    // The reader is a temporary: its connection is closed and removed when this statement ends,
    // after Verifica has returned.
    return TBancoPesagens(AArquivo, TBancoPesagens::TModo::Leitura, std::move(AChave))
        .Verifica(AAncora);
}
