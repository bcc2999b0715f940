#include "TFormServidorCampoReal.h"

#include "IniValueForms.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QRegularExpression>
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
    FDica = QStringLiteral("Separador decimal: %1").arg(QLocale().decimalPoint());
    setToolTip(FDica);
    connect(lineEdit(), &QLineEdit::textChanged, this, &TCampoReal::MostraRecusa);
    // A value put in while the operator is not typing (a load) is the one an entry falls back to.
    connect(this, &QDoubleSpinBox::valueChanged, this, [this](double AValor) {
        if (!hasFocus())
            FValorAntesDaEntrada = AValor;
    });
}

QString TCampoReal::textFromValue(double value) const
{
    return IniFloatToText(value);
}

double TCampoReal::valueFromText(const QString &text) const
{
    return LocaleTextToFloat(text).value_or(value());
}

// A text in the form the settings file is written in is accepted. A text of number characters
// that is no such number (still being typed, or with the other separator: "2,5" where the point is
// the decimal separator) may stand while the operator types; it never becomes the value, and the
// field goes back to its value when the edit ends. Any other character is refused.
QValidator::State TCampoReal::validate(QString &input, int &) const
{
    if (LocaleTextToFloat(input))
        return QValidator::Acceptable;
    static const QRegularExpression caracteresDeNumero(QStringLiteral("^[-+0-9eE.,\\s]*$"));
    return caracteresDeNumero.match(input).hasMatch() ? QValidator::Intermediate
                                                      : QValidator::Invalid;
}

void TCampoReal::fixup(QString &) const { }

void TCampoReal::focusInEvent(QFocusEvent *event)
{
    FValorAntesDaEntrada = value();
    QDoubleSpinBox::focusInEvent(event);
}

void TCampoReal::focusOutEvent(QFocusEvent *event)
{
    DesfazEntradaRecusada();
    QDoubleSpinBox::focusOutEvent(event);
}

void TCampoReal::keyPressEvent(QKeyEvent *event)
{
    const bool fimDaEntrada = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (fimDaEntrada)
        DesfazEntradaRecusada();
    QDoubleSpinBox::keyPressEvent(event);
    if (fimDaEntrada)
        FValorAntesDaEntrada = value();
}

void TCampoReal::MostraRecusa(const QString &ATexto)
{
    const bool recusado = !ATexto.trimmed().isEmpty() && !LocaleTextToFloat(ATexto);
    setStyleSheet(recusado ? QStringLiteral("QDoubleSpinBox { color: rgb(140, 0, 0); "
                                            "background: rgb(255, 210, 210); }")
                           : QString());
    setToolTip(recusado ? QStringLiteral("«%1» no es un número con el separador decimal «%2»; "
                                         "al salir del campo vuelve el valor anterior")
                              .arg(ATexto, QLocale().decimalPoint())
                        : FDica);
}

void TCampoReal::DesfazEntradaRecusada()
{
    QString texto = text();
    int posicao = 0;
    if (validate(texto, posicao) != QValidator::Acceptable)
        setValue(FValorAntesDaEntrada);
}
