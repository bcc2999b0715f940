#include "TApiQuadros.h"

#include "EscapesPedido.h"
#include "NumeroBalanca.h"
#include "TObjetoBalanca.h"
#include "TServicoBalancas.h"

#include <QDateTime>
#include <QJsonArray>

namespace
{

QJsonValue Descarte(const std::optional<TMotivoDescarte> &AMotivo)
{
    if (!AMotivo)
        return QJsonValue::Null;
    switch (*AMotivo) {
    case TMotivoDescarte::ChecksumInvalido:
        return QStringLiteral("checksum");
    case TMotivoDescarte::ComprimentoInvalido:
        return QStringLiteral("length");
    case TMotivoDescarte::Lixo:
        return QStringLiteral("garbage");
    case TMotivoDescarte::RespostaErro:
        return QStringLiteral("error-reply");
    case TMotivoDescarte::NaoEPeso:
        return QStringLiteral("not-a-weight");
    }
    return QJsonValue::Null;
}

// The parts that become the weight, counted in characters of the escaped bytes.
QJsonArray TrechosEscapados(const TQuadroRecente &AQuadro)
{
    QJsonArray trechos;
    for (const TTrechoQuadro &trecho : AQuadro.TrechosPeso) {
        const QByteArrayView bytes(AQuadro.Bytes);
        trechos.append(QJsonObject {
            { QStringLiteral("start"), EscreveEscapes(bytes.first(trecho.Inicio)).size() },
            { QStringLiteral("length"),
                EscreveEscapes(bytes.sliced(trecho.Inicio, trecho.Tamanho)).size() },
        });
    }
    return trechos;
}

QJsonObject ObjetoQuadro(const TQuadroRecente &AQuadro, bool ADigitos)
{
    QJsonObject objeto {
        { QStringLiteral("at"),
            QDateTime::fromMSecsSinceEpoch(AQuadro.RecebidoEm, Qt::UTC)
                .toString(Qt::ISODateWithMs) },
        { QStringLiteral("bytes"), EscreveEscapes(AQuadro.Bytes) },
        { QStringLiteral("weightSpans"), TrechosEscapados(AQuadro) },
        { QStringLiteral("reading"),
            AQuadro.Leitura ? QJsonValue(ObjetoLeitura(*AQuadro.Leitura)) : QJsonValue::Null },
        { QStringLiteral("skipped"), Descarte(AQuadro.Descarte) },
    };
    if (ADigitos) {
        objeto.insert(QStringLiteral("taken"), QJsonArray::fromStringList(AQuadro.Tomados));
        if (AQuadro.Tomados.isEmpty())
            objeto.insert(QStringLiteral("skipped"), QStringLiteral("no-match"));
    } else {
        objeto.insert(QStringLiteral("parityBit"), AQuadro.BitParidade);
    }
    return objeto;
}

} // namespace

QJsonObject ObjetoQuadros(const TServicoBalancas &AServico, int ABalanca)
{
    const std::shared_ptr<const TQuadrosRecentes> registro = AServico.QuadrosRecentes(ABalanca);
    const bool digitos = !registro || !registro->Formato();
    QJsonArray quadros;
    if (registro) {
        for (const TQuadroRecente &quadro : registro->Quadros())
            quadros.append(ObjetoQuadro(quadro, digitos));
    }
    return QJsonObject {
        { QStringLiteral("scale"), ABalanca },
        { QStringLiteral("format"),
            digitos ? QJsonValue::Null : QJsonValue(registro->Formato()->Nome()) },
        { QStringLiteral("capacity"), TQuadrosRecentes::Capacidade },
        { QStringLiteral("total"), registro ? qint64(registro->Total()) : 0 },
        { QStringLiteral("frames"), quadros },
    };
}

THttpResposta RespostaQuadros(
    const THttpRequisicao &ARequisicao, const TServicoBalancas &AServico, const QByteArray &ANumero)
{
    const int balanca = NumeroBalanca(ANumero, AServico.QuantidadeBalancas());
    if (balanca == 0)
        return RespostaErro(404,
            QStringLiteral("no such scale: scales are ")
                + ListaNumerosBalancas(AServico.QuantidadeBalancas(), QStringLiteral("and")));
    if (ARequisicao.Metodo != "GET") {
        THttpResposta resposta = RespostaErro(405, QStringLiteral("method not allowed"));
        resposta.Adiciona("Allow", "GET, HEAD, OPTIONS");
        return resposta;
    }
    return RespostaJson(200, ObjetoQuadros(AServico, balanca));
}
