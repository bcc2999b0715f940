#include "FileLock.h"

#include <QtGlobal>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>

// Windows byte-range locks keep everyone else from the range, readers too; a byte far past any
// content is locked, so readers of the file are not held up.
bool LockForWriting(int ADescriptor)
{
    OVERLAPPED place {};
    place.Offset = 0xFFFFFFFE;
    place.OffsetHigh = 0x7FFFFFFF;
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(ADescriptor));
    return LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &place);
}

#else
#include <cerrno>
#include <sys/file.h>

bool LockForWriting(int ADescriptor)
{
    int result;
    do {
        result = ::flock(ADescriptor, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

#endif
