#include "TRegraDigitacao.h"

namespace
{

// Whether AMenor can be had from AMaior by deleting characters only.
bool SoApagou(const QString &AMenor, const QString &AMaior)
{
    qsizetype j = 0;
    for (qsizetype i = 0; i < AMaior.size() && j < AMenor.size(); ++i) {
        if (AMaior[i] == AMenor[j])
            ++j;
    }
    return j == AMenor.size();
}

} // namespace

TRegraDigitacao::TRegraDigitacao(QValidator *ARegra, QObject *parent)
    : QValidator(parent)
    , FRegra(ARegra)
{
    FRegra->setParent(this);
}

void TRegraDigitacao::AceitaTexto(const QString &ATexto) const
{
    FTextoAceito = ATexto;
}

QValidator::State TRegraDigitacao::validate(QString &input, int &pos) const
{
    QString texto = input;
    int cursor = pos;
    const State estado = FRegra->validate(texto, cursor);
    if (estado != Invalid) {
        FTextoAceito.clear();
        input = texto;
        pos = cursor;
        return estado;
    }
    if (!FTextoAceito.isNull() && SoApagou(input, FTextoAceito)) {
        FTextoAceito = input;
        return Intermediate;
    }
    return Invalid;
}

void TRegraDigitacao::fixup(QString &input) const
{
    FRegra->fixup(input);
}
