#pragma once

#include <QValidator>

// Applies a field's rule to what the operator types, also after code has put in a text that
// breaks the rule (a bad stored address "999.1.1.1", a port "12a"). Such a text is kept as it
// is and is reported as not yet complete, so that the line edit refuses every edit that breaks
// the rule; deleting characters out of it is still allowed, so the operator can mend it.
class TRegraDigitacao : public QValidator
{
    Q_OBJECT
public:
    // ARegra is the field's own rule; this object takes it over.
    TRegraDigitacao(QValidator *ARegra, QObject *parent);

    // To be called before code puts ATexto into the field.
    void AceitaTexto(const QString &ATexto) const;

    State validate(QString &input, int &pos) const override;
    void fixup(QString &input) const override;

private:
    QValidator *FRegra;
    // The text put in by code that breaks the rule, as the operator has cut it down so far.
    mutable QString FTextoAceito;
};
