#include "IniValueForms.h"

#include <QLocale>
#include <cmath>
#include <limits>

namespace
{

// Length of a hexadecimal prefix at position i, 0 when there is none.
qsizetype HexPrefixLength(const QString &text, qsizetype i)
{
    if (i >= text.size())
        return 0;
    const QChar c = text[i];
    if (c == u'$' || c == u'x' || c == u'X')
        return 1;
    if (c == u'0' && i + 1 < text.size() && (text[i + 1] == u'x' || text[i + 1] == u'X'))
        return 2;
    return 0;
}

// Value of an ASCII decimal or hexadecimal digit, -1 for any other character.
int DigitValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// A finite decimal number in the form of ALocale; group separators and an empty text do not
// convert.
std::optional<double> TextToFloat(QLocale ALocale, const QString &text)
{
    if (text.trimmed().isEmpty())
        return std::nullopt;
    ALocale.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double value = ALocale.toDouble(text, &ok);
    // "nan" and "inf" are no decimal numbers; a tolerance of NaN would let every pair agree.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace

std::optional<int> IniTextToInteger(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i] == u' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    const qsizetype prefix = HexPrefixLength(text, i);
    const int base = prefix > 0 ? 16 : 10;
    i += prefix;

    // The magnitude may reach one more than INT_MAX for the most negative value.
    const qint64 limit = qint64(std::numeric_limits<int>::max()) + (negative ? 1 : 0);
    qint64 magnitude = 0;
    const qsizetype firstDigit = i;
    for (; i < text.size(); ++i) {
        const int digit = DigitValue(text[i]);
        if (digit < 0 || digit >= base)
            return std::nullopt;
        magnitude = magnitude * base + digit;
        if (magnitude > limit)
            return std::nullopt;
    }
    if (i == firstDigit)
        return std::nullopt;
    return int(negative ? -magnitude : magnitude);
}

QString IniFloatToText(double value)
{
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::OmitLeadingZeroInExponent);
    return locale.toString(value, 'g', 15);
}

std::optional<double> LocaleTextToFloat(const QString &text)
{
    return TextToFloat(QLocale(), text);
}

std::optional<double> IniTextToFloat(const QString &text)
{
    if (const std::optional<double> value = LocaleTextToFloat(text))
        return value;
    if (text.contains(u'.') && text.contains(u','))
        return std::nullopt;
    return TextToFloat(QLocale::c(), QString(text).replace(u',', u'.'));
}
