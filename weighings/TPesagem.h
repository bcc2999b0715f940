#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <optional>

class TAssinaturaRegistros;

// How a record read back stands against the hash chain.
enum class TConferencia {
    // Its hash matches its fields over the record before it (and, the newest, the chain's head).
    Confere,
    // Its fields do not give its hash over the record before it, or it is the newest and the
    // head keeps another hash: it was changed, or the hash of the record before it was.
    NaoConfere,
    // The record before it is missing, so its link cannot be checked.
    AnteriorAusente,
    // Its sequence lies beyond the chain's head: the server never stored it.
    AlemDaCabeca,
    // A sequence the chain's head covers and the file does not hold (a deleted record).
    Ausente,
    // It holds in the chain but carries no signature (stored before records were signed, or
    // its signature was removed): nothing shows that this server wrote it.
    SemAssinatura,
    // It holds in the chain but its signature is not the key's over its text and hash: the
    // record and the chain were rewritten without the key.
    AssinaturaInvalida,
    // A head kept elsewhere names this sequence with another hash (or the file has no record
    // of it): the chain up to it was rewritten, whoever held the key.
    OutraCabeca,
    // The settings counter kept apart is not the one the newest settings event carries: it
    // was edited.
    OutroContador,
};

// "mismatch", "previous-missing", "beyond-head", "missing", "unsigned", "bad-signature",
// "head-mismatch", "settings-counter-mismatch"; empty for a record that holds.
QString NomeConferencia(TConferencia AConferencia);

// One registered weighing as it is stored. A null text stands for a field that the scale's
// format does not give (unit, gross or net, tare).
struct TPesagem {
    // The database's sequence, never reused, and the identification "<scale>-<seq>".
    qint64 Seq = 0;
    QString Id;
    // UTC, milliseconds.
    QDateTime Momento;
    int Balanca = 1;
    QString Visor;
    QString Peso;
    QString Unidade;
    QString BrutoLiquido;
    QString Tara;
    QString Formato;
    QString Origem;
    // The client's network address, and the reference it gave (may be empty).
    QString Cliente;
    QString Referencia;
    // The pass of a two-pass ticket ("first", "second"; empty for a weighing on its own), and
    // the ticket's vehicle, product and operator as the client gave them (may be empty).
    QString Passagem;
    QString Veiculo;
    QString Produto;
    QString Operador;
    qint64 ContadorConfiguracao = 0;
    // SHA-256 over the previous record's hash and this record's canonical text, in hex.
    QByteArray Hash;
    // The Ed25519 signature of TextoAssinado, in hex; empty for a record stored unsigned.
    QByteArray Assinatura;
    // Read back: how the record stands against the chain. A record just stored holds.
    TConferencia Conferencia = TConferencia::Confere;

    bool operator==(const TPesagem &) const = default;
};

// The hash that stands before the first record.
inline const QByteArray HashInicial = QByteArray(64, '0');

// "1-000123": the scale, then the sequence with at least six digits.
QString IdPesagem(int ABalanca, qint64 ASeq);
// The time as records and queries write it: "2026-12-13T10:15:00.123Z".
QString TextoMomento(const QDateTime &AMomento);

// Every field but the hash, in a fixed order, as one compact JSON array: the text the chain
// hashes. Texts are escaped, so no field's content can pass for another field. The ticket's
// fields (pass, vehicle, product, operator) follow only when one of them is given, so that a
// record without them has the text, and the hash, that it had before they existed.
QByteArray TextoCanonico(const TPesagem &APesagem);
QByteArray HashPesagem(const QByteArray &AHashAnterior, const TPesagem &APesagem);
// What a record's signature covers: its canonical text, a line break, its hash.
QByteArray TextoAssinado(const TPesagem &APesagem);

// The newest sequence and its hash, as the database keeps them apart from the records.
struct TCabecaCadeia {
    qint64 Seq = 0;
    QByteArray Hash;
};

// The link of any record of the chain (a weighing or a settings event) over the hash before it:
// SHA-256 of that hash followed by the record's canonical text, in hex.
QByteArray HashElo(const QByteArray &AHashAnterior, const QByteArray &ATextoCanonico);
// The check of any record of the chain, as ConferePesagem describes it.
TConferencia ConfereElo(qint64 ASeq, const QByteArray &ATextoCanonico, const QByteArray &AHash,
    const QByteArray &AAssinatura, const std::optional<QByteArray> &AAnterior,
    const TCabecaCadeia &ACabeca, const TAssinaturaRegistros *AChave);

// The check of a record as it is read: AAnterior is the hash of the record before it
// (HashInicial for the first), nothing when that record is missing. A record that holds in the
// chain then needs a signature, which AChave checks when given.
TConferencia ConferePesagem(const TPesagem &APesagem, const std::optional<QByteArray> &AAnterior,
    const TCabecaCadeia &ACabeca, const TAssinaturaRegistros *AChave = nullptr);

// {"id", "seq", "time", "scale", "display", "weight" (a number), "unit", "grossNet", "tare"
//  (a number), "format", "source", "client", "reference", "pass" (null for none), "vehicle",
//  "product", "operator", "settingsCounter", "hash", "signature" (null when unsigned),
//  "verified", "reason" (null when verified)}.
QJsonObject ObjetoPesagem(const TPesagem &APesagem);

// The CSV export: a header line, then one line per record, fields as in the JSON object. A
// text that a spreadsheet would take for a formula is kept as text.
QByteArray CabecalhoCsv();
QByteArray LinhaCsv(const TPesagem &APesagem);
