#include "TEventoConfiguracao.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace
{

QJsonValue TextoOuNulo(const QString &ATexto)
{
    return ATexto.isNull() ? QJsonValue(QJsonValue::Null) : QJsonValue(ATexto);
}

} // namespace

QByteArray TextoCanonicoEvento(const TEventoConfiguracao &e)
{
    const QJsonArray campos { QStringLiteral("settings"), e.Seq, TextoMomento(e.Momento), e.Chave,
        TextoOuNulo(e.Anterior), TextoOuNulo(e.Novo), e.Origem, e.ContadorConfiguracao };
    return QJsonDocument(campos).toJson(QJsonDocument::Compact);
}

QJsonObject ObjetoEvento(const TEventoConfiguracao &e)
{
    return {
        { QStringLiteral("seq"), e.Seq },
        { QStringLiteral("time"), TextoMomento(e.Momento) },
        { QStringLiteral("key"), e.Chave },
        { QStringLiteral("old"), TextoOuNulo(e.Anterior) },
        { QStringLiteral("new"), TextoOuNulo(e.Novo) },
        { QStringLiteral("origin"), e.Origem },
        { QStringLiteral("settingsCounter"), e.ContadorConfiguracao },
        { QStringLiteral("hash"), QString::fromLatin1(e.Hash) },
        { QStringLiteral("signature"),
            TextoOuNulo(e.Assinatura.isEmpty() ? QString() : QString::fromLatin1(e.Assinatura)) },
        { QStringLiteral("verified"), e.Conferencia == TConferencia::Confere },
        { QStringLiteral("reason"), TextoOuNulo(NomeConferencia(e.Conferencia)) },
    };
}
