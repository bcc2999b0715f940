#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// The server program running in a temporary working directory with its own ConfigSerial.ini,
// on Qt's offscreen platform and with its own runtime directory (so its single-instance lock
// does not meet other servers). Its standard output, where every status line is echoed, is
// kept in a file of that directory.
class ServerProcess
{
public:
    ServerProcess();
    ~ServerProcess();
    ServerProcess(const ServerProcess &) = delete;
    ServerProcess &operator=(const ServerProcess &) = delete;

    // Writes ConfigSerial.ini from the given sections plus a [GERAL] section that starts the
    // service at once on a free port, starts the program and waits until the service is active.
    bool Start(const QString &sections, const QString &generalKeys);

    quint16 Port() const { return fPort; }
    bool Running() const { return fProcess.state() == QProcess::Running; }
    // Everything the program wrote to its standard output so far.
    QString Output() const;
    // Waits (processing events) until the output holds the text; false after the cap.
    bool WaitForOutput(const QString &text, int timeoutMs = 20000);
    // Resident memory of the program in KiB, from /proc; -1 when it is not running.
    qint64 ResidentKiB() const;

private:
    QTemporaryDir fDirectory;
    QString fOutputFile;
    QProcess fProcess;
    quint16 fPort = 0;
};
