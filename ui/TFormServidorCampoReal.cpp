#include "TFormServidorCampoReal.h"

#include <QLocale>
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
    QLocale local = locale();
    local.setNumberOptions(QLocale::OmitGroupSeparator);
    return local.toString(value, 'g', DigitosSignificativos);
}
