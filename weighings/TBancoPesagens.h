#pragma once

#include "TPesagem.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QSqlQuery;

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

// The outcome of walking the chain: how many records the file holds, and the sequence number
// of the first record that is changed, missing or out of place (none when the chain holds).
struct TVerificacaoCadeia {
    qint64 Registros = 0;
    std::optional<qint64> PrimeiroRuim;
    bool Integra() const { return !PrimeiroRuim; }
};

// The SQLite file of registered weighings, through Qt SQL: the records, the head of their hash
// chain and the settings counter. Written with a write-ahead log and full synchronisation, so a
// record is on disk when Grava returns. Every failure throws EInOutError with SQLite's reason.
// Used on one thread only.
class TBancoPesagens
{
public:
    enum class TModo { Escrita, Leitura };

    // Opens the file; for writing it is created when missing, with its tables. Reading never
    // creates or changes it.
    explicit TBancoPesagens(const QString &AArquivo, TModo AModo = TModo::Escrita);
    ~TBancoPesagens();
    TBancoPesagens(const TBancoPesagens &) = delete;
    TBancoPesagens &operator=(const TBancoPesagens &) = delete;

    const QString &Arquivo() const { return FArquivo; }

    // Stores APesagens as the next records, in their order, in one transaction: fills in each
    // one's sequence number, identification and hash. On a failure none of them is stored.
    void Grava(QList<TPesagem> &APesagens);
    std::optional<TPesagem> Busca(const QString &AId) const;
    QList<TPesagem> Lista(const TFiltroPesagens &AFiltro) const;
    // For a filter with Ultimos: the sequence number to list after, oldest first, so that the
    // first AFiltro.Limite records are the newest ones that match; read in pages that way, a
    // long listing never holds all its records at once.
    qint64 InicioUltimos(const TFiltroPesagens &AFiltro) const;
    TVerificacaoCadeia Verifica() const;

    qint64 ContadorConfiguracao() const;
    // Counts one more change when AResumo, the digest of the settings that affect weights,
    // differs from the one stored; the first digest stored counts none. Returns the counter.
    qint64 AtualizaConfiguracao(const QByteArray &AResumo);

private:
    void Executa(const QString &ASql) const;
    QString Estado(const QString &AChave) const;
    void GravaEstado(const QString &AChave, const QString &AValor) const;
    void EmTransacao(const std::function<void()> &AAcao) const;
    void CriaTabelas() const;

    QString FArquivo;
    QString FConexao;
    std::unique_ptr<QSqlQuery> FInsercao;
};

// The chain of the file AArquivo, opened for reading only.
TVerificacaoCadeia VerificaArquivoPesagens(const QString &AArquivo);
