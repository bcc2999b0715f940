#include "CallQueue.h"

TCallQueue::TCallQueue(QObject *parent)
    : QObject(parent)
{
}

void TCallQueue::Post(std::function<void()> ACall)
{
    bool first = false;
    {
        const std::lock_guard lock(FLock);
        first = FCalls.isEmpty();
        FCalls.append(std::move(ACall));
    }
    // One wake-up runs every call posted until it runs.
    if (first)
        QMetaObject::invokeMethod(this, "RunPosted", Qt::QueuedConnection);
}

void TCallQueue::RunPosted()
{
    QList<std::function<void()>> calls;
    {
        const std::lock_guard lock(FLock);
        calls.swap(FCalls);
    }
    for (const std::function<void()> &call : calls)
        call();
}
