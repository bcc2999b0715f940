#pragma once

#include <QByteArray>
#include <QString>

// A pseudo-terminal standing for a serial scale: the server opens the device path, the test
// writes the scale's bytes to the master side. Raw mode, so every byte passes unchanged.
class PseudoTerminal
{
public:
    PseudoTerminal();
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal &) = delete;
    PseudoTerminal &operator=(const PseudoTerminal &) = delete;

    QString DevicePath() const { return fPath; }
    // Writes what the terminal takes now (the master side does not block); returns the count.
    qsizetype Write(const QByteArray &bytes);
    // What the program has written to the device since the last call (without waiting).
    QByteArray Read();
    // Closes both sides held by the test: the server's side then reports a hang-up.
    void Close();

private:
    int fMaster = -1;
    int fDevice = -1;
    QString fPath;
};
