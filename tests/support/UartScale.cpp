#include "UartScale.h"

#include <QFile>
#include <fcntl.h>
#include <pty.h>
#include <stdexcept>
#include <termios.h>
#include <unistd.h>

namespace
{

int Baud(speed_t speed)
{
    static const std::pair<speed_t, int> speeds[]
        = { { B1200, 1200 }, { B2400, 2400 }, { B4800, 4800 }, { B9600, 9600 }, { B19200, 19200 },
              { B38400, 38400 }, { B57600, 57600 }, { B115200, 115200 } };
    for (const auto &[code, baud] : speeds)
        if (code == speed)
            return baud;
    return 38400;
}

} // namespace

UartScale::UartScale(Behaviour behaviour, const QString &recordFile)
    : fBehaviour(std::move(behaviour))
    , fRecordFile(recordFile)
{
    char name[256] = {};
    if (::openpty(&fMaster, &fDevice, name, nullptr, nullptr) != 0)
        throw std::runtime_error("openpty failed");
    termios raw {};
    ::tcgetattr(fDevice, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(fDevice, TCSANOW, &raw);
    ::fcntl(fMaster, F_SETFL, ::fcntl(fMaster, F_GETFL) | O_NONBLOCK);
    fPath = QString::fromLocal8Bit(name);
    fNotifier = std::make_unique<QSocketNotifier>(fMaster, QSocketNotifier::Read);
    connect(fNotifier.get(), &QSocketNotifier::activated, this, &UartScale::ReadFromProgram);
    if (fBehaviour.framesPerSecond > 0) {
        connect(&fTimer, &QTimer::timeout, this, &UartScale::SendFrame);
        fTimer.start(1000 / fBehaviour.framesPerSecond);
    }
}

UartScale::~UartScale()
{
    fNotifier.reset();
    ::close(fMaster);
    ::close(fDevice);
}

UartSettings UartScale::ProgramSettings() const
{
    UartSettings program;
    termios line {};
    if (::tcgetattr(fMaster, &line) == 0)
        program.baud = Baud(::cfgetispeed(&line));
    QFile record(fRecordFile);
    if (!record.open(QIODevice::ReadOnly))
        return program;
    const QList<QByteArray> fields = record.readAll().simplified().split(' ');
    if (fields.size() < 2)
        return program;
    const auto cflag = tcflag_t(fields.at(0).toUInt());
    const auto iflag = tcflag_t(fields.at(1).toUInt());
    const tcflag_t size = cflag & CSIZE;
    program.dataBits = size == CS5 ? 5 : size == CS6 ? 6 : size == CS7 ? 7 : 8;
    program.parity = (cflag & PARENB) == 0 ? 'N' : (cflag & PARODD) != 0 ? 'O' : 'E';
    program.stopBits = (cflag & CSTOPB) != 0 ? 2 : 1;
    program.ignoreBroken = (iflag & IGNPAR) != 0;
    program.checkParity = (iflag & INPCK) != 0;
    return program;
}

void UartScale::Send(const QByteArray &bytes)
{
    const QByteArray onLine = UartTransfer(bytes, fBehaviour.line, ProgramSettings());
    if (!onLine.isEmpty())
        (void)::write(fMaster, onLine.constData(), size_t(onLine.size()));
}

void UartScale::SendFrame()
{
    Send(fBehaviour.nextFrame());
}

void UartScale::ReadFromProgram()
{
    char buffer[512];
    const ssize_t count = ::read(fMaster, buffer, sizeof buffer);
    if (count <= 0)
        return;
    const QByteArray heard
        = UartTransfer(QByteArray(buffer, count), ProgramSettings(), fBehaviour.line);
    fReceived += heard;
    if (fBehaviour.answer) {
        const QByteArray answer = fBehaviour.answer(heard);
        if (!answer.isEmpty())
            Send(answer);
    }
}
