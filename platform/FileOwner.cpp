#include "FileOwner.h"

#include <QFile>

#ifdef Q_OS_WIN

// A new file on Windows inherits its security from its directory; nothing to copy here.
void CopyOwnerAndMode(const QString &, int) { }

#else
#include <sys/stat.h>
#include <unistd.h>

void CopyOwnerAndMode(const QString &AModel, int ADescriptor)
{
    struct stat model;
    if (::stat(QFile::encodeName(AModel).constData(), &model) != 0)
        return;
    // Only a privileged process may hand a file to another user; without that right the
    // new file stays the saving user's, as any file that user writes.
    [[maybe_unused]] const int owner = ::fchown(ADescriptor, model.st_uid, model.st_gid);
    [[maybe_unused]] const int mode = ::fchmod(ADescriptor, model.st_mode & 07777);
}

#endif
