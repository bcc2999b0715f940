#include "TConfiguracaoOrigemSocket.h"

#include "Errors.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

QString SystemError(const QString &what, int error)
{
    return what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(error));
}

void SetNonBlocking(int fd)
{
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    fcntl(fd, F_SETFD, FD_CLOEXEC);
}

// Keep-alive probes after 10 s of silence, every 5 s, 4 unanswered ones: a peer that is gone
// (switched off, cable pulled) turns into a receive error about 30 s after its last sign of life.
void KeepAlive(int fd)
{
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
#ifdef TCP_KEEPIDLE
    const int idle = 10;
    const int interval = 5;
    const int probes = 4;
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes);
#endif
}

void DrainWakeUps(int fd)
{
    char buffer[64];
    while (read(fd, buffer, sizeof buffer) > 0) {
    }
}

} // namespace

// A pipe lets Close() wake a connect or a receive that waits in poll() on another thread.
TConfiguracaoOrigemSocket::TConfiguracaoOrigemSocket()
{
    if (pipe(fWake) != 0)
        throw EInOutError(SystemError(QStringLiteral("pipe"), errno));
    SetNonBlocking(fWake[0]);
    SetNonBlocking(fWake[1]);
}

TConfiguracaoOrigemSocket::~TConfiguracaoOrigemSocket()
{
    Close();
    ::close(fWake[0]);
    ::close(fWake[1]);
}

bool TConfiguracaoOrigemSocket::Active() const
{
    std::lock_guard guard(fLock);
    return fActive;
}

bool TConfiguracaoOrigemSocket::Connected() const
{
    std::lock_guard guard(fLock);
    return fConnected;
}

void TConfiguracaoOrigemSocket::Open()
{
    {
        std::lock_guard guard(fLock);
        if (fActive)
            return;
        DrainWakeUps(fWake[0]);
        fActive = true;
    }
    try {
        Conecta();
    } catch (...) {
        Close();
        throw;
    }
}

void TConfiguracaoOrigemSocket::Conecta()
{
    const QString host = fAddress.isEmpty() ? fHost : fAddress;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    const QByteArray port = QByteArray::number(fPort);
    const int lookup = getaddrinfo(host.toLocal8Bit().constData(), port.constData(), &hints, &found);
    if (lookup != 0 || !found)
        throw EInOutError(QStringLiteral("Unknown host ") + host);
    std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> addresses(found, &freeaddrinfo);

    const int fd = socket(found->ai_family, found->ai_socktype, found->ai_protocol);
    if (fd < 0)
        throw EInOutError(SystemError(QStringLiteral("socket"), errno));
    SetNonBlocking(fd);
    KeepAlive(fd);
    {
        std::lock_guard guard(fLock);
        if (!fActive) {
            ::close(fd);
            throw EInOutError(QStringLiteral("Connection closed"));
        }
        fSocket = fd;
        ComecaUso();
    }
    const TUso uso(this);
    if (::connect(fd, found->ai_addr, found->ai_addrlen) != 0) {
        if (errno != EINPROGRESS)
            throw EInOutError(SystemError(QStringLiteral("connect"), errno));
        if (Espera(fd, POLLOUT) == TEspera::Acordado)
            throw EInOutError(QStringLiteral("Connection closed"));
        int error = 0;
        socklen_t length = sizeof error;
        getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
        if (error != 0)
            throw EInOutError(SystemError(QStringLiteral("connect"), error));
    }
    std::lock_guard guard(fLock);
    fConnected = fActive;
}

void TConfiguracaoOrigemSocket::Close()
{
    std::lock_guard guard(fLock);
    fActive = false;
    fConnected = false;
    if (fSocket < 0)
        return;
    if (fWaiters > 0) {
        // The waiting thread closes the socket itself once it is awake.
        const char wake = 1;
        [[maybe_unused]] const auto written = write(fWake[1], &wake, 1);
        return;
    }
    FechaSocket();
}

void TConfiguracaoOrigemSocket::FechaSocket()
{
    ::close(fSocket);
    fSocket = -1;
}

// Marks the socket in use by the calling thread: Close() from another thread then leaves the
// closing of the descriptor to this thread, so the descriptor cannot be reused under it.
void TConfiguracaoOrigemSocket::ComecaUso()
{
    ++fWaiters;
}

void TConfiguracaoOrigemSocket::TerminaUso()
{
    std::lock_guard guard(fLock);
    if (--fWaiters == 0 && !fActive && fSocket >= 0) {
        DrainWakeUps(fWake[0]);
        FechaSocket();
    }
}

// Waits until the socket is ready for the given events, Close() wakes the wait or the time
// limit has passed (none: no limit).
TConfiguracaoOrigemSocket::TEspera TConfiguracaoOrigemSocket::Espera(
    int fd, short events, std::optional<TInstante> limite)
{
    pollfd fds[2] = {{fd, events, 0}, {fWake[0], POLLIN, 0}};
    int ready;
    do {
        int timeout = -1;
        if (limite) {
            const auto resta = std::chrono::ceil<std::chrono::milliseconds>(
                *limite - std::chrono::steady_clock::now());
            timeout = int(std::max<qint64>(0, resta.count()));
        }
        ready = poll(fds, 2, timeout);
    } while (ready < 0 && errno == EINTR);
    std::lock_guard guard(fLock);
    if (!fActive)
        return TEspera::Acordado;
    return ready == 0 ? TEspera::Esgotado : TEspera::Pronto;
}

int TConfiguracaoOrigemSocket::ReceiveLength()
{
    std::lock_guard guard(fLock);
    int waiting = 0;
    if (!fConnected || ioctl(fSocket, FIONREAD, &waiting) != 0)
        return 0;
    return waiting;
}

int TConfiguracaoOrigemSocket::ReceiveBuf(char *buffer, int size, int waitMs)
{
    int fd;
    {
        std::lock_guard guard(fLock);
        if (!fConnected || size <= 0)
            return 0;
        fd = fSocket;
        ComecaUso();
    }
    const TUso uso(this);
    std::optional<TInstante> limite;
    if (waitMs >= 0)
        limite = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        const ssize_t received = recv(fd, buffer, size_t(size), 0);
        if (received > 0)
            return int(received);
        if (received == 0) {
            std::lock_guard guard(fLock);
            fConnected = false;
            return 0;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            const int error = errno;
            Close();
            throw EInOutError(SystemError(QStringLiteral("recv"), error));
        }
        if (Espera(fd, POLLIN, limite) != TEspera::Pronto)
            return 0;
    }
}
