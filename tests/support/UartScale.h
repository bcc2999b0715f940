#pragma once

#include "UartLine.h"

#include <QByteArray>
#include <QObject>
#include <QSocketNotifier>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>

// A serial scale on a pseudo-terminal that behaves like one on a real line: what it sends
// reaches the program as the program's UART would receive it under the settings the program
// chose, and what the program sends reaches the scale as the scale's UART would receive it.
// The speed is read from the line (a pseudo-terminal keeps it); the character size, parity and
// receiver flags from the file that the termios recorder library writes for the program
// (TERMIOS_RECORD_FILE, see RecordFile()). Runs on the test's event loop.
class UartScale : public QObject
{
    Q_OBJECT
public:
    struct Behaviour {
        UartSettings line;
        // Frames sent by themselves this many times a second; 0: none.
        int framesPerSecond = 0;
        std::function<QByteArray()> nextFrame;
        // The scale's answer to the bytes it received (may be empty).
        std::function<QByteArray(const QByteArray &)> answer;
    };

    UartScale(Behaviour behaviour, const QString &recordFile);
    ~UartScale() override;

    QString DevicePath() const { return fPath; }
    // The settings the program reads the line with now.
    UartSettings ProgramSettings() const;
    // Everything the scale received, as its UART received it.
    const QByteArray &Received() const { return fReceived; }

private:
    void SendFrame();
    void ReadFromProgram();
    void Send(const QByteArray &bytes);

    Behaviour fBehaviour;
    QString fRecordFile;
    int fMaster = -1;
    int fDevice = -1;
    QString fPath;
    QTimer fTimer;
    std::unique_ptr<QSocketNotifier> fNotifier;
    QByteArray fReceived;
};
