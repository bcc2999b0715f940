#include "UKvCSVTextFormatter.h"

#include <QStringList>

namespace
{
QString Fields(const QStringList &texts)
{
    return texts.join(QLatin1Char(';')) + QLatin1Char(';');
}
} // namespace

TKvCSVTextFormatter::TKvCSVTextFormatter() = default;

QString TKvCSVTextFormatter::Format(const TKvLogRecord &rec) const
{
    return Fields({ DateText(rec.Datetime()), rec.LoggerName(), rec.Level()->Name(),
        rec.SourceClassName(), rec.SourceMethodName(), rec.Message(), rec.GetParameters() });
}

TKvCSVTextFormatter2::TKvCSVTextFormatter2() = default;

QString TKvCSVTextFormatter2::Format(const TKvLogRecord &rec) const
{
    return Fields({ DateText(rec.Datetime()), rec.GetParameters() });
}

void RegisterCSVTextFormatterClasses()
{
    KvRegisterClass(TKvCSVTextFormatter::staticMetaObject);
    KvRegisterClass(TKvCSVTextFormatter2::staticMetaObject);
}
