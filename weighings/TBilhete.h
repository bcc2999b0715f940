#pragma once

#include "TPesagem.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

// The passes of a two-pass ticket, as a registration names them.
inline const QString PassagemPrimeira = QStringLiteral("first");
inline const QString PassagemSegunda = QStringLiteral("second");

// A two-pass ticket: its first pass and, once completed, its second.
struct TBilhete {
    TPesagem Primeira;
    std::optional<TPesagem> Segunda;
};

// The tickets that the passes of one reference (oldest first) make: each first pass opens a
// ticket and the second pass after it completes that ticket. A second pass without an open
// ticket is left out.
QList<TBilhete> BilhetesDasPassagens(const QList<TPesagem> &APassagens);
// The ticket that holds the pass of sequence ASeq, if any.
std::optional<TBilhete> BilheteDaPassagem(const QList<TPesagem> &APassagens, qint64 ASeq);

// Why a second pass cannot be registered: no first pass of its reference, the ticket already
// completed, or the first pass weighed in another unit than the scale shows now.
enum class TRecusaPassagem { SemPrimeira, Completo, OutraUnidade };

// The rule for a second pass weighed in AUnidade, given the newest pass of its reference.
std::optional<TRecusaPassagem> RecusaSegunda(
    const std::optional<TPesagem> &AUltimaPassagem, const QString &AUnidade);
// "no-first-pass", "ticket-completed", "other-unit", and the reason in words.
QString CodigoRecusaPassagem(TRecusaPassagem ARecusa);
QString TextoRecusaPassagem(TRecusaPassagem ARecusa);

// Gross (the heavier pass), tare (the lighter) and net (their difference), as decimal texts
// with as many decimals as the passes' weights have.
struct TPesosBilhete {
    QString Bruto;
    QString Tara;
    QString Liquido;
};
TPesosBilhete PesosBilhete(const TPesagem &APrimeira, const TPesagem &ASegunda);

// {"reference", "completed", "unit", "first": record, "second": record or null, "gross",
//  "tare", "net" (numbers, null until completed)}.
QJsonObject ObjetoBilhete(const TBilhete &ABilhete);
