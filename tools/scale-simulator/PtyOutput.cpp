#include "PtyOutput.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pty.h>
#include <stdexcept>
#include <termios.h>
#include <unistd.h>

PtyOutput::PtyOutput()
{
    char name[256] = {};
    if (openpty(&fMaster, &fDevice, name, nullptr, nullptr) != 0)
        throw std::runtime_error(std::string("openpty: ") + std::strerror(errno));
    // Raw line discipline, so carriage returns and control bytes pass unchanged even before
    // the reader configures the port.
    termios settings {};
    tcgetattr(fDevice, &settings);
    cfmakeraw(&settings);
    tcsetattr(fDevice, TCSANOW, &settings);
    fcntl(fMaster, F_SETFL, fcntl(fMaster, F_GETFL) | O_NONBLOCK);
    fPath = QString::fromLocal8Bit(name);
}

PtyOutput::~PtyOutput()
{
    ::close(fDevice);
    ::close(fMaster);
}

void PtyOutput::Write(const QByteArray &frame)
{
    [[maybe_unused]] const auto written = ::write(fMaster, frame.constData(), size_t(frame.size()));
}

QByteArray PtyOutput::Read()
{
    char buffer[512];
    const auto count = ::read(fMaster, buffer, sizeof buffer);
    return count > 0 ? QByteArray(buffer, count) : QByteArray();
}
