#include "PeerAddress.h"

#ifdef Q_OS_WIN
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

namespace
{

QString AddressText(const sockaddr_storage &AAddress)
{
    char text[INET6_ADDRSTRLEN] = {};
    const void *bytes = nullptr;
    if (AAddress.ss_family == AF_INET)
        bytes = &reinterpret_cast<const sockaddr_in &>(AAddress).sin_addr;
    else if (AAddress.ss_family == AF_INET6)
        bytes = &reinterpret_cast<const sockaddr_in6 &>(AAddress).sin6_addr;
    if (!bytes || !inet_ntop(AAddress.ss_family, bytes, text, sizeof text))
        return QString();
    return QString::fromLatin1(text);
}

} // namespace

QString PeerAddress(qintptr ADescriptor)
{
    sockaddr_storage address {};
#if defined(Q_OS_LINUX)
    // Unlike getpeername, SO_PEERNAME does not refuse a socket whose connection has ended. It
    // refuses a buffer longer than the address, so an IPv4 address is asked for first and an
    // IPv6 one, which fills it, again at its own length.
    for (const socklen_t length :
        { socklen_t(sizeof(sockaddr_in)), socklen_t(sizeof(sockaddr_in6)) }) {
        socklen_t size = length;
        if (getsockopt(int(ADescriptor), SOL_SOCKET, SO_PEERNAME, &address, &size) != 0)
            return QString();
        if (address.ss_family != AF_INET6 || length == sizeof(sockaddr_in6))
            break;
    }
#elif defined(Q_OS_WIN)
    int length = sizeof address;
    if (getpeername(SOCKET(ADescriptor), reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return QString();
#else
    socklen_t size = sizeof address;
    if (getpeername(int(ADescriptor), reinterpret_cast<sockaddr *>(&address), &size) != 0)
        return QString();
#endif
    return AddressText(address);
}
