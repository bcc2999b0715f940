#include "TPropostaNumeros.h"

#include <QRegularExpression>
#include <algorithm>

namespace
{

bool EhTexto(const QByteArray &quadro)
{
    return std::all_of(quadro.cbegin(), quadro.cend(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return (u >= 0x20 && u < 0x7f) || u == '\t' || u == 0x02 || u == 0x03;
    });
}

QList<QByteArray> Sequencias(const QByteArray &quadro)
{
    QList<QByteArray> sequencias;
    QByteArray atual;
    for (const char c : quadro) {
        if (c >= '0' && c <= '9') {
            atual.append(c);
        } else if (!atual.isEmpty()) {
            sequencias.append(atual);
            atual.clear();
        }
    }
    if (!atual.isEmpty())
        sequencias.append(atual);
    return sequencias;
}

// The weight of a frame: its only run of digits, or its one longest run; none when two runs share
// the greatest length.
std::optional<QByteArray> SequenciaDoPeso(const QList<QByteArray> &sequencias)
{
    if (sequencias.isEmpty())
        return std::nullopt;
    const auto maior = std::max_element(sequencias.cbegin(), sequencias.cend(),
        [](const QByteArray &a, const QByteArray &b) { return a.size() < b.size(); });
    const auto iguais = std::count_if(sequencias.cbegin(), sequencias.cend(),
        [&](const QByteArray &s) { return s.size() == maior->size(); });
    if (iguais != 1)
        return std::nullopt;
    return *maior;
}

// Whether APadrao matches the weight run of every frame and no other run.
bool SoOPeso(const QRegularExpression &padrao, const QList<QList<QByteArray>> &sequencias,
    const QList<QByteArray> &pesos)
{
    for (qsizetype i = 0; i < sequencias.size(); ++i) {
        for (const QByteArray &s : sequencias.at(i)) {
            const bool casa = padrao.match(QString::fromLatin1(s)).hasMatch();
            if (casa != (s == pesos.at(i)))
                return false;
        }
    }
    return true;
}

} // namespace

std::optional<TPropostaNumeros> PropoeNumeros(const QList<QByteArray> &AQuadros, qsizetype AMinimo)
{
    if (AQuadros.size() < AMinimo)
        return std::nullopt;
    QList<QList<QByteArray>> sequencias;
    QList<QByteArray> pesos;
    for (const QByteArray &quadro : AQuadros) {
        if (!EhTexto(quadro))
            return std::nullopt;
        sequencias.append(Sequencias(quadro));
        const std::optional<QByteArray> peso = SequenciaDoPeso(sequencias.constLast());
        if (!peso)
            return std::nullopt;
        pesos.append(*peso);
    }
    const bool umaSequencia = std::all_of(sequencias.cbegin(), sequencias.cend(),
        [](const QList<QByteArray> &s) { return s.size() == 1; });
    const qsizetype largura = pesos.constFirst().size();
    const bool larguraFixa = std::all_of(
        pesos.cbegin(), pesos.cend(), [&](const QByteArray &p) { return p.size() == largura; });

    TPropostaNumeros proposta;
    const QRegularExpression padrao(ExpRegularPadrao);
    if (SoOPeso(padrao, sequencias, pesos))
        proposta.ExpRegular = ExpRegularPadrao;
    else if (umaSequencia)
        proposta.ExpRegular = QStringLiteral("\\d+");
    else if (larguraFixa)
        proposta.ExpRegular = QStringLiteral("^\\d{%1}$").arg(largura);
    else
        return std::nullopt;
    if (!SoOPeso(QRegularExpression(proposta.ExpRegular), sequencias, pesos))
        return std::nullopt;
    proposta.Peso = pesos.constLast().toLongLong();
    proposta.Quadros = AQuadros.size();
    proposta.Lidos = AQuadros.size();
    return proposta;
}
