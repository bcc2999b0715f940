#include "FreePort.h"

#include <QTcpServer>

quint16 FreePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::AnyIPv4, 0);
    return probe.serverPort();
}
