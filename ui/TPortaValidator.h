#pragma once

#include <QValidator>

// Edit rules of a TCP port field of five digit positions, each a digit or a blank, as a
// masked field shows them. The text always keeps all five positions: typing fills the blank
// at (or else before) the cursor, deleting leaves a blank behind, and a shorter text set by
// code is filled up with blanks on the right ("" becomes five blanks, "502" becomes "502  ").
// Any other character, or a sixth digit, is refused.
class TPortaValidator : public QValidator
{
    Q_OBJECT
public:
    static constexpr qsizetype Positions = 5;

    using QValidator::QValidator;
    State validate(QString &input, int &pos) const override;
};
