#pragma once

#include "UKvLogManager.h"

#include <QList>
#include <QString>

// Collects the records of one logger in memory, so tests can read what was logged.
class LogCapture : public TKvHandler
{
public:
    struct Entry {
        QString source;
        QString method;
        QString message;
        QString parameters;
    };

    explicit LogCapture(const QString &loggerName)
    {
        TKvLogger *logger = TKvLogger::getLogger(loggerName);
        logger->SetLevel(TKvLogLevel::ALL());
        logger->addHandler(this);
    }
    void publish(const TKvLogRecord &rec) override
    {
        entries.append({ rec.SourceClassName(), rec.SourceMethodName(), rec.Message(),
            rec.Parameters().toString() });
    }
    QStringList Parameters(const QString &method) const
    {
        QStringList found;
        for (const Entry &entry : entries)
            if (entry.method == method)
                found.append(entry.parameters);
        return found;
    }

    QList<Entry> entries;
};
