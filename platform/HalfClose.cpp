#include "HalfClose.h"

#ifdef Q_OS_WIN
#include <winsock2.h>
#else
#include <sys/socket.h>
#endif

void ShutdownSending(qintptr ADescriptor)
{
    if (ADescriptor < 0)
        return;
#ifdef Q_OS_WIN
    ::shutdown(SOCKET(ADescriptor), SD_SEND);
#else
    ::shutdown(int(ADescriptor), SHUT_WR);
#endif
}
