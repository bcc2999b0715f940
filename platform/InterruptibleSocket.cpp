#include "InterruptibleSocket.h"

#include "Errors.h"
#include "SendNow.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <utility>

#ifdef Q_OS_WIN
// WSAPoll needs Windows Vista or later; Qt 6 needs Windows 10 anyway.
#ifndef _WIN32_WINNT
#define _WIN32_WINNT 0x0A00
#endif
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace
{

constexpr qintptr NoSocket = -1;

QString ErrorText(int AError);

QString SystemError(const QString &AWhat, int AError)
{
    return AWhat + QStringLiteral(": ") + ErrorText(AError);
}

// The few calls that differ between Winsock and POSIX sockets. Every socket is non-blocking;
// a wait happens only in poll, on the socket and on the wake-up channel together.
#ifdef Q_OS_WIN

using TPollEntry = WSAPOLLFD;

SOCKET Native(qintptr ASocket)
{
    return SOCKET(ASocket);
}

int LastError()
{
    return WSAGetLastError();
}

bool WouldBlock(int AError)
{
    return AError == WSAEWOULDBLOCK;
}

// A non-blocking connect that goes on after the call returned.
bool ConnectGoesOn(int AError)
{
    return AError == WSAEWOULDBLOCK;
}

bool Interrupted(int AError)
{
    return AError == WSAEINTR;
}

QString ErrorText(int AError)
{
    return qt_error_string(AError);
}

void CloseNative(qintptr ASocket)
{
    closesocket(Native(ASocket));
}

// Non-blocking, and not inherited by the processes this one starts.
void Prepare(qintptr ASocket)
{
    u_long on = 1;
    ioctlsocket(Native(ASocket), FIONBIO, &on);
    SetHandleInformation(reinterpret_cast<HANDLE>(Native(ASocket)), HANDLE_FLAG_INHERIT, 0);
}

void SetOption(qintptr ASocket, int ALevel, int AName, int AValue)
{
    setsockopt(
        Native(ASocket), ALevel, AName, reinterpret_cast<const char *>(&AValue), sizeof AValue);
}

int ConnectNative(qintptr ASocket, const addrinfo *AAddress)
{
    return connect(Native(ASocket), AAddress->ai_addr, int(AAddress->ai_addrlen));
}

int PendingConnectError(qintptr ASocket)
{
    int error = 0;
    int length = sizeof error;
    getsockopt(Native(ASocket), SOL_SOCKET, SO_ERROR, reinterpret_cast<char *>(&error), &length);
    return error;
}

// WSAPoll before Windows 10 version 2004 does not report a connect that failed: there the
// wait of such a connect ends only with Close().
int PollNative(TPollEntry *AEntries, int ACount, int ATimeoutMs)
{
    return WSAPoll(AEntries, ULONG(ACount), ATimeoutMs);
}

bool Available(qintptr ASocket, int &ACount)
{
    u_long count = 0;
    if (ioctlsocket(Native(ASocket), FIONREAD, &count) != 0)
        return false;
    ACount = int(std::min<u_long>(count, INT_MAX));
    return true;
}

int ReceiveNative(qintptr ASocket, char *ABuffer, int ASize)
{
    return recv(Native(ASocket), ABuffer, ASize, 0);
}

// Winsock is started once, by the first socket of the process, and stays started until the
// process ends.
void StartWinsock()
{
    static const int started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data);
    }();
    if (started != 0)
        throw EInOutError(SystemError(QStringLiteral("WSAStartup"), started));
}

// A socket that is closed when it goes out of scope, unless released.
class TOwnedSocket
{
public:
    explicit TOwnedSocket(SOCKET ASocket)
        : FSocket(ASocket)
    {
    }
    ~TOwnedSocket()
    {
        if (FSocket != INVALID_SOCKET)
            closesocket(FSocket);
    }
    TOwnedSocket(const TOwnedSocket &) = delete;
    TOwnedSocket &operator=(const TOwnedSocket &) = delete;
    SOCKET Get() const { return FSocket; }
    qintptr Release() { return qintptr(std::exchange(FSocket, INVALID_SOCKET)); }

private:
    SOCKET FSocket;
};

