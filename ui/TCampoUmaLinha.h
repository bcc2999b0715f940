#pragma once

#include <QValidator>

class QLineEdit;

// Refuses any typed or pasted text that holds a carriage return or a line feed: a setting is
// stored on one line of the settings file, and a line break would start another key there.
class TCampoUmaLinha : public QValidator
{
    Q_OBJECT
public:
    using QValidator::QValidator;
    State validate(QString &input, int &pos) const override;

    // Gives the field this rule.
    static void Aplica(QLineEdit *ACampo);
};
