#include "NumeroBalanca.h"

#include <QStringList>

int NumeroBalanca(QByteArrayView ATexto, int AQuantidade)
{
    if (ATexto.isEmpty() || ATexto.size() > 9 || ATexto.front() == '0')
        return 0;
    int numero = 0;
    for (const char c : ATexto) {
        if (c < '0' || c > '9')
            return 0;
        numero = numero * 10 + (c - '0');
    }
    return numero <= AQuantidade ? numero : 0;
}

QString ListaNumerosBalancas(int AQuantidade, const QString &AConjuncao)
{
    QStringList primeiros;
    for (int n = 1; n < AQuantidade; ++n)
        primeiros << QString::number(n);
    QString ultimo = QString::number(AQuantidade);
    if (primeiros.isEmpty())
        return ultimo;
    return primeiros.join(QStringLiteral(", ")) + QLatin1Char(' ') + AConjuncao + QLatin1Char(' ')
        + ultimo;
}
