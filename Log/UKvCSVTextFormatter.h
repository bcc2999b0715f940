#pragma once

#include "UKvLogManager.h"

// One record as "date;logger;level;class;method;message;parameters;", texts unchanged.
class TKvCSVTextFormatter : public TKvFormatter
{
    Q_OBJECT
public:
    Q_INVOKABLE TKvCSVTextFormatter();

    QString Format(const TKvLogRecord &rec) const override;
};

// The short form: "date;parameters;".
class TKvCSVTextFormatter2 : public TKvFormatter
{
    Q_OBJECT
public:
    Q_INVOKABLE TKvCSVTextFormatter2();

    QString Format(const TKvLogRecord &rec) const override;
};

// Registers TKvCSVTextFormatter and TKvCSVTextFormatter2 in the registry of classes.
void RegisterCSVTextFormatterClasses();
