#pragma once

#include <QByteArray>
#include <QString>

// A pseudo-terminal for tests: the device end plays a serial port, the test writes the
// scale's bytes at the other end and may close it to play an unplugged device.
class PseudoTerminal {
public:
    PseudoTerminal();
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal &) = delete;
    PseudoTerminal &operator=(const PseudoTerminal &) = delete;

    QString DevicePath() const { return fPath; }
    void Write(const QByteArray &bytes);
    // Closes both ends held by the test: whoever has the device open sees a hang-up.
    void HangUp();

private:
    int fMaster = -1;
    int fDevice = -1;
    QString fPath;
};
