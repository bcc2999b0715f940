#include "TBancoPesagens.h"

#include "Errors.h"

#include <QFileInfo>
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

const QString ChaveUltimoSeq = QStringLiteral("ultimo_seq");
const QString ChaveUltimoHash = QStringLiteral("ultimo_hash");
const QString ChaveContador = QStringLiteral("contador_configuracao");
const QString ChaveResumo = QStringLiteral("resumo_configuracao");

const QString Colunas = QStringLiteral("seq, id, time, scale, display, weight, unit, gross_net, "
                                       "tare, format, source, client, reference, "
                                       "settings_counter, hash");

[[noreturn]] void Falha(const QString &AOnde, const QSqlError &AErro)
{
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
    return texto.isNull() ? QStringLiteral("") : texto;
}

TPesagem LePesagem(const QSqlQuery &q)
{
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
    return p;
}

QString NovaConexao()
{
    static std::atomic<int> contador { 0 };
    return QStringLiteral("pesagens-%1").arg(++contador);
}

} // namespace

TBancoPesagens::TBancoPesagens(const QString &AArquivo, TModo AModo)
    : FArquivo(AArquivo)
    , FConexao(NovaConexao())
{
    if (AModo == TModo::Leitura && !QFileInfo(AArquivo).isFile())
        throw EInOutError(QStringLiteral("no such database file: ") + AArquivo);
    {
        QSqlDatabase banco = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), FConexao);
        if (!banco.isValid()) {
            banco = QSqlDatabase();
            QSqlDatabase::removeDatabase(FConexao);
            throw EInOutError(QStringLiteral(
                "the SQLite driver of Qt SQL is missing (Debian package libqt6sql6-sqlite)"));
        }
        banco.setDatabaseName(AArquivo);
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
            Executa(QStringLiteral("PRAGMA journal_mode=WAL"));
            Executa(QStringLiteral("PRAGMA synchronous=FULL"));
            CriaTabelas();
            FInsercao = std::make_unique<QSqlQuery>(banco);
            if (!FInsercao->prepare(QStringLiteral("INSERT INTO pesagens (") + Colunas
                    + QStringLiteral(") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")))
                Falha(QStringLiteral("cannot prepare a record"), FInsercao->lastError());
        } else {
            // A file that is no database of weighings fails here, not halfway through a walk.
            Estado(ChaveUltimoSeq);
        }
    } catch (...) {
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
        Executa(QStringLiteral("CREATE INDEX IF NOT EXISTS pesagens_time ON pesagens (time)"));
        Executa(QStringLiteral("CREATE TABLE IF NOT EXISTS estado ("
                               "chave TEXT PRIMARY KEY, valor TEXT NOT NULL)"));
    });
}

QString TBancoPesagens::Estado(const QString &AChave) const
{
    QSqlQuery consulta(QSqlDatabase::database(FConexao, false));
    consulta.prepare(QStringLiteral("SELECT valor FROM estado WHERE chave = ?"));
    consulta.addBindValue(AChave);
    if (!consulta.exec())
        Falha(QStringLiteral("cannot read the database's state"), consulta.lastError());
    return consulta.next() ? consulta.value(0).toString() : QString();
}

void TBancoPesagens::GravaEstado(const QString &AChave, const QString &AValor) const
{
    QSqlQuery consulta(QSqlDatabase::database(FConexao, false));
    consulta.prepare(QStringLiteral("INSERT OR REPLACE INTO estado (chave, valor) VALUES (?, ?)"));
    consulta.addBindValue(AChave);
    consulta.addBindValue(AValor);
    if (!consulta.exec())
        Falha(QStringLiteral("cannot write the database's state"), consulta.lastError());
}

