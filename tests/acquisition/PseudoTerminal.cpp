#include "PseudoTerminal.h"

#include <pty.h>
#include <stdexcept>
#include <termios.h>
#include <unistd.h>

PseudoTerminal::PseudoTerminal()
{
    char name[256] = {};
    if (openpty(&fMaster, &fDevice, name, nullptr, nullptr) != 0)
        throw std::runtime_error("openpty failed");
    termios settings{};
    tcgetattr(fDevice, &settings);
    cfmakeraw(&settings);
    tcsetattr(fDevice, TCSANOW, &settings);
    fPath = QString::fromLocal8Bit(name);
}

PseudoTerminal::~PseudoTerminal()
{
    HangUp();
}

void PseudoTerminal::Write(const QByteArray &bytes)
{
    if (::write(fMaster, bytes.constData(), size_t(bytes.size())) != bytes.size())
        throw std::runtime_error("write to pseudo-terminal failed");
}

void PseudoTerminal::HangUp()
{
    if (fDevice >= 0)
        ::close(fDevice);
    if (fMaster >= 0)
        ::close(fMaster);
    fDevice = fMaster = -1;
}
