#pragma once

#include <QString>

// The device path of a serial port name as the settings hold it: "COMn" is the n-th serial
// port of the machine (/dev/ttyS(n-1) on Linux); any other name is used as it is
// (/dev/ttyUSB0, a pseudo-terminal in tests).
QString SerialDeviceName(const QString &portName);
