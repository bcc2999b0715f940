#pragma once

#include <QDoubleSpinBox>

// The main form's number field for a real setting (the tolerance). It takes and shows exactly
// the text form of the settings file: the locale's decimal separator, no group separators.
// A comma is thus the decimal separator where the locale says so and refused elsewhere, never
// read as a thousands separator. A whole number shows without decimals; a real value loaded
// from the settings is kept as it is instead of being rounded to the digits shown, so the
// value in force and the value saved back stay the same.
class TCampoReal : public QDoubleSpinBox
{
    Q_OBJECT

public:
    explicit TCampoReal(QWidget *parent = nullptr);

    QString textFromValue(double value) const override;
    double valueFromText(const QString &text) const override;
    QValidator::State validate(QString &input, int &pos) const override;
};
