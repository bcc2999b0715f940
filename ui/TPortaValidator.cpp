#include "TPortaValidator.h"

#include <algorithm>

namespace
{

bool IsDigitOrBlank(QChar c)
{
    return c == u' ' || (c >= u'0' && c <= u'9');
}

} // namespace

QValidator::State TPortaValidator::validate(QString &input, int &pos) const
{
    if (!std::all_of(input.cbegin(), input.cend(), IsDigitOrBlank))
        return Invalid;

    // A typed digit takes the place of a blank position, the nearest after the cursor first.
    while (input.size() > Positions) {
        qsizetype blank = input.indexOf(u' ', pos);
        if (blank < 0 && pos > 0) {
            blank = input.lastIndexOf(u' ', pos - 1);
            if (blank >= 0)
                --pos;
        }
        if (blank < 0)
            return Invalid;
        input.remove(blank, 1);
    }
    // Removed characters leave blank positions behind at the cursor.
    if (input.size() < Positions)
        input.insert(pos, QString(Positions - input.size(), u' '));
    return Acceptable;
}
