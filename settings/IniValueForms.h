#pragma once

#include <QString>
#include <optional>

// The text forms of numbers in the settings file. A text that does not convert gives nothing,
// so that the caller keeps its current value.

// Optional leading blanks, an optional sign, then decimal digits, or hexadecimal digits after
// "$", "x", "X", "0x" or "0X"; nothing may follow the digits; the result must fit an int.
std::optional<int> IniTextToInteger(const QString &text);

// General form with at most 15 significant digits and the default locale's decimal separator;
// an integral value has neither separator nor exponent.
QString IniFloatToText(double value);

// A finite decimal number in the default locale's form; an empty text does not convert.
std::optional<double> LocaleTextToFloat(const QString &text);

// A finite decimal number as a settings file holds it: in the default locale's form, or with
// either a point or a comma as its decimal separator, since the file may have been written
// under another locale. The file never holds a group separator, so a text with both a point
// and a comma does not convert; an empty text does not either.
std::optional<double> IniTextToFloat(const QString &text);
