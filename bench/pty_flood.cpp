// Serial ingest load: a pseudo-terminal standing for a serial scale that sends frames either at
// a given rate, at the rate of a 115200-baud line ("line": 11520 bytes a second, 8N1), or as
// fast as the reading side takes them. The frames are 10-byte digit runs "<+ddddddd>" (the sign
// keeps the weights of packets joined in one reading apart), or stable frames of a scale format
// (toledo, sics, sma, nci, ascii; a scale that is asked streams its answer, as SICS's repeated
// send does). What the server sends (requests) is read and dropped. Prints the device path on
// the first line, waits for a line on standard input (the reader is ready), sends for the given
// time and prints: frames offered, frames written, seconds. With RATE 0 it sends nothing and
// only holds the line open until standard input closes.
//
// Usage: pty_flood RATE|line|max SECONDS [FORMAT]
#include "FormatFrames.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <string>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace
{

using Clock = std::chrono::steady_clock;
constexpr double LineBytesPerSecond = 115200 / 10.0;

// Reads and drops what the server sent to the scale.
void Drain(int master)
{
    char dropped[4096];
    while (read(master, dropped, sizeof dropped) > 0) { }
}

// Writes whole frames as fast as the terminal takes them, waiting while it is full.
long long Flood(int master, const std::string &frame, Clock::time_point end)
{
    std::string block;
    for (int i = 0; i < 400; ++i)
        block += frame;
    long long written = 0;
    size_t offset = 0;
    while (Clock::now() < end) {
        pollfd ready { master, POLLOUT | POLLIN, 0 };
        if (poll(&ready, 1, 100) <= 0)
            continue;
        Drain(master);
        const ssize_t count = write(master, block.data() + offset, block.size() - offset);
        if (count > 0) {
            written += count;
            offset = (offset + size_t(count)) % block.size();
        }
    }
    return written / static_cast<long long>(frame.size());
}

// Offers frames at the rate in 1 ms steps; a frame the terminal does not take is not retried.
void Paced(int master, const std::string &frame, double rate, Clock::time_point start,
    Clock::time_point end, long long &offered, long long &written)
{
    for (auto next = start; next < end; next += std::chrono::milliseconds(1)) {
        std::this_thread::sleep_until(next);
        Drain(master);
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        for (; offered < static_cast<long long>(elapsed * rate); ++offered)
            if (write(master, frame.data(), frame.size()) == ssize_t(frame.size()))
                ++written;
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: pty_flood RATE|line|max SECONDS [FORMAT]\n");
        return 2;
    }
    const std::string frame = StableFrame(argc == 4 ? argv[3] : "digits", 12500);
    int master = -1;
    int device = -1;
    char name[256] = {};
    if (openpty(&master, &device, name, nullptr, nullptr) != 0) {
        std::perror("pty_flood: openpty");
        return 1;
    }
    termios settings {};
    tcgetattr(device, &settings);
    cfmakeraw(&settings);
    tcsetattr(device, TCSANOW, &settings);
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    std::printf("%s\n", name);
    std::fflush(stdout);

    char line[64];
    if (!std::fgets(line, sizeof line, stdin))
        return 0;
    const bool max = std::strcmp(argv[1], "max") == 0;
    const double rate = max                 ? 0
        : std::strcmp(argv[1], "line") == 0 ? LineBytesPerSecond / double(frame.size())
                                            : std::atof(argv[1]);
    if (!max && rate <= 0) {
        while (std::fgets(line, sizeof line, stdin)) { }
        return 0;
    }
    const auto start = Clock::now();
    const auto end = start
        + std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(std::atof(argv[2])));
    long long offered = 0;
    long long written = 0;
    if (max)
        offered = written = Flood(master, frame, end);
    else
        Paced(master, frame, rate, start, end, offered, written);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("%lld %lld %.2f\n", offered, written, seconds);
    std::fflush(stdout);
    // Keeps the line open until told, so the reader sees no hang-up while it is measured.
    while (std::fgets(line, sizeof line, stdin)) { }
    close(master);
    close(device);
    return 0;
}
