#include "HidrawDevice.h"

#include "Errors.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <algorithm>
#include <chrono>

#ifdef Q_OS_LINUX
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/hidraw.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace
{

QString SystemError(const QString &AWhat)
{
#ifdef Q_OS_LINUX
    return AWhat + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
#else
    return AWhat + QStringLiteral(": USB scales are read through Linux hidraw");
#endif
}

// The vendor and product of a uevent's "HID_ID=BBBB:VVVVVVVV:PPPPPPPP" line.
std::optional<std::pair<quint16, quint16>> IdsHid(const QByteArray &AUevent)
{
    static const QRegularExpression linha(
        QStringLiteral("^HID_ID=[0-9A-Fa-f]+:([0-9A-Fa-f]+):([0-9A-Fa-f]+)$"),
        QRegularExpression::MultilineOption);
    const QRegularExpressionMatch m = linha.match(QString::fromLatin1(AUevent));
    if (!m.hasMatch())
        return std::nullopt;
    return std::pair { quint16(m.captured(1).toUInt(nullptr, 16)),
        quint16(m.captured(2).toUInt(nullptr, 16)) };
}

} // namespace

std::optional<QString> FindHidrawDevice(const QString &ASysRoot, quint16 AVendor, quint16 AProduct)
{
    const QDir classe(ASysRoot + QStringLiteral("/class/hidraw"));
    QStringList nomes = classe.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System);
    // "hidraw2" before "hidraw10": by length first, then by text.
    std::sort(nomes.begin(), nomes.end(), [](const QString &a, const QString &b) {
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    for (const QString &nome : nomes) {
        QFile uevent(classe.filePath(nome + QStringLiteral("/device/uevent")));
        if (!uevent.open(QIODevice::ReadOnly))
            continue;
        if (IdsHid(uevent.readAll()) == std::pair { AVendor, AProduct })
            return nome;
    }
    return std::nullopt;
}

#ifdef Q_OS_LINUX

std::optional<QByteArray> ReadHidReportDescriptor(const QString &APath)
{
    const int fd = ::open(QFile::encodeName(APath).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    std::optional<QByteArray> descritor;
    int tamanho = 0;
    hidraw_report_descriptor bruto {};
    if (::ioctl(fd, HIDIOCGRDESCSIZE, &tamanho) == 0 && tamanho > 0
        && tamanho <= HID_MAX_DESCRIPTOR_SIZE) {
        bruto.size = quint32(tamanho);
        if (::ioctl(fd, HIDIOCGRDESC, &bruto) == 0)
            descritor = QByteArray(reinterpret_cast<const char *>(bruto.value), tamanho);
    }
    ::close(fd);
    return descritor;
}

THidrawDevice::THidrawDevice()
{
    if (::pipe2(FWake, O_CLOEXEC | O_NONBLOCK) != 0)
        throw EInOutError(SystemError(QStringLiteral("Wake-up channel")));
}

THidrawDevice::~THidrawDevice()
{
    Close();
    ::close(FWake[0]);
    ::close(FWake[1]);
}

void THidrawDevice::Open(const QString &APath)
{
    std::lock_guard guard(FLock);
    if (FOpen)
        return;
    const int fd = ::open(QFile::encodeName(APath).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        throw EInOutError(SystemError(APath));
    // A wake-up left from before this opening ends no wait of it.
    char lixo[64];
    while (::read(FWake[0], lixo, sizeof lixo) > 0) { }
    FDevice = fd;
    FOpen = FConnected = true;
    FInterrupted = false;
}

void THidrawDevice::Close()
{
    {
        std::lock_guard guard(FLock);
        if (!FOpen)
            return;
        FOpen = FConnected = false;
        if (FUsers == 0) {
            ::close(std::exchange(FDevice, -1));
            return;
        }
    }
    const char byte = 0;
    [[maybe_unused]] const auto escritos = ::write(FWake[1], &byte, 1);
}

void THidrawDevice::Interrupt()
{
    {
        std::lock_guard guard(FLock);
        FInterrupted = true;
    }
    const char byte = 0;
    [[maybe_unused]] const auto escritos = ::write(FWake[1], &byte, 1);
}

bool THidrawDevice::IsOpen() const
{
    std::lock_guard guard(FLock);
    return FOpen;
}

bool THidrawDevice::IsConnected() const
{
    std::lock_guard guard(FLock);
    return FConnected;
}

int THidrawDevice::BytesAvailable()
{
    std::lock_guard guard(FLock);
    int bytes = 0;
    if (!FConnected || ::ioctl(FDevice, FIONREAD, &bytes) != 0)
        return 0;
    return bytes;
}

void THidrawDevice::EndUse()
{
    std::lock_guard guard(FLock);
    if (--FUsers == 0 && !FOpen && FDevice >= 0)
        ::close(std::exchange(FDevice, -1));
}

THidrawDevice::TWaitEnd THidrawDevice::Wait(int AWaitMs)
{
    pollfd entradas[2] = { { FDevice, POLLIN, 0 }, { FWake[0], POLLIN, 0 } };
    int prontos = 0;
    do
        prontos = ::poll(entradas, 2, AWaitMs);
    while (prontos < 0 && errno == EINTR);
    if (prontos < 0)
        throw EInOutError(SystemError(QStringLiteral("Waiting for the device")));
    if (prontos == 0)
        return TWaitEnd::TimedOut;
    if (entradas[1].revents != 0) {
        char lixo[64];
        while (::read(FWake[0], lixo, sizeof lixo) > 0) { }
        return TWaitEnd::Woken;
    }
    if (entradas[0].revents & POLLIN)
        return TWaitEnd::Ready;
    return TWaitEnd::Gone;
}

int THidrawDevice::Read(char *ABuffer, int ASize, int AWaitMs)
{
    {
        std::lock_guard guard(FLock);
        if (!FConnected)
            return 0;
        ++FUsers;
    }
    struct TUse {
        THidrawDevice *Owner;
        ~TUse() { Owner->EndUse(); }
    } uso { this };
    using namespace std::chrono;
    const auto limite = steady_clock::now() + milliseconds(qMax(0, AWaitMs));
    for (;;) {
        const int espera = AWaitMs < 0
            ? -1
            : int(qMax<qint64>(0, ceil<milliseconds>(limite - steady_clock::now()).count()));
        const TWaitEnd fim = Wait(espera);
        {
            std::lock_guard guard(FLock);
            if (!FConnected || std::exchange(FInterrupted, false))
                return 0;
        }
        if (fim == TWaitEnd::TimedOut)
            return 0;
        if (fim == TWaitEnd::Gone)
            break;
        if (fim == TWaitEnd::Ready) {
            const auto lidos = ::read(FDevice, ABuffer, size_t(ASize));
            if (lidos > 0)
                return int(lidos);
            if (lidos < 0 && errno != ENODEV && errno != EIO) {
                if (errno == EAGAIN || errno == EINTR)
                    continue;
                throw EInOutError(SystemError(QStringLiteral("Reading the device")));
            }
            break;
        }
        // Woken without a close or an interrupt: a wake-up left from one already taken.
    }
    // End of file (a stand-in's writer went away), a hang-up, ENODEV or EIO (unplugged): the
    // device is gone for this opening.
    std::lock_guard guard(FLock);
    FConnected = false;
    return 0;
}

#else

std::optional<QByteArray> ReadHidReportDescriptor(const QString &)
{
    return std::nullopt;
}

THidrawDevice::THidrawDevice() = default;
THidrawDevice::~THidrawDevice() = default;

void THidrawDevice::Open(const QString &APath)
{
    throw EInOutError(SystemError(APath));
}

void THidrawDevice::Close() { }
void THidrawDevice::Interrupt() { }
bool THidrawDevice::IsOpen() const
{
    return false;
}
bool THidrawDevice::IsConnected() const
{
    return false;
}
int THidrawDevice::BytesAvailable()
{
    return 0;
}
int THidrawDevice::Read(char *, int, int)
{
    return 0;
}

#endif
