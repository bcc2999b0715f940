#pragma once

#include "TEventoConfiguracao.h"
#include "TPesagem.h"
#include "TVerificacaoCadeia.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <functional>
#include <memory>
#include <optional>

class QSqlQuery;
class TAssinaturaRegistros;

// Which records a listing returns: those after a sequence number, within a time range
// (from included, to excluded) and of one scale (0: both), at most Limite of them, oldest
// first. With Ultimos, the newest Limite records that match, still oldest first.
struct TFiltroPesagens {
    QDateTime De;
    QDateTime Ate;
    int Balanca = 0;
    qint64 Depois = 0;
    int Limite = 100;
    bool Ultimos = false;
};

// A record to store, and the idempotency key its client gave with it (empty: none).
struct TGravacao {
    TPesagem Pesagem;
    QString Chave;
};

// The SQLite file of registered weighings, through Qt SQL: the records, the head of their hash
// chain and the settings counter. With a key that can sign, each record stored is signed; with
// any key, each record read back has its signature checked (without one, only that it has one).
// Written with a write-ahead log and full synchronisation, so a record is on disk when Grava
// returns. Every failure throws EInOutError with SQLite's reason. Every record read back carries
// its check against the chain. Used on one thread only.
class TBancoPesagens
{
public:
    enum class TModo { Escrita, Leitura };

    // Opens the file; for writing it is created when missing, with its tables (and a file of an
    // older version gets the records' signature column). Reading never creates or changes it.
    explicit TBancoPesagens(const QString &AArquivo, TModo AModo = TModo::Escrita,
        std::shared_ptr<const TAssinaturaRegistros> AChave = {});
    ~TBancoPesagens();
    TBancoPesagens(const TBancoPesagens &) = delete;
    TBancoPesagens &operator=(const TBancoPesagens &) = delete;

    const QString &Arquivo() const { return FArquivo; }

    // Stores AGravacoes as the next records, in their order, in one transaction: fills in each
    // one's sequence number, identification and hash, and keeps each idempotency key with its
    // record for a day at least. On a failure none of them is stored.
    void Grava(QList<TGravacao> &AGravacoes);
    std::optional<TPesagem> Busca(const QString &AId) const;
    QList<TPesagem> Lista(const TFiltroPesagens &AFiltro) const;
    // The passes of two-pass tickets registered under AReferencia, oldest first.
    QList<TPesagem> Passagens(const QString &AReferencia) const;
    // The record that the client at ACliente registered with the idempotency key AChave.
    std::optional<TPesagem> BuscaPorChave(const QString &ACliente, const QString &AChave) const;
    // For a filter with Ultimos: the sequence number to list after, oldest first, so that the
    // first AFiltro.Limite records are the newest ones that match; read in pages that way, a
    // long listing never holds all its records at once.
    qint64 InicioUltimos(const TFiltroPesagens &AFiltro) const;
    // Walks every record and names all that fail, and every number missing; with AAncora, a
    // head kept elsewhere, also whether the record of its sequence has its hash.
    TVerificacaoCadeia Verifica(const std::optional<TCabecaCadeia> &AAncora = std::nullopt) const;
    // The newest sequence of the chain (a weighing's or a settings event's) and its hash.
    TCabecaCadeia Cabeca() const;

    qint64 ContadorConfiguracao() const;
    // Counts one more change when AResumo, the digest of the settings that affect weights,
    // differs from the one stored; the first digest stored counts none. Each key of AValores
    // whose value changed becomes a settings event in the chain, from AOrigem, with the counter
    // after the change. A file whose counter no event covers yet (kept by a version without
    // events) gets one event for it. Returns the counter.
    qint64 AtualizaConfiguracao(
        const QByteArray &AResumo, const QMap<QString, QString> &AValores, const QString &AOrigem);
    // The settings events, newest first: at most ALimite of those before sequence AAntes (0:
    // from the newest), each with its check against the chain.
    QList<TEventoConfiguracao> ListaEventos(qint64 AAntes, int ALimite) const;

private:
    void Executa(const QString &ASql) const;
    QString Estado(const QString &AChave) const;
    void GravaEstado(const QString &AChave, const QString &AValor) const;
    void Transacao(const QString &AInicio, const std::function<void()> &AAcao) const;
    void EmTransacao(const std::function<void()> &AAcao) const;
    void EmLeitura(const std::function<void()> &AAcao) const;
    std::optional<QByteArray> HashDe(qint64 ASeq) const;
    bool TemTabela(const QString &ATabela) const;
    void LeEventos(const QString &AOnde, const QVariantList &AValores,
        const std::function<void(TEventoConfiguracao &&)> &AVisita) const;
    void GravaEvento(TEventoConfiguracao &AEvento, QByteArray &AAnterior, qint64 &ASeq);
    // Adds the runs of numbers up to ACabeca that neither kind of record holds.
    void ListaAusentes(qint64 ACabeca, TVerificacaoCadeia &AResultado) const;
    // Adds a failure when the stored counter is not the one the newest event carries.
    void ConfereContador(TVerificacaoCadeia &AResultado) const;
    // The records that AOnde (what follows SELECT ... FROM, the records as "p") gives with
    // AValores bound, each with its check against the chain; AVisita sees each in turn.
    void LeConferidas(const QString &AOnde, const QVariantList &AValores,
        const std::function<void(TPesagem &&)> &AVisita) const;
    void GravaChave(const QString &ACliente, const QString &AChave, const TPesagem &APesagem);
    void CriaTabelas() const;
    bool TemColuna(const QString &ATabela, const QString &AColuna) const;
    void AdicionaColunasBilhete() const;
    // What a record read back selects, for the columns and tables this file has.
    QString ColunasLidas() const;
    QString ColunasBilheteLidas() const;

    QString FArquivo;
    std::shared_ptr<const TAssinaturaRegistros> FChave;
    // Whether the records have the signature column: a file of an older version opened for
    // reading has not.
    bool FColunaAssinatura = true;
    // Whether the file has the settings events' table: one of an older version opened for
    // reading has not.
    bool FTabelaEventos = true;
    QString FConexao;
    // ColunasLidas() of this file, worked out when it is opened.
    QString FColunasLidas;
    std::unique_ptr<QSqlQuery> FInsercao;
};

// The chain of the file AArquivo, opened for reading only, with every signature checked
// against AChave, or when none is given against the key file beside the database (whose
// absence is a failure: the records could not be told from forgeries).
TVerificacaoCadeia VerificaArquivoPesagens(const QString &AArquivo,
    std::shared_ptr<const TAssinaturaRegistros> AChave = {},
    const std::optional<TCabecaCadeia> &AAncora = std::nullopt);
