// WebSocket clients of the web face's stream, for its benchmarks.
//
//   ws_clients push CLIENTS ROUNDS [FORMAT]
//     Opens a pseudo-terminal standing for a serial scale and prints its path; reads the web
//     port from standard input once the server runs on that scale; connects CLIENTS stream
//     clients, then ROUNDS times writes a frame of a new weight and times, for every client,
//     the receipt of the message with that weight. The frame is written before the stable
//     step it causes, so the figure is an upper bound of the push latency. The receipt is the
//     time the system put the message into the client's socket (SO_TIMESTAMPNS), not the time
//     this program, sharing the cores with the server, got round to reading it. FORMAT is a scale
//     format (toledo, sics, sma, nci, ascii) or digit runs (the default). A scale of a format
//     streams its frames at the rate of a 115200-baud line, or answers every request with its
//     frame when it is asked, and the time runs from its first frame that shows the new weight.
//     Prints the latencies in microseconds: p50 p99 max.
//   ws_clients idle PORT CLIENTS
//     Connects CLIENTS stream clients, prints "ready" and holds them, reading nothing more,
//     until standard input closes.
#include "FormatFrames.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pty.h>
#include <string>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;
// The system's receive times are on the wall clock, so are the times of sending.
using Wall = std::chrono::system_clock;

struct Client {
    int fd = -1;
    std::string buffer;
    bool open = false;
    long long lastWeight = -1;
    Wall::time_point receivedAt;
};

[[noreturn]] void Fail(const char *what)
{
    std::perror(what);
    std::exit(1);
}

void Connect(Client &client, int port)
{
    client.fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(client.fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
        Fail("ws_clients: connect");
    const int one = 1;
    setsockopt(client.fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    setsockopt(client.fd, SOL_SOCKET, SO_TIMESTAMPNS, &one, sizeof one);
    const std::string request
        = "GET /api/v1/stream HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port)
        + "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
          "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
    if (write(client.fd, request.data(), request.size()) != ssize_t(request.size()))
        Fail("ws_clients: write");
}

// Takes the handshake reply and every whole frame out of the buffer; remembers the weight of
// the last "scale" message, and when the bytes that completed it arrived.
void Consume(Client &client, Wall::time_point arrived)
{
    if (!client.open) {
        const size_t end = client.buffer.find("\r\n\r\n");
        if (end == std::string::npos)
            return;
        if (client.buffer.compare(0, 12, "HTTP/1.1 101") != 0) {
            std::fprintf(
                stderr, "ws_clients: upgrade refused: %s\n", client.buffer.substr(0, 60).c_str());
            std::exit(1);
        }
        client.open = true;
        client.buffer.erase(0, end + 4);
    }
    for (;;) {
        if (client.buffer.size() < 2)
            return;
        const auto *bytes = reinterpret_cast<const unsigned char *>(client.buffer.data());
        size_t length = bytes[1] & 0x7f;
        size_t header = 2;
        if (length == 126) {
            if (client.buffer.size() < 4)
                return;
            length = size_t(bytes[2]) << 8 | bytes[3];
            header = 4;
        } else if (length == 127) {
            if (client.buffer.size() < 10)
                return;
            length = 0;
            for (int i = 2; i < 10; ++i)
                length = length << 8 | bytes[i];
            header = 10;
        }
        if (client.buffer.size() < header + length)
            return;
        const std::string payload = client.buffer.substr(header, length);
        client.buffer.erase(0, header + length);
        if (payload.find("\"type\":\"scale\"") == std::string::npos)
            continue;
        // Only scale 1 is the timed one; a server may have others.
        const size_t scale = payload.find("\"scale\":");
        if (scale == std::string::npos || std::atoi(payload.c_str() + scale + 8) != 1)
            continue;
        // The scale's own weight is the object's last field; a format's live reading comes
        // before it with a weight of its own.
        const size_t weight = payload.rfind("\"weight\":");
        // The time of the first message with a new weight.
        const long long value
            = weight == std::string::npos ? -1 : std::atoll(payload.c_str() + weight + 9);
        if (weight != std::string::npos && value != client.lastWeight) {
            client.lastWeight = value;
            client.receivedAt = arrived;
        }
    }
}

// Reads from the socket; arrived is when the system received the newest bytes read (now, when
// it gives no time).
ssize_t Receive(int fd, char *buffer, size_t size, Wall::time_point &arrived)
{
    iovec vector { buffer, size };
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))];
    msghdr message {};
    message.msg_iov = &vector;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    const ssize_t count = recvmsg(fd, &message, 0);
    arrived = Wall::now();
    for (cmsghdr *c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
            timespec at {};
            std::memcpy(&at, CMSG_DATA(c), sizeof at);
            arrived = Wall::time_point(std::chrono::duration_cast<Wall::duration>(
                std::chrono::seconds(at.tv_sec) + std::chrono::nanoseconds(at.tv_nsec)));
        }
    }
    return count;
}

