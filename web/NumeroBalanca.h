#pragma once

#include <QByteArrayView>
#include <QString>

// The scale number a path or query gives: decimal digits without a sign or a leading zero,
// from 1 to AQuantidade; 0 for anything else.
int NumeroBalanca(QByteArrayView ATexto, int AQuantidade);

// The scale numbers 1 to AQuantidade as a phrase for error texts: "1", "1 and 2",
// "1, 2 and 3", with AConjuncao ("and", "or") before the last.
QString ListaNumerosBalancas(int AQuantidade, const QString &AConjuncao);
