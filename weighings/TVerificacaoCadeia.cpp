#include "TVerificacaoCadeia.h"

#include <QJsonArray>

#include <algorithm>

std::optional<qint64> TVerificacaoCadeia::PrimeiroRuim() const
{
    if (Falhas.isEmpty())
        return std::nullopt;
    return Falhas.first().Seq;
}

void TVerificacaoCadeia::Acrescenta(const TFalhaCadeia &AFalha)
{
    const auto lugar = std::upper_bound(Falhas.begin(), Falhas.end(), AFalha,
        [](const TFalhaCadeia &a, const TFalhaCadeia &b) { return a.Seq < b.Seq; });
    Falhas.insert(lugar, AFalha);
}

QJsonObject ObjetoVerificacao(const TVerificacaoCadeia &v)
{
    QJsonArray ruins;
    for (const TFalhaCadeia &f : v.Falhas) {
        QJsonObject ruim { { QStringLiteral("seq"), f.Seq },
            { QStringLiteral("reason"), NomeConferencia(f.Motivo) } };
        if (f.Motivo == TConferencia::Ausente)
            ruim.insert(QStringLiteral("through"), f.Ate);
        ruins.append(ruim);
    }
    const std::optional<qint64> primeiro = v.PrimeiroRuim();
    return { { QStringLiteral("ok"), v.Integra() }, { QStringLiteral("count"), v.Registros },
        { QStringLiteral("events"), v.Eventos },
        { QStringLiteral("firstBad"), primeiro ? QJsonValue(*primeiro) : QJsonValue::Null },
        { QStringLiteral("bad"), ruins } };
}
