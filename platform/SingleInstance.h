#pragma once

#include <QString>

// A lock that at most one process of the desktop session holds at a time. The operating
// system releases it when the holding process ends, however it ends, so an instance that
// crashed never keeps the next one out.
class TSingleInstance
{
public:
    // Takes the lock named AName without waiting.
    explicit TSingleInstance(const QString &AName);
    ~TSingleInstance();
    TSingleInstance(const TSingleInstance &) = delete;
    TSingleInstance &operator=(const TSingleInstance &) = delete;

    // False when another process holds the lock.
    bool Acquired() const { return FAcquired; }

private:
    bool FAcquired = false;
#ifdef Q_OS_WIN
    void *FHandle = nullptr;
#else
    int FDescriptor = -1;
#endif
};
