#pragma once

#include <QDoubleSpinBox>

// The main form's number field for a real setting (the tolerance). It takes and shows exactly
// the text form the settings file is written in: the locale's decimal separator, no group
// separators. A comma is thus the decimal separator where the locale says so and refused
// elsewhere, never read as a thousands separator. A whole number shows without decimals; a real
// value loaded from the settings is kept as it is instead of being rounded to the digits shown,
// so the value in force and the value saved back stay the same. An entry that is no such number
// is refused whole: the field goes back to the value it had before. While the typed text is such
// an entry the field is red and its tooltip says why.
class TCampoReal : public QDoubleSpinBox
{
    Q_OBJECT

public:
    explicit TCampoReal(QWidget *parent = nullptr);

    QString textFromValue(double value) const override;
    double valueFromText(const QString &text) const override;
    QValidator::State validate(QString &input, int &pos) const override;
    // Leaves an entry as typed: the spin box's own mend drops group separators, which would
    // make "2,5" 25 where the point is the decimal separator.
    void fixup(QString &input) const override;

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    // An entry that ends as no number of the file's form gives the field back the value it had
    // before the entry, not that of the entry's last number-like beginning ("2" of "2,5").
    void DesfazEntradaRecusada();
    void MostraRecusa(const QString &ATexto);

    double FValorAntesDaEntrada = 0;
    QString FDica;
};