// Reads what arrived on the clients until ADone holds or the time-out passes.
template <typename Done>
bool Pump(int epoll, std::vector<Client> &clients, Done done, int timeoutMs)
{
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    epoll_event events[256];
    char chunk[65536];
    while (!done()) {
        if (Clock::now() > end)
            return false;
        const int ready = epoll_wait(epoll, events, 256, 10);
        for (int i = 0; i < ready; ++i) {
            Client &client = clients[events[i].data.u32];
            Wall::time_point arrived;
            const ssize_t count = Receive(client.fd, chunk, sizeof chunk, arrived);
            if (count <= 0) {
                std::fprintf(stderr, "ws_clients: connection closed by the server\n");
                std::exit(1);
            }
            client.buffer.append(chunk, size_t(count));
            Consume(client, arrived);
        }
    }
    return true;
}

std::vector<Client> ConnectAll(int epoll, int port, int count)
{
    std::vector<Client> clients(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        Connect(clients[size_t(i)], port);
        epoll_event event {};
        event.events = EPOLLIN;
        event.data.u32 = uint32_t(i);
        epoll_ctl(epoll, EPOLL_CTL_ADD, clients[size_t(i)].fd, &event);
        // A few at a time, so that the handshakes do not pile up in the listen queue.
        if (i % 50 == 49)
            Pump(
                epoll, clients,
                [&] {
                    return std::all_of(clients.begin(), clients.begin() + i + 1,
                        [](const Client &c) { return c.open; });
                },
                10000);
    }
    if (!Pump(
            epoll, clients,
            [&] {
                return std::all_of(
                    clients.begin(), clients.end(), [](const Client &c) { return c.open; });
            },
            20000)) {
        std::fprintf(stderr, "ws_clients: not every client was upgraded\n");
        std::exit(1);
    }
    return clients;
}

double Percentile(const std::vector<double> &sorted, double fraction)
{
    return sorted.empty()
        ? 0
        : sorted[std::min(sorted.size() - 1, size_t(fraction * double(sorted.size())))];
}

// A scale of a format: it streams the frame of the weight on it at the rate of a 115200-baud
// line or, when its format is asked, answers every request (ended by CR) with that frame.
// Remembers when the first frame with a new weight left.
class FormatScale
{
public:
    FormatScale(int master, std::string format)
        : fMaster(master)
        , fFormat(std::move(format))
    {
        std::thread([this] { AnswersOnlyWhenAsked(fFormat) ? Answer() : Stream(); }).detach();
    }
    void Load(long long weight) { fWeight = weight; }
    // When the first frame showing weight was written.
    Wall::time_point FirstSent(long long weight) const
    {
        return fSentWeight == weight ? Wall::time_point(Wall::duration(fSentAt.load()))
                                     : Wall::time_point();
    }

private:
    bool Send()
    {
        const long long weight = fWeight;
        const std::string frame = StableFrame(fFormat, weight);
        if (fSentWeight != weight) {
            fSentAt = Wall::now().time_since_epoch().count();
            fSentWeight = weight;
        }
        return write(fMaster, frame.data(), frame.size()) == ssize_t(frame.size());
    }
    void Stream()
    {
        // Ten bits a byte at 115200 baud.
        const auto frameTime
            = std::chrono::microseconds(StableFrame(fFormat, 0).size() * 1000000 * 10 / 115200);
        for (auto next = Clock::now(); Send(); next += frameTime)
            std::this_thread::sleep_until(next + frameTime);
    }
    void Answer()
    {
        char bytes[256];
        for (;;) {
            const ssize_t count = read(fMaster, bytes, sizeof bytes);
            if (count <= 0)
                return;
            for (ssize_t i = 0; i < count; ++i)
                if (bytes[i] == '\r' && !Send())
                    return;
        }
    }

