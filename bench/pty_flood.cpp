// Serial ingest load: a pseudo-terminal standing for a serial scale that sends 10-byte frames
// "<+ddddddd>" (the sign keeps the weights of packets joined in one reading apart) either at a
// given rate or as fast as the reading side takes them. Prints the device path on the first line,
// waits for a line on standard input (the reader is ready), sends for the given time and prints:
// frames offered, frames written, seconds. With RATE 0 it sends nothing and only holds the line
// open until standard input closes.
//
// Usage: pty_flood RATE|max SECONDS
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
constexpr char Frame[] = "<+0012500>";
constexpr size_t FrameSize = sizeof Frame - 1;

// Writes whole frames as fast as the terminal takes them, waiting while it is full.
long long Flood(int master, Clock::time_point end)
{
    std::string block;
    for (int i = 0; i < 400; ++i)
        block += Frame;
    long long written = 0;
    size_t offset = 0;
    while (Clock::now() < end) {
        pollfd ready { master, POLLOUT, 0 };
        if (poll(&ready, 1, 100) <= 0)
            continue;
        const ssize_t count = write(master, block.data() + offset, block.size() - offset);
        if (count > 0) {
            written += count;
            offset = (offset + size_t(count)) % block.size();
        }
    }
    return written / static_cast<long long>(FrameSize);
}

// Offers frames at the rate in 1 ms steps; a frame the terminal does not take is not retried.
void Paced(int master, double rate, Clock::time_point start, Clock::time_point end,
    long long &offered, long long &written)
{
    for (auto next = start; next < end; next += std::chrono::milliseconds(1)) {
        std::this_thread::sleep_until(next);
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        for (; offered < static_cast<long long>(elapsed * rate); ++offered)
            if (write(master, Frame, FrameSize) == ssize_t(FrameSize))
                ++written;
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: pty_flood RATE|max SECONDS\n");
        return 2;
    }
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
    const double rate = max ? 0 : std::atof(argv[1]);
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
        offered = written = Flood(master, end);
    else
        Paced(master, rate, start, end, offered, written);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("%lld %lld %.2f\n", offered, written, seconds);
    std::fflush(stdout);
    // Keeps the line open until told, so the reader sees no hang-up while it is measured.
    while (std::fgets(line, sizeof line, stdin)) { }
    close(master);
    close(device);
    return 0;
}
