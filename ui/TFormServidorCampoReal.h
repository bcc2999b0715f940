#pragma once

#include <QDoubleSpinBox>

// The main form's number field for a real setting (the tolerance). A whole number shows
// without decimals; a real value loaded from the settings is kept as it is instead of being
// rounded to the digits shown, so the value in force and the value saved back stay the same.
class TCampoReal : public QDoubleSpinBox
{
    Q_OBJECT

public:
    explicit TCampoReal(QWidget *parent = nullptr);

    QString textFromValue(double value) const override;
};
