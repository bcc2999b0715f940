#include "TVerificacaoCadeia.h"

#include <QJsonArray>

std::optional<qint64> TVerificacaoCadeia::PrimeiroRuim() const
{
    if (Falhas.isEmpty())
        return std::nullopt;
    return Falhas.first().Seq;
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
        { QStringLiteral("firstBad"), primeiro ? QJsonValue(*primeiro) : QJsonValue::Null },
        { QStringLiteral("bad"), ruins } };
}
