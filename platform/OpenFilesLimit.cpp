#include "OpenFilesLimit.h"

#include <limits>

#ifdef Q_OS_WIN

// Sockets on Windows are not bound by a limit of open files.
quint64 RaiseOpenFilesLimit()
{
    return std::numeric_limits<quint64>::max();
}

#else
#include <sys/resource.h>

quint64 RaiseOpenFilesLimit()
{
    rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 1024;
    if (limit.rlim_cur < limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0)
            limit = raised;
    }
    return limit.rlim_cur == RLIM_INFINITY ? std::numeric_limits<quint64>::max()
                                           : quint64(limit.rlim_cur);
}

#endif
