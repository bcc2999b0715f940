#include "TFormServidorCampoReal.h"

#include <QLocale>

namespace
{

// Significant digits a real setting keeps, as in the settings file.
constexpr int DigitosSignificativos = 15;

} // namespace

TCampoReal::TCampoReal(QWidget *parent)
    : QDoubleSpinBox(parent)
{
    setDecimals(DigitosSignificativos);
}

QString TCampoReal::textFromValue(double value) const
{
    QLocale local = locale();
    local.setNumberOptions(QLocale::OmitGroupSeparator);
    return local.toString(value, 'g', DigitosSignificativos);
}