    int fMaster;
    std::string fFormat;
    std::atomic<long long> fWeight { 0 };
    std::atomic<long long> fSentWeight { -1 };
    std::atomic<Wall::rep> fSentAt { 0 };
};

int Push(int count, int rounds, const std::string &format)
{
    int master = -1, device = -1;
    char path[256];
    if (openpty(&master, &device, path, nullptr, nullptr) != 0)
        Fail("ws_clients: openpty");
    termios raw {};
    tcgetattr(device, &raw);
    cfmakeraw(&raw);
    tcsetattr(device, TCSANOW, &raw);
    std::printf("%s\n", path);
    std::fflush(stdout);
    int port = 0;
    if (std::scanf("%d", &port) != 1)
        return 1;

    const int epoll = epoll_create1(0);
    std::vector<Client> clients = ConnectAll(epoll, port, count);
    std::vector<double> latencies;
    const bool formatted = IsScaleFormat(format);
    // Lives until the program ends: its thread sends until then.
    FormatScale *scale = formatted ? new FormatScale(master, format) : nullptr;
    for (int round = 0; round < rounds + 5; ++round) {
        const long long weight = 10000 + 10 * (round % 2);
        const std::string digits = "+00" + std::to_string(weight);
        const std::string frame = "<" + digits + digits + digits + digits + ">";
        Wall::time_point sent = Wall::now();
        if (formatted)
            scale->Load(weight);
        else if (write(master, frame.data(), frame.size()) != ssize_t(frame.size()))
            Fail("ws_clients: write to the terminal");
        const bool all = Pump(
            epoll, clients,
            [&] {
                return std::all_of(clients.begin(), clients.end(),
                    [&](const Client &c) { return c.lastWeight == weight; });
            },
            10000);
        if (!all) {
            std::fprintf(stderr, "ws_clients: a weight change did not reach every client\n");
            return 1;
        }
        if (formatted)
            sent = scale->FirstSent(weight);
        // The first rounds warm up.
        if (round >= 5)
            for (const Client &client : clients)
                latencies.push_back(
                    std::chrono::duration<double, std::micro>(client.receivedAt - sent).count());
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::sort(latencies.begin(), latencies.end());
    std::printf("%.0f %.0f %.0f\n", Percentile(latencies, 0.5), Percentile(latencies, 0.99),
        latencies.back());
    close(device);
    close(master);
    return 0;
}

int Idle(int port, int count)
{
    const int epoll = epoll_create1(0);
    std::vector<Client> clients = ConnectAll(epoll, port, count);
    std::printf("ready\n");
    std::fflush(stdout);
    char line[64];
    while (std::fgets(line, sizeof line, stdin)) { }
    for (const Client &client : clients)
        close(client.fd);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if ((argc == 4 || argc == 5) && std::strcmp(argv[1], "push") == 0)
        return Push(std::atoi(argv[2]), std::atoi(argv[3]), argc == 5 ? argv[4] : "digits");
    if (argc == 4 && std::strcmp(argv[1], "idle") == 0)
        return Idle(std::atoi(argv[2]), std::atoi(argv[3]));
    std::fprintf(
        stderr, "usage: ws_clients push CLIENTS ROUNDS [FORMAT] | ws_clients idle PORT CLIENTS\n");
    return 2;
}
