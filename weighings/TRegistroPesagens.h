#pragma once

#include "TBancoPesagens.h"
#include "TConteudoBilhete.h"
#include "TGravadorPesagens.h"
#include "TPesagem.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class TAssinaturaRegistros;
class TServicoBalancas;
class TStatusSink;
struct TValoresConfigSerial;
struct TValoresRegistro;

// The database file that [REGISTRO] names, a relative path taken from the directory of
// ConfigSerial.ini.
QString ArquivoPesagens(const TValoresRegistro &AValores);

// The two-pass ticket's fields of a registration: the pass ("first", "second" or empty), and
// the vehicle, product and operator (may be empty).
struct TCamposPassagem {
    QString Passagem;
    QString Veiculo;
    QString Produto;
    QString Operador;
};
// Where a change of settings came from, as the settings events name it.
inline const QString OrigemArquivo = QStringLiteral("file");
inline const QString OrigemJanela = QStringLiteral("window");
inline const QString OrigemDeteccao = QStringLiteral("detection");

// Brings the settings counter and the settings events of ABanco up to AValores.
qint64 AtualizaConfiguracao(
    TBancoPesagens &ABanco, const TValoresConfigSerial &AValores, const QString &AOrigem);

// The answer to a registration: 201 with the record, 409 with the rule that refused it (a code
// and words), 422 for an idempotency key used for another registration, or 503 when the
// database cannot take it (with the reason).
struct TResultadoRegistro {
    int Status = 201;
    TPesagem Pesagem;
    QString Codigo;
    QString Erro;
};

// Registered weighings: the database named by [REGISTRO] (beside ConfigSerial.ini unless a
// path says otherwise) with the key that signs its records beside it (made at the first
// start), opened at each settings load, the registration rules, and the settings
// counter, which grows at each load that finds the weight-affecting settings changed. A
// database that cannot be opened or written refuses registrations and writes one status line
// per new reason; the scale service and the faces go on. Main thread only: the records
// themselves are written by a TGravadorPesagens on its own thread, and the main thread keeps a
// connection of its own for reading them back and for the settings counter.
class TRegistroPesagens : public QObject
{
    Q_OBJECT

public:
    // AServico and ASaida must outlive it.
    TRegistroPesagens(TServicoBalancas &AServico, TStatusSink &ASaida, QObject *parent = nullptr);
    ~TRegistroPesagens() override;

    using TAoRegistrar = std::function<void(const TResultadoRegistro &)>;

    // Registers the stable weight of scale ABalanca (1 or 2) for the client at ACliente. The
    // rules are decided now: a refusal (409, or 503 without a database) is returned at once.
    // Otherwise the record is queued and nothing is returned; AAoRegistrar gets 201 once the
    // record is on disk, or 503 when it could not be stored, always from the event loop after
    // Registra has returned. Records are stored in the order they were accepted.
    // AChave, when given, is the client's idempotency key: a key this client used before gets
    // the first registration's answer with its record (now, or once the first is stored)
    // instead of a new record, and 422 when it was used for another scale or reference.
    // ACampos name the pass of a two-pass ticket: a second pass is refused (409) when its
    // reference has no open first pass, or that first pass was weighed in another unit.
    std::optional<TResultadoRegistro> Registra(int ABalanca, const QString &AReferencia,
        const QString &ACliente, TAoRegistrar AAoRegistrar, const QString &AChave = {},
        const TCamposPassagem &ACampos = {});
    // The open database, tried again when it is not open; null when the record is off or the
    // file cannot be opened, with the reason in Problema.
    TBancoPesagens *Banco();
    const QString &Problema() const { return FProblema; }
    qint64 ContadorConfiguracao() const { return FContador; }
    // The key that signs the records, read (or made) with the database beside it; null while
    // the database is not open.
    const TAssinaturaRegistros *Chave() const { return FChave.get(); }
    // The SHA-256 of the raw public key, hex in groups of four; empty while there is no key.
    QString ImpressaoChave() const;
    // What the printed ticket of record AId shows: the record, its two-pass ticket when it is a
    // pass of one, the program's identity and the key's fingerprint; nothing for an unknown ID.
    // Only with a database open (Banco()); throws when it cannot be read.
    std::optional<TDadosBilhete> DadosBilhete(const QString &AId);

signals:
    // Each registration stored, once.
    void Registrou(const TPesagem &APesagem);
    // Settings events moved the chain's head (a registration's head comes with Registrou).
    void CabecaMudou(const TCabecaCadeia &ACabeca);

private:
    void Atualiza();
    void Fecha();
    void Abre();
    std::optional<TResultadoRegistro> Registrada(
        int ABalanca, const QString &AReferencia, const QString &ACliente, const QString &AChave);
    std::optional<TResultadoRegistro> RecusaPassagem(
        const QString &AReferencia, const TCamposPassagem &ACampos, const QString &AUnidade);
    void Gravou(const TPesagem &APesagem, const QString &AErro, bool APassaZero,
        const QString &AChave, const TAoRegistrar &AAoRegistrar);
    void PassagemGravada(const TPesagem &APesagem);
    void AtualizaContador();
    void AnunciaCabeca();
    void Linha(const QString &ATexto);
    void Relata(const QString &ATexto);

    TServicoBalancas &FServico;
    TStatusSink &FSaida;
    std::shared_ptr<const TAssinaturaRegistros> FChave;
    std::unique_ptr<TBancoPesagens> FBanco;
    std::unique_ptr<TGravadorPesagens> FGravador;
    // Per scale, the registrations accepted under the pass-through-zero rule and not yet
    // stored: the weighing is taken once, so another one waits for the scale to pass zero.
    QHash<int, int> FPendentesPassaZero;
    // The registrations under an idempotency key (client and key) accepted and not yet stored,
    // with the repeats that wait for their answer.
    struct TChavePendente {
        int Balanca = 0;
        QString Referencia;
        QList<TAoRegistrar> Esperando;
    };
    QHash<QString, TChavePendente> FChavesPendentes;
    // Per reference, the passes accepted and not yet stored: how many, and the newest, which
    // the next second pass of that reference is checked against.
    struct TPassagensPendentes {
        int Quantas = 0;
        TPesagem Ultima;
    };
    QHash<QString, TPassagensPendentes> FPassagensPendentes;
    QString FProblema;
    // The last fault written as a status line, so that each fault is written once.
    QString FUltimaFalha;
    qint64 FContador = 0;
    QString FOrigemCarga = OrigemArquivo;
};
