#include "TTextoQuadros.h"

#include "EscapesPedido.h"
#include "TCicloFormato.h"

#include <QStringList>

namespace
{

QString Motivo(TMotivoDescarte AMotivo)
{
    switch (AMotivo) {
    case TMotivoDescarte::ChecksumInvalido:
        return QStringLiteral("Descartada: suma de control inválida");
    case TMotivoDescarte::ComprimentoInvalido:
        return QStringLiteral("Descartada: longitud inválida");
    case TMotivoDescarte::Lixo:
        return QStringLiteral("Descartada: caracteres inesperados");
    case TMotivoDescarte::RespostaErro:
        return QStringLiteral("Descartada: la balanza responde error u ocupada");
    case TMotivoDescarte::NaoEPeso:
        return QStringLiteral("Sin peso: la trama no trae un peso");
    }
    return QString();
}

QString Leitura(const TLeituraBalanca &ALeitura)
{
    QStringList partes;
    QString peso = ALeitura.Peso ? ALeitura.Peso->Texto() : QStringLiteral("sin peso");
    if (ALeitura.Unidade != TUnidade::Nenhuma)
        peso += QLatin1Char(' ') + NomeUnidade(ALeitura.Unidade);
    partes << peso;
    if (ALeitura.BrutoLiquido == TBrutoLiquido::Bruto)
        partes << QStringLiteral("bruto");
    if (ALeitura.BrutoLiquido == TBrutoLiquido::Liquido)
        partes << QStringLiteral("neto");
    if (ALeitura.Tara)
        partes << QStringLiteral("tara ") + ALeitura.Tara->Texto();
    if (ALeitura.Faixa == TFaixa::Acima)
        partes << QStringLiteral("sobrecarga");
    if (ALeitura.Faixa == TFaixa::Abaixo)
        partes << QStringLiteral("bajo el rango");
    if (ALeitura.NaoPronta)
        partes << QStringLiteral("no lista");
    if (ALeitura.NoZero)
        partes << QStringLiteral("en cero");
    // Stable as the stabiliser takes it: a weight, no motion, in range, ready.
    if (LeituraEstavel(ALeitura))
        partes << QStringLiteral("estable");
    else if (ALeitura.Movimento)
        partes << QStringLiteral("en movimiento");
    return partes.join(QStringLiteral(" · "));
}

} // namespace

QString TTextoQuadros::Decodificacao(const TQuadroRecente &AQuadro, bool ADigitos)
{
    const QString paridade = AQuadro.BitParidade
        ? QStringLiteral(" · bit 7 ignorado: la balanza envía 7 bits con paridad")
        : QString();
    if (AQuadro.Leitura)
        return Leitura(*AQuadro.Leitura) + paridade;
    if (AQuadro.Descarte)
        return Motivo(*AQuadro.Descarte) + paridade;
    if (ADigitos && !AQuadro.Tomados.isEmpty())
        return QStringLiteral("Tomado: ") + AQuadro.Tomados.join(QStringLiteral(", "));
    return QStringLiteral("Sin peso: ningún número coincide con ExpRegular");
}

QString TTextoQuadros::BytesHtml(const TQuadroRecente &AQuadro)
{
    const QByteArrayView bytes(AQuadro.Bytes);
    QString html;
    qsizetype posicao = 0;
    for (const TTrechoQuadro &trecho : AQuadro.TrechosPeso) {
        html += EscreveEscapes(bytes.sliced(posicao, trecho.Inicio - posicao)).toHtmlEscaped();
        html
            += QStringLiteral("<span style=\"background-color:%1; color:#000000\">%2</span>")
                   .arg(QLatin1String(CorDestaque),
                       EscreveEscapes(bytes.sliced(trecho.Inicio, trecho.Tamanho)).toHtmlEscaped());
        posicao = trecho.Inicio + trecho.Tamanho;
    }
    html += EscreveEscapes(bytes.sliced(posicao)).toHtmlEscaped();
    return html;
}
