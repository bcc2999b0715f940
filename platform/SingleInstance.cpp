#include "SingleInstance.h"

#ifdef Q_OS_WIN
#include <windows.h>

// A named mutex opened without ownership and waited on with a time-out of zero; the handle
// stays open for the life of the object.
TSingleInstance::TSingleInstance(const QString &AName)
{
    FHandle = CreateMutexW(nullptr, FALSE, reinterpret_cast<LPCWSTR>(AName.utf16()));
    if (!FHandle) {
        FAcquired = true;
        return;
    }
    FAcquired = WaitForSingleObject(FHandle, 0) != WAIT_TIMEOUT;
}

TSingleInstance::~TSingleInstance()
{
    if (FHandle)
        CloseHandle(FHandle);
}

#else
#include "UserDirectories.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

// An exclusive flock on a file in the user's runtime directory. The lock belongs to the open
// file, so it ends with the process. A lock file that cannot be opened keeps nobody out.
TSingleInstance::TSingleInstance(const QString &AName)
{
    const QString dir = UserRuntimeDirectory();
    const QString path = QDir(dir.isEmpty() ? QDir::tempPath() : dir).filePath(AName + ".lock");
    FDescriptor = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (FDescriptor < 0) {
        FAcquired = true;
        return;
    }
    int result;
    do {
        result = ::flock(FDescriptor, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    FAcquired = result == 0 || errno != EWOULDBLOCK;
}

TSingleInstance::~TSingleInstance()
{
    if (FDescriptor >= 0)
        ::close(FDescriptor);
}
#endif
