#include "TJsonBalancas.h"

#include "TObjetoBalanca.h"

#include <QJsonDocument>

QByteArray TJsonBalancas::Texto(const TInstantaneoBalanca &AInstantaneo)
{
    const auto texto = [&AInstantaneo] {
        return QJsonDocument(ObjetoBalanca(AInstantaneo)).toJson(QJsonDocument::Compact);
    };
    const auto indice = size_t(AInstantaneo.Balanca - 1);
    if (indice >= FFeitos.size())
        return texto();
    TFeito &feito = FFeitos[indice];
    if (!feito.Valido || !(feito.Instantaneo == AInstantaneo))
        feito = { true, AInstantaneo, texto() };
    return feito.Texto;
}
