/*
 * Reads queue counters of IPv4 TCP sockets through the kernel's sock_diag netlink interface. Ask
 * sends one request on a single shared netlink socket and walks the replies, keeping the first
 * message its filter accepts. ServerEnd asks for one exact loopback connection, while ListenQueue
 * dumps every listening socket and picks the one bound to the port.
 */
#include "SocketQueue.h"

#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{

struct Request {
    nlmsghdr header;
    inet_diag_req_v2 diag;
};

class NetlinkSocket
{
public:
    NetlinkSocket()
        : fd(socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG))
    {
    }
    ~NetlinkSocket()
    {
        if (fd >= 0)
            close(fd);
    }
    const int fd;
};

// Sends one request and returns the first socket of the answer that passes the filter.
template <typename Filter>
std::optional<inet_diag_msg> Ask(inet_diag_req_v2 diag, quint16 flags, Filter accept)
{
    // Static, so one netlink socket is opened on first use and shared by every later call.
    static const NetlinkSocket netlink;
    Request request {};
    request.header.nlmsg_len = sizeof request;
    request.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    request.header.nlmsg_flags = NLM_F_REQUEST | flags;
    request.diag = diag;
    request.diag.sdiag_family = AF_INET;
    request.diag.sdiag_protocol = IPPROTO_TCP;
    if (send(netlink.fd, &request, sizeof request, 0) != sizeof request)
        return std::nullopt;

    std::optional<inet_diag_msg> found;
    alignas(nlmsghdr) char buffer[16384];
    for (;;) {
        const ssize_t count = recv(netlink.fd, buffer, sizeof buffer, 0);
        if (count <= 0)
            return found;
        size_t left = size_t(count);
        for (auto *answer = reinterpret_cast<const nlmsghdr *>(buffer); NLMSG_OK(answer, left);
             answer = NLMSG_NEXT(answer, left)) {
            if (answer->nlmsg_type != SOCK_DIAG_BY_FAMILY)
                return found; // the end of a dump, or an error such as "no such socket"
            const auto *message = static_cast<const inet_diag_msg *>(NLMSG_DATA(answer));
            // Later messages are still walked, so a dump is read up to its end message and none of
            // it is left over for the next call.
            if (!found && accept(*message))
                found = *message;
        }
        // A query for one exact socket is answered in a single datagram, so only a dump goes on
        // reading further datagrams.
        if (!(flags & NLM_F_DUMP))
            return found;
    }
}

// Kernel TCP state numbers; the diagnostic state mask below uses one bit per state.
constexpr unsigned Established = 1;
constexpr unsigned Listening = 10;

// The server's end of the connection between the two ports.
std::optional<inet_diag_msg> ServerEnd(quint16 serverPort, quint16 clientPort)
{
    inet_diag_req_v2 diag {};
    // Every state is requested, and the filter then keeps only the established entry.
    diag.idiag_states = ~0u;
    diag.id.idiag_sport = htons(serverPort);
    diag.id.idiag_dport = htons(clientPort);
    diag.id.idiag_src[0] = htonl(INADDR_LOOPBACK);
    diag.id.idiag_dst[0] = htonl(INADDR_LOOPBACK);
    // With no cookie, the kernel finds the socket by its addresses and ports alone.
    diag.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    diag.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    return Ask(diag, 0, [](const inet_diag_msg &m) { return m.idiag_state == Established; });
}

} // namespace

std::optional<quint32> ServerReceiveQueue(quint16 serverPort, quint16 clientPort)
{
    if (const auto end = ServerEnd(serverPort, clientPort))
        return end->idiag_rqueue;
    return std::nullopt;
}

std::optional<quint32> ServerSendQueue(quint16 serverPort, quint16 clientPort)
{
    if (const auto end = ServerEnd(serverPort, clientPort))
        return end->idiag_wqueue;
    return std::nullopt;
}

std::optional<quint32> ListenQueue(quint16 port)
{
    inet_diag_req_v2 diag {};
    // 1u << 10 sets only the listening bit, so the dump lists listening sockets alone.
    diag.idiag_states = 1u << Listening;
    const auto listening = Ask(diag, NLM_F_DUMP,
        [port](const inet_diag_msg &m) { return ntohs(m.id.idiag_sport) == port; });
    if (listening)
        return listening->idiag_rqueue;
    return std::nullopt;
}
