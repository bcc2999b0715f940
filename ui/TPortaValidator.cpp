#include "TPortaValidator.h"

#include <algorithm>

namespace
{

bool IsDigitOrEmpty(QChar c)
{
    return c == u' ' || c == TPortaValidator::Vazio || (c >= u'0' && c <= u'9');
}

} // namespace

QValidator::State TPortaValidator::validate(QString &input, int &pos) const
{
    if (!std::all_of(input.cbegin(), input.cend(), IsDigitOrEmpty))
        return Invalid;
    input.replace(u' ', Vazio);

    // A typed digit takes the place of an empty position, the nearest after the cursor first.
    while (input.size() > Positions) {
        qsizetype empty = input.indexOf(Vazio, pos);
        if (empty < 0 && pos > 0) {
            empty = input.lastIndexOf(Vazio, pos - 1);
            if (empty >= 0)
                --pos;
        }
        if (empty < 0)
            return Invalid;
        input.remove(empty, 1);
    }
    // Removed characters leave empty positions behind at the cursor.
    if (input.size() < Positions)
        input.insert(pos, QString(Positions - input.size(), Vazio));
    return Acceptable;
}

QString TPortaValidator::TextoGuardado(const QString &ATextoCampo)
{
    return QString(ATextoCampo).replace(Vazio, u' ');
}
