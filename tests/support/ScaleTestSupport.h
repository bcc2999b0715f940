#pragma once

#include "FreePort.h"
#include "PseudoTerminal.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTimer>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// Processes events until ACondition holds or AMaxMs have passed; returns the condition.
bool WaitFor(const std::function<bool()> &ACondition, int AMaxMs = 15000);

// Ends the test program with AWhat when it is still alive after AMaxMs: for a test whose
// failure is a main thread that never comes back, which no check on that thread can report.
class HangWatchdog
{
public:
    HangWatchdog(int AMaxMs, const char *AWhat);
    ~HangWatchdog();
    HangWatchdog(const HangWatchdog &) = delete;
    HangWatchdog &operator=(const HangWatchdog &) = delete;

private:
    std::mutex FLock;
    std::condition_variable FDone;
    bool FStopped = false;
    std::thread FThread;
};

// Threads of this process right now.
int ThreadCount();

// Writes ConfigSerial.ini into the current directory from section -> "key=value" lines.
void WriteSettings(const QString &AText);

// A pseudo-terminal playing a serial scale: the server opens DevicePath(); the test writes
// the scale's bytes at the other end, once or repeatedly.
class ScalePty
{
public:
    ScalePty();
    ~ScalePty();
    ScalePty(const ScalePty &) = delete;
    ScalePty &operator=(const ScalePty &) = delete;

    QString DevicePath() const { return FTerminal.DevicePath(); }
    void Write(const QByteArray &ABytes);
    // Everything the program has sent to the scale so far.
    QByteArray Received();
    // Writes ABytes every 20 ms until StopStreaming or destruction.
    void Stream(const QByteArray &ABytes);
    void StopStreaming() { FTimer.stop(); }
    // The scale goes away: the program's side of the line reports a hang-up.
    void HangUp()
    {
        FTimer.stop();
        FTerminal.Close();
    }

private:
    PseudoTerminal FTerminal;
    QByteArray FFrame;
    QByteArray FReceived;
    QTimer FTimer;
};

// A loopback TCP server playing an Ethernet scale: every connected client receives AFrame
// every 20 ms.
class ScaleTcp
{
public:
    explicit ScaleTcp(const QByteArray &AFrame);
    quint16 Port() const { return FPort; }
    int OpenConnections() const;
    // What the scale sends from now on; an empty frame keeps the links open and silent.
    void SetFrame(const QByteArray &AFrame) { FFrame = AFrame; }
    // The scale's links end: Stop closes them in order and stops listening, Reset resets them
    // (RST) and keeps listening; Restart listens again on the same port.
    void Stop();
    void Reset();
    bool Restart();

private:
    QTcpServer FServer;
    quint16 FPort = 0;
    QByteArray FFrame;
    QTimer FTimer;
};

// The weight frame the scales of the tests send: four readings of 001250.
inline const QByteArray FrameWeight1250 = QByteArrayLiteral("001250\r001250\r001250\r001250\r");
