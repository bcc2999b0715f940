#include "TLeituraBalanca.h"

#include <QByteArray>

namespace
{

// Fifteen digits always fit a qint64 exactly.
constexpr int MaxDigitos = 15;

bool EBranco(char c)
{
    return c == ' ' || c == '\t';
}

QByteArrayView SemBrancos(QByteArrayView texto)
{
    while (!texto.isEmpty() && EBranco(texto.front()))
        texto = texto.sliced(1);
    while (!texto.isEmpty() && EBranco(texto.back()))
        texto.chop(1);
    return texto;
}

} // namespace

QString TPesoDecimal::Texto() const
{
    const bool negativo = Mantissa < 0;
    QString digitos = QString::number(negativo ? -Mantissa : Mantissa);
    if (Decimais > 0) {
        if (digitos.size() <= Decimais)
            digitos.prepend(QString(Decimais + 1 - digitos.size(), u'0'));
        digitos.insert(digitos.size() - Decimais, u'.');
    }
    return negativo ? u'-' + digitos : digitos;
}

std::optional<TPesoDecimal> LePesoDecimal(QByteArrayView texto)
{
    texto = SemBrancos(texto);
    bool negativo = false;
    if (!texto.isEmpty() && (texto.front() == '-' || texto.front() == '+')) {
        negativo = texto.front() == '-';
        texto = SemBrancos(texto.sliced(1));
    }
    TPesoDecimal peso;
    bool algumDigito = false;
    int significativos = 0;
    bool ponto = false;
    for (const char c : texto) {
        if (c == '.' && !ponto) {
            ponto = true;
        } else if (c >= '0' && c <= '9') {
            algumDigito = true;
            // Leading zeros of the integer part (the padding of fixed fields) carry nothing.
            if (peso.Mantissa == 0 && c == '0' && !ponto)
                continue;
            if (++significativos > MaxDigitos)
                return std::nullopt;
            peso.Mantissa = peso.Mantissa * 10 + (c - '0');
            if (ponto)
                ++peso.Decimais;
        } else {
            return std::nullopt;
        }
    }
    if (!algumDigito)
        return std::nullopt;
    if (negativo)
        peso.Mantissa = -peso.Mantissa;
    return peso;
}

std::optional<TUnidade> LeUnidade(QByteArrayView texto)
{
    const QByteArray nome = SemBrancos(texto).toByteArray().toLower();
    if (nome.isEmpty())
        return TUnidade::Nenhuma;
    if (nome == "kg")
        return TUnidade::Kg;
    if (nome == "g")
        return TUnidade::G;
    if (nome == "lb")
        return TUnidade::Lb;
    if (nome == "oz")
        return TUnidade::Oz;
    if (nome == "t")
        return TUnidade::T;
    if (nome == "mg")
        return TUnidade::Mg;
    if (nome == "ct")
        return TUnidade::Ct;
    return std::nullopt;
}

QString NomeBrutoLiquido(TBrutoLiquido brutoLiquido)
{
    switch (brutoLiquido) {
    case TBrutoLiquido::Bruto:
        return QStringLiteral("gross");
    case TBrutoLiquido::Liquido:
        return QStringLiteral("net");
    case TBrutoLiquido::Nenhum:
        break;
    }
    return {};
}

QString NomeUnidade(TUnidade unidade)
{
    switch (unidade) {
    case TUnidade::Kg:
        return QStringLiteral("kg");
    case TUnidade::G:
        return QStringLiteral("g");
    case TUnidade::Lb:
        return QStringLiteral("lb");
    case TUnidade::Oz:
        return QStringLiteral("oz");
    case TUnidade::T:
        return QStringLiteral("t");
    case TUnidade::Mg:
        return QStringLiteral("mg");
    case TUnidade::Ct:
        return QStringLiteral("ct");
    case TUnidade::Nenhuma:
        break;
    }
    return {};
}
