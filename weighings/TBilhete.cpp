/*
 * Groups the passes of one reference into two-pass tickets, decides whether a second pass may be
 * registered, and turns a completed ticket into gross, tare and net weights and JSON.
 * BilhetesDasPassagens pairs the passes in their order, and BilheteDaPassagem searches its result.
 * ObjetoBilhete calls PesosBilhete only once a second pass exists. The refusal codes and texts
 * name the cases that RecusaSegunda checks, in the order it checks them.
 */
#include "TBilhete.h"

#include <algorithm>

QList<TBilhete> BilhetesDasPassagens(const QList<TPesagem> &APassagens)
{
    QList<TBilhete> bilhetes;
    // True while the last ticket appended still lacks its second pass. A new first pass opens a
    // new ticket and leaves the earlier one incomplete, so first, first, second gives two tickets:
    // the earlier open and the later completed. A second pass after a completed ticket is dropped.
    bool aberto = false;
    for (const TPesagem &p : APassagens) {
        if (p.Passagem == PassagemPrimeira) {
            bilhetes.append({ p, std::nullopt });
            aberto = true;
        } else if (p.Passagem == PassagemSegunda && aberto) {
            bilhetes.last().Segunda = p;
            aberto = false;
        }
    }
    return bilhetes;
}

std::optional<TBilhete> BilheteDaPassagem(const QList<TPesagem> &APassagens, qint64 ASeq)
{
    // Rebuilds every ticket on each call. The first ticket that holds ASeq as either pass is
    // returned.
    for (const TBilhete &b : BilhetesDasPassagens(APassagens))
        if (b.Primeira.Seq == ASeq || (b.Segunda && b.Segunda->Seq == ASeq))
            return b;
    return std::nullopt;
}

std::optional<TRecusaPassagem> RecusaSegunda(
    const std::optional<TPesagem> &AUltimaPassagem, const QString &AUnidade)
{
    // The order sets which refusal wins: a completed ticket in another unit gives Completo, not
    // OutraUnidade. Any pass that is not a first pass counts as completed.
    if (!AUltimaPassagem)
        return TRecusaPassagem::SemPrimeira;
    if (AUltimaPassagem->Passagem != PassagemPrimeira)
        return TRecusaPassagem::Completo;
    // This is exact QString equality, under which a null unit and an empty one compare equal.
    if (AUltimaPassagem->Unidade != AUnidade)
        return TRecusaPassagem::OutraUnidade;
    return std::nullopt;
}

QString CodigoRecusaPassagem(TRecusaPassagem ARecusa)
{
    switch (ARecusa) {
    case TRecusaPassagem::SemPrimeira:
        return QStringLiteral("no-first-pass");
    case TRecusaPassagem::Completo:
        return QStringLiteral("ticket-completed");
    case TRecusaPassagem::OutraUnidade:
        return QStringLiteral("other-unit");
    }
    // Only reached for a value outside the enum; it gives an empty string.
    return QString();
}

QString TextoRecusaPassagem(TRecusaPassagem ARecusa)
{
    switch (ARecusa) {
    case TRecusaPassagem::SemPrimeira:
        return QStringLiteral("no first pass of this reference is registered");
    case TRecusaPassagem::Completo:
        return QStringLiteral("the ticket of this reference is already completed");
    case TRecusaPassagem::OutraUnidade:
        return QStringLiteral("the first pass was weighed on a scale of another unit");
    }
    return QString();
}

namespace
{

int Decimais(const QString &APeso)
{
    const qsizetype ponto = APeso.indexOf(QLatin1Char('.'));
    // Counts the characters after the first point: "12.50" gives 2, and "12" and "12." give 0. A
    // comma is not taken as a decimal mark.
    return ponto < 0 ? 0 : int(APeso.size() - ponto - 1);
}

} // namespace

TPesosBilhete PesosBilhete(const TPesagem &APrimeira, const TPesagem &ASegunda)
{
    // The order of the passes does not matter. For "1200.5" and "800.25", decimais is 2, so gross
    // is "1200.50", tare "800.25" and net "400.25". A weight that is not a number reads as 0.
    const int decimais = std::max(Decimais(APrimeira.Peso), Decimais(ASegunda.Peso));
    const double a = APrimeira.Peso.toDouble();
    const double b = ASegunda.Peso.toDouble();
    const auto texto = [decimais](double AValor) { return QString::number(AValor, 'f', decimais); };
    return { texto(std::max(a, b)), texto(std::min(a, b)), texto(std::abs(a - b)) };
}

QJsonObject ObjetoBilhete(const TBilhete &b)
{
    // Every key is present from the start, null until completion, so an open ticket has the same
    // shape as a completed one. The unit is null only when the first pass's unit is a null
    // QString.
    QJsonObject bilhete { { QStringLiteral("reference"), b.Primeira.Referencia },
        { QStringLiteral("completed"), b.Segunda.has_value() },
        { QStringLiteral("unit"),
            b.Primeira.Unidade.isNull() ? QJsonValue(QJsonValue::Null)
                                        : QJsonValue(b.Primeira.Unidade) },
        { QStringLiteral("first"), ObjetoPesagem(b.Primeira) },
        { QStringLiteral("second"), QJsonValue::Null },
        { QStringLiteral("gross"), QJsonValue::Null }, { QStringLiteral("tare"), QJsonValue::Null },
        { QStringLiteral("net"), QJsonValue::Null } };
    if (b.Segunda) {
        const TPesosBilhete pesos = PesosBilhete(b.Primeira, *b.Segunda);
        bilhete.insert(QStringLiteral("second"), ObjetoPesagem(*b.Segunda));
        // The numbers are parsed back from the rounded texts, so they carry the passes' decimals
        // rather than the raw floating difference.
        bilhete.insert(QStringLiteral("gross"), pesos.Bruto.toDouble());
        bilhete.insert(QStringLiteral("tare"), pesos.Tara.toDouble());
        bilhete.insert(QStringLiteral("net"), pesos.Liquido.toDouble());
    }
    return bilhete;
}
