#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>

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
    qint64 ContadorConfiguracao = 0;
    // SHA-256 over the previous record's hash and this record's canonical text, in hex.
    QByteArray Hash;

    bool operator==(const TPesagem &) const = default;
};

// The hash that stands before the first record.
inline const QByteArray HashInicial = QByteArray(64, '0');

// "1-000123": the scale, then the sequence with at least six digits.
QString IdPesagem(int ABalanca, qint64 ASeq);
// The time as records and queries write it: "2026-12-13T10:15:00.123Z".
QString TextoMomento(const QDateTime &AMomento);

// Every field but the hash, in a fixed order, as one compact JSON array: the text the chain
// hashes. Texts are escaped, so no field's content can pass for another field.
QByteArray TextoCanonico(const TPesagem &APesagem);
QByteArray HashPesagem(const QByteArray &AHashAnterior, const TPesagem &APesagem);

// {"id", "seq", "time", "scale", "display", "weight" (a number), "unit", "grossNet", "tare",
//  "format", "source", "client", "reference", "settingsCounter", "hash"}.
QJsonObject ObjetoPesagem(const TPesagem &APesagem);

// The CSV export: a header line, then one line per record, fields as in the JSON object.
QByteArray CabecalhoCsv();
QByteArray LinhaCsv(const TPesagem &APesagem);
