#pragma once

#include <QByteArray>
#include <QString>

// A pseudo-terminal whose device end plays the scale's serial port: frames written here are
// what a program that opens DevicePath() receives, and what it sends is read here.
class PtyOutput
{
public:
    PtyOutput();
    ~PtyOutput();
    PtyOutput(const PtyOutput &) = delete;
    PtyOutput &operator=(const PtyOutput &) = delete;

    QString DevicePath() const { return fPath; }
    // Writes a frame without blocking; a frame that does not fit (nobody reads) is dropped.
    void Write(const QByteArray &frame);
    // What the program on the device end has sent, without blocking; the descriptor to watch
    // for it.
    QByteArray Read();
    int ReadDescriptor() const { return fMaster; }

private:
    int fMaster = -1;
    int fDevice = -1;
    QString fPath;
};
