#include "UserDirectories.h"

#include <QDir>
#include <QStandardPaths>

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
