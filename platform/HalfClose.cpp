#include "HalfClose.h"

#ifdef Q_OS_WIN
#include <winsock2.h>
#else
#include <sys/socket.h>
#endif

void ShutdownSending(qintptr ADescriptor)
{
    if (ADescriptor < 0)
        return;
#ifdef Q_OS_WIN
    ::shutdown(SOCKET(ADescriptor), SD_SEND);
#else
    ::shutdown(int(ADescriptor), SHUT_WR);
#endif
}

void DiscardReceived(qintptr ADescriptor)
{
    if (ADescriptor < 0)
        return;
    // Bounded: a peer that keeps sending cannot hold the caller here.
    constexpr int Rodadas = 16;
    char descarte[4096];
    for (int i = 0; i < Rodadas; ++i) {
#ifdef Q_OS_WIN
        const int lidos = ::recv(SOCKET(ADescriptor), descarte, sizeof descarte, 0);
#else
        const auto lidos = ::recv(int(ADescriptor), descarte, sizeof descarte, MSG_DONTWAIT);
#endif
        if (lidos <= 0)
            return;
    }
}
