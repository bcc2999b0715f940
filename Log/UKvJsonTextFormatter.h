#pragma once

#include "UKvLogManager.h"

// One record as a JSON object; the texts are written as they are, nothing is escaped.
class TKvJsonTextFormatter : public TKvFormatter
{
    Q_OBJECT
public:
    Q_INVOKABLE TKvJsonTextFormatter();

    QString Format(const TKvLogRecord &rec) const override;
};

// Registers TKvJsonTextFormatter in the registry of classes.
void RegisterJsonTextFormatterClasses();
