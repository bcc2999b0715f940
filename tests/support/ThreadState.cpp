#include "ThreadState.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{

QByteArray ReadTaskFile(pid_t thread, const char *name)
{
    QFile file(QStringLiteral("/proc/self/task/%1/%2").arg(thread).arg(QLatin1String(name)));
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray();
}

// The system call the thread is blocked in, then its arguments; empty while it runs.
QList<qulonglong> BlockedCall(pid_t thread)
{
    QList<qulonglong> call;
    for (const QByteArray &field : ReadTaskFile(thread, "syscall").split(' ')) {
        bool ok = false;
        const qulonglong value = field.startsWith("0x") ? field.mid(2).toULongLong(&ok, 16)
                                                        : field.toULongLong(&ok, 10);
        if (!ok)
            return {};
        call.append(value);
    }
    return call;
}

} // namespace

pid_t CurrentThreadId()
{
    return pid_t(syscall(SYS_gettid));
}

pid_t ThreadNamed(const QString &name)
{
    const QByteArray wanted = name.left(15).toLocal8Bit();
    for (const QString &task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs)) {
        const pid_t thread = task.toInt();
        if (thread > 0 && ReadTaskFile(thread, "comm") == wanted)
            return thread;
    }
    return 0;
}

bool BlockedInPoll(pid_t thread)
{
    const QList<qulonglong> call = BlockedCall(thread);
    if (call.isEmpty())
        return false;
#ifdef SYS_poll
    if (call[0] == SYS_poll)
        return true;
#endif
    return call[0] == SYS_ppoll;
}

bool BlockedInTimedWait(pid_t thread)
{
    const QList<qulonglong> call = BlockedCall(thread);
    // futex(address, operation, value, time limit, ...): the fourth field is the limit.
    return call.size() > 4 && call[0] == SYS_futex && call[4] != 0;
}
