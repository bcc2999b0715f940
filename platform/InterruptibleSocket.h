#pragma once

#include <QString>
#include <QtGlobal>
#include <chrono>
#include <mutex>
#include <optional>

// A TCP client connection whose connect and receive wait on the calling thread. Close() may
// come from any thread and ends such a wait at once. Keep-alive probes turn a peer that is gone
// without a word (switched off, cable pulled) into a receive error. The operating system's
// socket API stays inside this class: POSIX sockets, or Winsock on Windows.
class TInterruptibleSocket
{
public:
    // Fails with EInOutError when the channel that wakes a waiting thread cannot be made.
    TInterruptibleSocket();
    ~TInterruptibleSocket();
    TInterruptibleSocket(const TInterruptibleSocket &) = delete;
    TInterruptibleSocket &operator=(const TInterruptibleSocket &) = delete;

    // Connects to the host (a name or an address) and port, waiting for the connection; does
    // nothing when already open. Fails with EInOutError, and is closed again, when the
    // connection cannot be made or Close() ends the wait.
    void Connect(const QString &AHost, int APort);
    void Close();
    // Ends the wait of a receive under way on another thread at once, or else the next one, as
    // if nothing had come; the link stays open. A connect is not ended by it.
    void Interrupt();
    // Open from Connect until Close; connected while open and not ended by the peer.
    bool IsOpen() const;
    bool IsConnected() const;
    // Bytes waiting to be received, 0 when not connected.
    int BytesAvailable();
    // Receives at most ASize bytes, waiting when none are waiting, at most AWaitMs milliseconds
    // (-1: without limit). Returns 0 when nothing came in that time, when not connected, when
    // the peer closed the link or when Close() ended the wait; fails with EInOutError (after
    // closing) on any other error, a peer found dead by the keep-alive probes included.
    int Receive(char *ABuffer, int ASize, int AWaitMs);
    // Hands the bytes to the system without waiting (a scale's request is a few bytes): returns
    // how many it took, or -1 when not connected or on an error.
    qint64 Send(const char *AData, qint64 ASize);

private:
    using TInstant = std::chrono::steady_clock::time_point;
    enum class TDirection { Read, Write };
    enum class TWaitEnd { Ready, Woken, Interrupted, TimedOut };
    // The calling thread's use of the socket, begun by raising FUsers while holding FLock and
    // ended with this object. While a thread uses the socket, Close() from another thread leaves
    // the closing of the socket to it, so that the operating system cannot give its number to
    // another socket under it.
    class TUse
    {
    public:
        explicit TUse(TInterruptibleSocket *AOwner)
            : FOwner(AOwner)
        {
        }
        ~TUse() { FOwner->EndUse(); }
        TUse(const TUse &) = delete;
        TUse &operator=(const TUse &) = delete;

    private:
        TInterruptibleSocket *FOwner;
    };

    void Dial(const QString &AHost, int APort);
    void EndUse();
    TWaitEnd Wait(qintptr ASocket, TDirection ADirection, std::optional<TInstant> ALimit = {});
    void CloseSocket();

    mutable std::mutex FLock;
    // Socket numbers in a type that holds a POSIX descriptor and a Winsock SOCKET alike.
    qintptr FSocket = -1;
    // The two ends of the wake-up channel: Close() writes to FWake[1], a wait watches FWake[0].
    qintptr FWake[2] = { -1, -1 };
    bool FOpen = false;
    bool FConnected = false;
    // Interrupt() asked to end a receive's wait; the next wait takes it.
    bool FInterrupted = false;
    int FUsers = 0;
};