// Runs AAcao between BEGIN IMMEDIATE and COMMIT, which takes the write lock first; any failure
// rolls back and throws.
void TBancoPesagens::EmTransacao(const std::function<void()> &AAcao) const
{
    Executa(QStringLiteral("BEGIN IMMEDIATE"));
    try {
        AAcao();
        Executa(QStringLiteral("COMMIT"));
    } catch (...) {
        QSqlQuery(QSqlDatabase::database(FConexao, false)).exec(QStringLiteral("ROLLBACK"));
        throw;
    }
}

void TBancoPesagens::Grava(QList<TPesagem> &APesagens)
{
    QList<TPesagem> gravadas = APesagens;
    EmTransacao([this, &gravadas] {
        const QString cabeca = Estado(ChaveUltimoHash);
        QByteArray anterior = cabeca.isEmpty() ? HashInicial : cabeca.toLatin1();
        qint64 seq = Estado(ChaveUltimoSeq).toLongLong();
        for (TPesagem &p : gravadas) {
            p.Seq = ++seq;
            p.Id = IdPesagem(p.Balanca, p.Seq);
            p.Hash = HashPesagem(anterior, p);
            anterior = p.Hash;
            const QVariantList valores { p.Seq, p.Id, TextoMomento(p.Momento), p.Balanca,
                Texto(p.Visor), Texto(p.Peso), TextoOuNulo(p.Unidade), TextoOuNulo(p.BrutoLiquido),
                TextoOuNulo(p.Tara), Texto(p.Formato), Texto(p.Origem), Texto(p.Cliente),
                Texto(p.Referencia), p.ContadorConfiguracao, QString::fromLatin1(p.Hash) };
            for (int i = 0; i < valores.size(); ++i)
                FInsercao->bindValue(i, valores[i]);
            if (!FInsercao->exec())
                Falha(QStringLiteral("cannot store the record"), FInsercao->lastError());
        }
        GravaEstado(ChaveUltimoSeq, QString::number(seq));
        GravaEstado(ChaveUltimoHash, QString::fromLatin1(anterior));
    });
    APesagens = gravadas;
}

std::optional<TPesagem> TBancoPesagens::Busca(const QString &AId) const
{
    bool ok = false;
    const qint64 seq = AId.section(QLatin1Char('-'), 1).toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    QSqlQuery consulta(QSqlDatabase::database(FConexao, false));
    consulta.prepare(QStringLiteral("SELECT ") + Colunas
        + QStringLiteral(" FROM pesagens WHERE seq = ? AND id = ?"));
    consulta.addBindValue(seq);
    consulta.addBindValue(AId);
    if (!consulta.exec())
        Falha(QStringLiteral("cannot read a record"), consulta.lastError());
    if (!consulta.next())
        return std::nullopt;
    return LePesagem(consulta);
}

namespace
{

// The WHERE clause of a listing's filter, its values appended to AValores.
QString Condicoes(const TFiltroPesagens &f, QVariantList &AValores)
{
    QStringList condicoes { QStringLiteral("seq > ?") };
    AValores << f.Depois;
    if (f.De.isValid()) {
        condicoes << QStringLiteral("time >= ?");
        AValores << TextoMomento(f.De);
    }
    if (f.Ate.isValid()) {
        condicoes << QStringLiteral("time < ?");
        AValores << TextoMomento(f.Ate);
    }
    if (f.Balanca != 0) {
        condicoes << QStringLiteral("scale = ?");
        AValores << f.Balanca;
    }
    return QStringLiteral(" WHERE ") + condicoes.join(QStringLiteral(" AND "));
}

} // namespace

QList<TPesagem> TBancoPesagens::Lista(const TFiltroPesagens &f) const
{
    QVariantList valores;
    const QString onde = Condicoes(f, valores);
    valores << f.Limite;
    QSqlQuery consulta(QSqlDatabase::database(FConexao, false));
    consulta.setForwardOnly(true);
    consulta.prepare(QStringLiteral("SELECT ") + Colunas + QStringLiteral(" FROM pesagens") + onde
        + QStringLiteral(" ORDER BY seq ")
        + (f.Ultimos ? QStringLiteral("DESC") : QStringLiteral("ASC"))
        + QStringLiteral(" LIMIT ?"));
    for (const QVariant &valor : std::as_const(valores))
        consulta.addBindValue(valor);
    if (!consulta.exec())
        Falha(QStringLiteral("cannot list records"), consulta.lastError());
    QList<TPesagem> pesagens;
    while (consulta.next())
        pesagens.append(LePesagem(consulta));
    if (f.Ultimos)
        std::reverse(pesagens.begin(), pesagens.end());
    return pesagens;
}

