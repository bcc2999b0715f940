#pragma once

#include <QString>

// The status log as a reader sees it: one entry per call, called on the main thread only.
class TStatusSink
{
public:
    virtual ~TStatusSink() = default;
    virtual void AdicionaLinha(const QString &line) = 0;
};
