#include "PseudoTerminal.h"

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

PseudoTerminal::PseudoTerminal()
{
    char name[256] = {};
    if (openpty(&fMaster, &fDevice, name, nullptr, nullptr) != 0)
        return;
    termios settings {};
    tcgetattr(fDevice, &settings);
    cfmakeraw(&settings);
    tcsetattr(fDevice, TCSANOW, &settings);
    fcntl(fMaster, F_SETFL, fcntl(fMaster, F_GETFL) | O_NONBLOCK);
    // The server started by the test must not inherit the test's ends: a close here must
    // really end the line.
    fcntl(fMaster, F_SETFD, FD_CLOEXEC);
    fcntl(fDevice, F_SETFD, FD_CLOEXEC);
    fPath = QString::fromLocal8Bit(name);
}

PseudoTerminal::~PseudoTerminal()
{
    Close();
}

qsizetype PseudoTerminal::Write(const QByteArray &bytes)
{
    if (fMaster < 0)
        return -1;
    return ::write(fMaster, bytes.constData(), size_t(bytes.size()));
}

QByteArray PseudoTerminal::Read()
{
    QByteArray bytes;
    char buffer[256];
    ssize_t lidos = 0;
    while (fMaster >= 0 && (lidos = ::read(fMaster, buffer, sizeof buffer)) > 0)
        bytes.append(buffer, lidos);
    return bytes;
}

void PseudoTerminal::Close()
{
    if (fMaster >= 0)
        ::close(fMaster);
    if (fDevice >= 0)
        ::close(fDevice);
    fMaster = fDevice = -1;
}