qint64 TBancoPesagens::InicioUltimos(const TFiltroPesagens &f) const
{
    QVariantList valores;
    const QString onde = Condicoes(f, valores);
    valores << f.Limite - 1;
    QSqlQuery consulta(QSqlDatabase::database(FConexao, false));
    consulta.setForwardOnly(true);
    consulta.prepare(QStringLiteral("SELECT seq FROM pesagens") + onde
        + QStringLiteral(" ORDER BY seq DESC LIMIT 1 OFFSET ?"));
    for (const QVariant &valor : std::as_const(valores))
        consulta.addBindValue(valor);
    if (!consulta.exec())
        Falha(QStringLiteral("cannot list records"), consulta.lastError());
    return consulta.next() ? consulta.value(0).toLongLong() - 1 : f.Depois;
}

// Walks the records in sequence order, each hashed over the stored hash of the one before.
// A missing number names the first record missing; a record whose hash does not match its
// fields names itself; a head that disagrees with the last record names the record after it
// (deleted at the end) or the last one (changed).
TVerificacaoCadeia TBancoPesagens::Verifica() const
{
    TVerificacaoCadeia resultado;
    QSqlQuery consulta(QSqlDatabase::database(FConexao, false));
    consulta.setForwardOnly(true);
    if (!consulta.exec(
            QStringLiteral("SELECT ") + Colunas + QStringLiteral(" FROM pesagens ORDER BY seq")))
        Falha(QStringLiteral("cannot read the records"), consulta.lastError());
    QByteArray anterior = HashInicial;
    qint64 esperado = 1;
    while (consulta.next()) {
        ++resultado.Registros;
        if (resultado.PrimeiroRuim)
            continue;
        const TPesagem p = LePesagem(consulta);
        if (p.Seq != esperado)
            resultado.PrimeiroRuim = std::min(p.Seq, esperado);
        else if (HashPesagem(anterior, p) != p.Hash)
            resultado.PrimeiroRuim = p.Seq;
        anterior = p.Hash;
        ++esperado;
    }
    if (resultado.PrimeiroRuim)
        return resultado;
    const qint64 ultimo = esperado - 1;
    const qint64 cabeca = Estado(ChaveUltimoSeq).toLongLong();
    if (cabeca > ultimo)
        resultado.PrimeiroRuim = ultimo + 1;
    else if (cabeca < ultimo || (ultimo > 0 && Estado(ChaveUltimoHash).toLatin1() != anterior))
        resultado.PrimeiroRuim = ultimo;
    return resultado;
}

qint64 TBancoPesagens::ContadorConfiguracao() const
{
    return Estado(ChaveContador).toLongLong();
}

qint64 TBancoPesagens::AtualizaConfiguracao(const QByteArray &AResumo)
{
    qint64 contador = 0;
    EmTransacao([this, &AResumo, &contador] {
        const QString anterior = Estado(ChaveResumo);
        contador = Estado(ChaveContador).toLongLong();
        if (anterior == QString::fromLatin1(AResumo))
            return;
        if (!anterior.isEmpty())
            ++contador;
        GravaEstado(ChaveResumo, QString::fromLatin1(AResumo));
        GravaEstado(ChaveContador, QString::number(contador));
    });
    return contador;
}

TVerificacaoCadeia VerificaArquivoPesagens(const QString &AArquivo)
{
    return TBancoPesagens(AArquivo, TBancoPesagens::TModo::Leitura).Verifica();
}
