#include "TerminationSignals.h"

#include <QSocketNotifier>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace
{

// The signal handler may only write to a descriptor; the main thread reads the other end.
int gPipe[2] = { -1, -1 };

void WriteSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(gPipe[0], &byte, 1);
}

} // namespace

TTerminationSignals::TTerminationSignals(std::function<void()> AOnSignal, QObject *parent)
    : QObject(parent)
    , FOnSignal(std::move(AOnSignal))
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, gPipe) != 0)
        return;
    FNotifier = new QSocketNotifier(gPipe[1], QSocketNotifier::Read, this);
    connect(FNotifier, &QSocketNotifier::activated, this, [this] {
        char byte;
        [[maybe_unused]] const ssize_t read = ::read(gPipe[1], &byte, 1);
        FOnSignal();
    });
    struct sigaction action = {};
    action.sa_handler = WriteSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    // A service has no terminal to hang up: SIGHUP ends it as cleanly as SIGTERM.
    ::sigaction(SIGHUP, &action, nullptr);
}

TTerminationSignals::~TTerminationSignals()
{
    if (!FNotifier)
        return;
    ::signal(SIGTERM, SIG_DFL);
    ::signal(SIGINT, SIG_DFL);
    ::signal(SIGHUP, SIG_DFL);
    ::close(gPipe[0]);
    ::close(gPipe[1]);
    gPipe[0] = gPipe[1] = -1;
}

#else

// Elsewhere the end of the session reaches the program through the window system.
TTerminationSignals::TTerminationSignals(std::function<void()> AOnSignal, QObject *parent)
    : QObject(parent)
    , FOnSignal(std::move(AOnSignal))
{
}

TTerminationSignals::~TTerminationSignals() = default;

#endif
