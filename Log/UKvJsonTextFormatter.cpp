#include "UKvJsonTextFormatter.h"

TKvJsonTextFormatter::TKvJsonTextFormatter() = default;

QString TKvJsonTextFormatter::Format(const TKvLogRecord &rec) const
{
    return QStringLiteral("{\"Date\":\"") + DateText(rec.Datetime())
        + QStringLiteral("\",\"Logger\":\"") + rec.LoggerName() + QStringLiteral("\",\"Level\":\"")
        + rec.Level()->Name() + QStringLiteral("\",\"Class\":\"") + rec.SourceClassName()
        + QStringLiteral("\",\"Method\":\"") + rec.SourceMethodName()
        + QStringLiteral("\",\"Msg\":\"") + rec.Message() + QStringLiteral("\",Params:\"")
        + rec.GetParameters() + QStringLiteral("\"}");
}

void RegisterJsonTextFormatterClasses()
{
    KvRegisterClass(TKvJsonTextFormatter::staticMetaObject);
}
