#include "TFormServidorCampoReal.h"

#include "IniValueForms.h"

#include <limits>

namespace
{

// Significant digits a real setting keeps, as in the settings file.
constexpr int DigitosSignificativos = 15;

} // namespace

TCampoReal::TCampoReal(QWidget *parent)
    : QDoubleSpinBox(parent)
{
    setDecimals(DigitosSignificativos);
    // Any value a settings file can hold is shown and saved back as it is, never clamped.
    setRange(-std::numeric_limits<double>::max(), std::numeric_limits<double>::max());
}

QString TCampoReal::textFromValue(double value) const
{
    return IniFloatToText(value);
}

double TCampoReal::valueFromText(const QString &text) const
{
    return IniTextToFloat(text).value_or(value());
}

// A text the settings file reads as a number is accepted; a number still being typed (empty, a
// lone sign, cut after its decimal separator or its exponent) may stand for now.
QValidator::State TCampoReal::validate(QString &input, int &) const
{
    if (IniTextToFloat(input))
        return QValidator::Acceptable;
    return IniTextToFloat(input + QLatin1Char('0')) ? QValidator::Intermediate
                                                    : QValidator::Invalid;
}
