#pragma once

#include <QValidator>

// Edit rules of a TCP port field of five digit positions, each a digit or an empty position,
// as a masked field shows them: an empty position shows as "_" (a blank put in by code is
// shown the same way; TextoGuardado gives the text with blanks back). The text always keeps
// all five positions: typing fills the empty position at (or else before) the cursor, deleting
// leaves an empty position behind, and a shorter text set by code is filled up on the right
// ("" becomes "_____", "502" becomes "502__"). Any other character, or a sixth digit, is
// refused.
class TPortaValidator : public QValidator
{
    Q_OBJECT
public:
    static constexpr qsizetype Positions = 5;
    static constexpr char16_t Vazio = u'_';

    using QValidator::QValidator;
    State validate(QString &input, int &pos) const override;

    // The field's text as it is stored: a blank for each empty position.
    static QString TextoGuardado(const QString &ATextoCampo);
};
