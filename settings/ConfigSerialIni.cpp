#include "ConfigSerialIni.h"

#include <QDir>

QString ConfigSerialFileName()
{
    return QDir::currentPath() + QStringLiteral("/ConfigSerial.ini");
}
