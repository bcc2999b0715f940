// A preload library that makes a pseudo-terminal answer termios calls as a serial driver would.
// A pseudo-terminal keeps the speed a program sets but not the character size, the parity or the
// stop bits, so a test could not see a program ask for 7E1 on it. For a pseudo-terminal this
// library records the settings the program asked for in the file named by TERMIOS_RECORD_FILE
// (one line: c_cflag c_iflag speed, in decimal), passes the call on with the size and parity
// bits the pseudo-terminal accepts, and answers later reads with what was asked.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <mutex>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

namespace
{

constexpr tcflag_t LineBits = CSIZE | PARENB | PARODD | CSTOPB;
constexpr int MaxDescriptor = 1024;

std::mutex guard;
bool asked[MaxDescriptor];
tcflag_t askedBits[MaxDescriptor];

// Unix98 pseudo-terminal devices have majors 136 to 143.
bool IsPseudoTerminal(int fd)
{
    struct stat info;
    if (fd < 0 || fd >= MaxDescriptor || fstat(fd, &info) != 0 || !S_ISCHR(info.st_mode))
        return false;
    const unsigned int deviceMajor = major(info.st_rdev);
    return deviceMajor >= 136 && deviceMajor <= 143;
}

void Record(const struct termios *settings)
{
    const char *path = std::getenv("TERMIOS_RECORD_FILE");
    if (!path || !*path)
        return;
    char temporary[4096];
    std::snprintf(temporary, sizeof temporary, "%s.%d", path, int(getpid()));
    FILE *file = std::fopen(temporary, "w");
    if (!file)
        return;
    std::fprintf(file, "%u %u %u\n", unsigned(settings->c_cflag), unsigned(settings->c_iflag),
        unsigned(cfgetispeed(settings)));
    std::fclose(file);
    std::rename(temporary, path);
}

template <typename T> T Real(const char *name)
{
    return reinterpret_cast<T>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" int tcsetattr(int fd, int action, const struct termios *settings)
{
    static const auto real = Real<int (*)(int, int, const struct termios *)>("tcsetattr");
    if (!settings || !IsPseudoTerminal(fd))
        return real(fd, action, settings);
    struct termios accepted = *settings;
    accepted.c_cflag = (accepted.c_cflag & ~LineBits) | CS8;
    const int result = real(fd, action, &accepted);
    if (result == 0) {
        const std::lock_guard lock(guard);
        asked[fd] = true;
        askedBits[fd] = settings->c_cflag & LineBits;
        Record(settings);
    }
    return result;
}

extern "C" int tcgetattr(int fd, struct termios *settings)
{
    static const auto real = Real<int (*)(int, struct termios *)>("tcgetattr");
    const int result = real(fd, settings);
    if (result != 0 || !IsPseudoTerminal(fd))
        return result;
    const std::lock_guard lock(guard);
    if (asked[fd])
        settings->c_cflag = (settings->c_cflag & ~LineBits) | askedBits[fd];
    return result;
}

// A closed descriptor's number may come back for another file: what was asked on it is gone.
extern "C" int close(int fd)
{
    static const auto real = Real<int (*)(int)>("close");
    if (fd >= 0 && fd < MaxDescriptor) {
        const std::lock_guard lock(guard);
        asked[fd] = false;
    }
    return real(fd);
}
