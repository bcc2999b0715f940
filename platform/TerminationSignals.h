#pragma once

#include <QObject>
#include <functional>

class QSocketNotifier;

// Turns the termination requests of the operating system (SIGTERM, SIGINT, SIGHUP) into one
// call on the main thread, so that a server run without a desktop ends as cleanly as from its
// menu.
// One instance per process.
class TTerminationSignals : public QObject
{
public:
    explicit TTerminationSignals(std::function<void()> AOnSignal, QObject *parent = nullptr);
    ~TTerminationSignals() override;

private:
    std::function<void()> FOnSignal;
    QSocketNotifier *FNotifier = nullptr;
};