// WSAPoll watches sockets only, so the wake-up channel is a pair of connected loopback sockets
// instead of a pipe. The reading end must be the connection of our own writing end, not one
// that another program on this machine slipped in between listen and accept.
void MakeWakeChannel(qintptr AWake[2])
{
    StartWinsock();
    const auto failed = [] {
        return EInOutError(SystemError(QStringLiteral("wake-up socket pair"), WSAGetLastError()));
    };
    const TOwnedSocket listener(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    TOwnedSocket writer(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    if (listener.Get() == INVALID_SOCKET || writer.Get() == INVALID_SOCKET)
        throw failed();
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    auto *name = reinterpret_cast<sockaddr *>(&address);
    if (bind(listener.Get(), name, length) != 0 || listen(listener.Get(), 1) != 0
        || getsockname(listener.Get(), name, &length) != 0
        || connect(writer.Get(), name, length) != 0)
        throw failed();
    sockaddr_in peer {};
    int peerLength = sizeof peer;
    TOwnedSocket reader(accept(listener.Get(), reinterpret_cast<sockaddr *>(&peer), &peerLength));
    sockaddr_in writerAddress {};
    int writerLength = sizeof writerAddress;
    if (reader.Get() == INVALID_SOCKET
        || getsockname(writer.Get(), reinterpret_cast<sockaddr *>(&writerAddress), &writerLength)
            != 0)
        throw failed();
    if (peer.sin_port != writerAddress.sin_port
        || peer.sin_addr.s_addr != writerAddress.sin_addr.s_addr)
        throw EInOutError(QStringLiteral("wake-up socket pair: another program connected"));
    AWake[0] = reader.Release();
    AWake[1] = writer.Release();
    Prepare(AWake[0]);
    Prepare(AWake[1]);
    SetOption(AWake[1], IPPROTO_TCP, TCP_NODELAY, 1);
}

void SignalWake(qintptr AWake)
{
    const char wake = 1;
    send(Native(AWake), &wake, 1, 0);
}

void DrainWake(qintptr AWake)
{
    char buffer[64];
    while (recv(Native(AWake), buffer, sizeof buffer, 0) > 0) { }
}

#else

using TPollEntry = pollfd;

int Native(qintptr ASocket)
{
    return int(ASocket);
}

int LastError()
{
    return errno;
}

bool WouldBlock(int AError)
{
    return AError == EAGAIN || AError == EWOULDBLOCK;
}

// A non-blocking connect that goes on after the call returned.
bool ConnectGoesOn(int AError)
{
    return AError == EINPROGRESS;
}

bool Interrupted(int AError)
{
    return AError == EINTR;
}

QString ErrorText(int AError)
{
    return QString::fromLocal8Bit(std::strerror(AError));
}

void CloseNative(qintptr ASocket)
{
    ::close(Native(ASocket));
}

// Non-blocking, and closed in the programs this one starts.
void Prepare(qintptr ASocket)
{
    const int fd = Native(ASocket);
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    fcntl(fd, F_SETFD, FD_CLOEXEC);
}

void SetOption(qintptr ASocket, int ALevel, int AName, int AValue)
{
    setsockopt(Native(ASocket), ALevel, AName, &AValue, sizeof AValue);
}

int ConnectNative(qintptr ASocket, const addrinfo *AAddress)
{
    return ::connect(Native(ASocket), AAddress->ai_addr, AAddress->ai_addrlen);
}

int PendingConnectError(qintptr ASocket)
{
    int error = 0;
    socklen_t length = sizeof error;
    getsockopt(Native(ASocket), SOL_SOCKET, SO_ERROR, &error, &length);
    return error;
}

int PollNative(TPollEntry *AEntries, int ACount, int ATimeoutMs)
{
    return ::poll(AEntries, nfds_t(ACount), ATimeoutMs);
}

bool Available(qintptr ASocket, int &ACount)
{
    return ioctl(Native(ASocket), FIONREAD, &ACount) == 0;
}

int ReceiveNative(qintptr ASocket, char *ABuffer, int ASize)
{
    return int(::recv(Native(ASocket), ABuffer, size_t(ASize), 0));
}

void MakeWakeChannel(qintptr AWake[2])
{
    int ends[2];
    if (pipe(ends) != 0)
        throw EInOutError(SystemError(QStringLiteral("pipe"), errno));
    AWake[0] = ends[0];
    AWake[1] = ends[1];
    Prepare(AWake[0]);
    Prepare(AWake[1]);
}

void SignalWake(qintptr AWake)
{
    const char wake = 1;
    [[maybe_unused]] const auto written = ::write(Native(AWake), &wake, 1);
}

void DrainWake(qintptr AWake)
{
    char buffer[64];
    while (::read(Native(AWake), buffer, sizeof buffer) > 0) { }
}

#endif

// Keep-alive probes after 10 s of silence, every 5 s, 4 unanswered ones: a peer that is gone
// turns into a receive error about 30 s after its last sign of life. Systems without the
// finer options keep their own timing.
void KeepAlive(qintptr ASocket)
{
    SetOption(ASocket, SOL_SOCKET, SO_KEEPALIVE, 1);
#ifdef TCP_KEEPIDLE
    SetOption(ASocket, IPPROTO_TCP, TCP_KEEPIDLE, 10);
#endif
#ifdef TCP_KEEPINTVL
    SetOption(ASocket, IPPROTO_TCP, TCP_KEEPINTVL, 5);
#endif
#ifdef TCP_KEEPCNT
    SetOption(ASocket, IPPROTO_TCP, TCP_KEEPCNT, 4);
#endif
}

// The poll time-out that ends at the limit (none: -1, no limit).
int TimeoutMs(std::optional<std::chrono::steady_clock::time_point> ALimit)
{
    if (!ALimit)
        return -1;
    const auto left
        = std::chrono::ceil<std::chrono::milliseconds>(*ALimit - std::chrono::steady_clock::now());
    return int(std::clamp<qint64>(left.count(), 0, INT_MAX));
}

} // namespace

TInterruptibleSocket::TInterruptibleSocket()
{
    MakeWakeChannel(FWake);
}

TInterruptibleSocket::~TInterruptibleSocket()
{
    Close();
    CloseNative(FWake[0]);
    CloseNative(FWake[1]);
}

bool TInterruptibleSocket::IsOpen() const
{
    std::lock_guard guard(FLock);
    return FOpen;
}

bool TInterruptibleSocket::IsConnected() const
{
    std::lock_guard guard(FLock);
    return FConnected;
}

void TInterruptibleSocket::Connect(const QString &AHost, int APort)
{
    {
        std::lock_guard guard(FLock);
        if (FOpen)
            return;
        DrainWake(FWake[0]);
        FInterrupted = false;
        FOpen = true;
    }
    try {
        Dial(AHost, APort);
    } catch (...) {
        Close();
        throw;
    }
}

void TInterruptibleSocket::Dial(const QString &AHost, int APort)
{
    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    const QByteArray port = QByteArray::number(APort);
    const int lookup
        = getaddrinfo(AHost.toLocal8Bit().constData(), port.constData(), &hints, &found);
    if (lookup != 0 || !found)
        throw EInOutError(QStringLiteral("Unknown host ") + AHost);
    const std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> addresses(found, &freeaddrinfo);

    const auto created
        = qintptr(::socket(found->ai_family, found->ai_socktype, found->ai_protocol));
    if (created == NoSocket)
        throw EInOutError(SystemError(QStringLiteral("socket"), LastError()));
    Prepare(created);
    KeepAlive(created);
    {
        std::lock_guard guard(FLock);
        if (!FOpen) {
            CloseNative(created);
            throw EInOutError(QStringLiteral("Connection closed"));
        }
        FSocket = created;
        ++FUsers;
    }
    const TUse use(this);
    if (ConnectNative(created, found) != 0) {
        const int error = LastError();
        if (!ConnectGoesOn(error))
            throw EInOutError(SystemError(QStringLiteral("connect"), error));
        TWaitEnd end;
        do
            end = Wait(created, TDirection::Write);
        while (end == TWaitEnd::Interrupted);
        if (end == TWaitEnd::Woken)
            throw EInOutError(QStringLiteral("Connection closed"));
        const int failure = PendingConnectError(created);
        if (failure != 0)
            throw EInOutError(SystemError(QStringLiteral("connect"), failure));
    }
    std::lock_guard guard(FLock);
    FConnected = FOpen;
}

void TInterruptibleSocket::Close()
{
    std::lock_guard guard(FLock);
    FOpen = false;
    FConnected = false;
    if (FSocket == NoSocket)
        return;
    if (FUsers > 0) {
        // The waiting thread closes the socket itself once it is awake.
        SignalWake(FWake[1]);
        return;
    }
    CloseSocket();
}

void TInterruptibleSocket::Interrupt()
{
    std::lock_guard guard(FLock);
    if (!FOpen || FInterrupted)
        return;
    FInterrupted = true;
    SignalWake(FWake[1]);
}

void TInterruptibleSocket::CloseSocket()
{
    CloseNative(FSocket);
    FSocket = NoSocket;
}

void TInterruptibleSocket::EndUse()
{
    std::lock_guard guard(FLock);
    if (--FUsers == 0 && !FOpen && FSocket != NoSocket) {
        DrainWake(FWake[0]);
        CloseSocket();
    }
}

// Waits until the socket is ready in the given direction, Close() or Interrupt() wakes the wait
// or the time limit has passed (none: no limit). An interruption is taken here: its wake-up is
// drained (Close() sets FOpen before it signals, under the same lock, so none of its is lost).
TInterruptibleSocket::TWaitEnd TInterruptibleSocket::Wait(
    qintptr ASocket, TDirection ADirection, std::optional<TInstant> ALimit)
{
    TPollEntry entries[2] = {};
    entries[0].fd = Native(ASocket);
    entries[0].events = ADirection == TDirection::Read ? POLLIN : POLLOUT;
    entries[1].fd = Native(FWake[0]);
    entries[1].events = POLLIN;
    int ready;
    do {
        ready = PollNative(entries, 2, TimeoutMs(ALimit));
    } while (ready < 0 && Interrupted(LastError()));
    std::lock_guard guard(FLock);
    if (!FOpen)
        return TWaitEnd::Woken;
    if (FInterrupted) {
        FInterrupted = false;
        DrainWake(FWake[0]);
        return TWaitEnd::Interrupted;
    }
    return ready == 0 ? TWaitEnd::TimedOut : TWaitEnd::Ready;
}

int TInterruptibleSocket::BytesAvailable()
{
    std::lock_guard guard(FLock);
    int waiting = 0;
    if (!FConnected || !Available(FSocket, waiting))
        return 0;
    return waiting;
}

qint64 TInterruptibleSocket::Send(const char *AData, qint64 ASize)
{
    qintptr socket;
    {
        std::lock_guard guard(FLock);
        if (!FConnected)
            return -1;
        socket = FSocket;
        ++FUsers;
    }
    const TUse use(this);
    return SendNow(socket, AData, ASize);
}

int TInterruptibleSocket::Receive(char *ABuffer, int ASize, int AWaitMs)
{
    qintptr socket;
    {
        std::lock_guard guard(FLock);
        if (!FConnected || ASize <= 0)
            return 0;
        socket = FSocket;
        ++FUsers;
    }
    const TUse use(this);
    std::optional<TInstant> limit;
    if (AWaitMs >= 0)
        limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(AWaitMs);
    for (;;) {
        const int received = ReceiveNative(socket, ABuffer, ASize);
        if (received > 0)
            return received;
        if (received == 0) {
            std::lock_guard guard(FLock);
            FConnected = false;
            return 0;
        }
        const int error = LastError();
        if (Interrupted(error))
            continue;
        if (!WouldBlock(error)) {
            Close();
            throw EInOutError(SystemError(QStringLiteral("recv"), error));
        }
        if (Wait(socket, TDirection::Read, limit) != TWaitEnd::Ready)
            return 0;
    }
}
