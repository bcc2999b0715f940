#include "UserDirectories.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace
{

#ifndef Q_OS_WIN
// An XDG variable counts only when it holds an absolute path.
QString XdgDirectory(const char *AVariable, const QString &ADefaultUnderHome)
{
    const QString value = qEnvironmentVariable(AVariable);
    if (QDir::isAbsolutePath(value))
        return QDir::cleanPath(value);
    return QDir::homePath() + u'/' + ADefaultUnderHome;
}

// Owned by this user and writable by nobody else: no other user can plant or remove files
// there.
bool IsPrivateDirectory(const QString &APath)
{
    struct stat info;
    if (::stat(QFile::encodeName(APath).constData(), &info) != 0)
        return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid()
        && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}
#endif

} // namespace

QString UserStateDirectory()
{
#ifdef Q_OS_WIN
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
#else
    return XdgDirectory("XDG_STATE_HOME", QStringLiteral(".local/state"));
#endif
}

QString UserConfigDirectory()
{
#ifdef Q_OS_WIN
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
#else
    return XdgDirectory("XDG_CONFIG_HOME", QStringLiteral(".config"));
#endif
}

QString UserRuntimeDirectory()
{
#ifndef Q_OS_WIN
    const QString value = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (QDir::isAbsolutePath(value) && IsPrivateDirectory(value))
        return QDir::cleanPath(value);
#endif
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}
