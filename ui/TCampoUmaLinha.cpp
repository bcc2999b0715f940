#include "TCampoUmaLinha.h"

#include <QLineEdit>

QValidator::State TCampoUmaLinha::validate(QString &input, int &) const
{
    return input.contains(u'\r') || input.contains(u'\n') ? Invalid : Acceptable;
}

void TCampoUmaLinha::Aplica(QLineEdit *ACampo)
{
    ACampo->setValidator(new TCampoUmaLinha(ACampo));
}
