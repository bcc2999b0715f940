#include "ConsoleEcho.h"

#include <QByteArray>
#include <cstdio>

#ifdef Q_OS_UNIX
#include <poll.h>
#include <unistd.h>
#endif

void EchoLine(const QString &line)
{
    const QByteArray bytes = (line + QLatin1Char('\n')).toLocal8Bit();
#ifdef Q_OS_UNIX
    pollfd output{STDOUT_FILENO, POLLOUT, 0};
    if (poll(&output, 1, 0) != 1 || !(output.revents & POLLOUT))
        return;
    const ssize_t written = ::write(STDOUT_FILENO, bytes.constData(), size_t(bytes.size()));
    Q_UNUSED(written);
#else
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
#endif
}
