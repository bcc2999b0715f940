#include "ConsoleEcho.h"

#include <QByteArray>
#include <QDateTime>
#include <QStringList>
#include <climits>
#include <cstdio>

#ifdef Q_OS_UNIX
#include <poll.h>
#include <unistd.h>
#endif

namespace
{

// A pipe that reports itself ready takes a write of up to this many bytes whole and at once;
// a longer one may block the writer until someone reads.
#ifdef PIPE_BUF
constexpr qsizetype WholeWriteBytes = PIPE_BUF;
#else
constexpr qsizetype WholeWriteBytes = 4096;
#endif

bool IsControl(char16_t c)
{
    return c < 0x20 || (c >= 0x7F && c < 0xA0);
}

QString Escape(char16_t c)
{
    switch (c) {
    case u'\r':
        return QStringLiteral("\\r");
    case u'\n':
        return QStringLiteral("\\n");
    case u'\t':
        return QStringLiteral("\\t");
    default:
        return QStringLiteral("\\x%1").arg(uint(c), 2, 16, QLatin1Char('0'));
    }
}

// The line with every control character written as an escape.
QString VisibleEchoText(const QString &line)
{
    QString visible;
    visible.reserve(line.size());
    for (const QChar c : line) {
        if (IsControl(c.unicode()))
            visible += Escape(c.unicode());
        else
            visible += c;
    }
    return visible;
}

// The bytes of one echoed line: visible, and cut so that with its line feed it is one whole
// write. The cut falls between characters and never inside an escape.
QByteArray EchoBytes(const QString &line)
{
    const qsizetype limit = WholeWriteBytes - 1;
    QByteArray bytes = VisibleEchoText(line).toLocal8Bit();
    if (bytes.size() > limit) {
        bytes.clear();
        for (qsizetype i = 0; i < line.size();) {
            const qsizetype length = line.at(i).isHighSurrogate() && i + 1 < line.size() ? 2 : 1;
            const QByteArray piece = VisibleEchoText(line.mid(i, length)).toLocal8Bit();
            if (bytes.size() + piece.size() > limit)
                break;
            bytes += piece;
            i += length;
        }
    }
    return bytes + '\n';
}

} // namespace

void EchoLine(const QString &line)
{
    const QByteArray bytes = EchoBytes(line);
#ifdef Q_OS_UNIX
    pollfd output { STDOUT_FILENO, POLLOUT, 0 };
    if (poll(&output, 1, 0) != 1 || !(output.revents & POLLOUT))
        return;
    const ssize_t written = ::write(STDOUT_FILENO, bytes.constData(), size_t(bytes.size()));
    Q_UNUSED(written);
#else
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
#endif
}

void EchoStatusEntry(const QString &entry)
{
    const QStringList linhas = entry.split(QStringLiteral("\r\n"));
    const QString carimbo
        = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
    EchoLine(carimbo + QLatin1Char(' ') + linhas.first());
    for (qsizetype i = 1; i < linhas.size(); ++i)
        EchoLine(linhas.at(i));
}
