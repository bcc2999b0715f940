/*
 * Launches the server program under test and watches it from outside. Start must come first: it
 * picks a free port, writes the configuration, starts the process and polls the output file until
 * the activation line appears. Output rereads the whole file on each call, so every check that
 * WaitForOutput repeats sees all lines written so far. The destructor asks the program to end and
 * kills it only when it has not finished within 10 s.
 */
#include "ServerProcess.h"

#include "FreePort.h"

#include <QFile>
#include <QProcessEnvironment>
#include <QTest>
#include <csignal>

// The output goes to a file: a pipe that the test does not drain while it is busy would fill
// up and block the server in the middle of writing a status line.
ServerProcess::ServerProcess()
    : fOutputFile(fDirectory.filePath(QStringLiteral("server.out")))
{
    fProcess.setProcessChannelMode(QProcess::MergedChannels);
    fProcess.setStandardOutputFile(fOutputFile);
}

ServerProcess::~ServerProcess()
{
    if (fProcess.state() == QProcess::NotRunning)
        return;
    fProcess.terminate();
    if (!fProcess.waitForFinished(10000)) {
        fProcess.kill();
        fProcess.waitForFinished(5000);
    }
}

bool ServerProcess::Start(const QString &sections, const QString &generalKeys)
{
    fPort = FreePort();
    QFile ini(fDirectory.filePath(QStringLiteral("ConfigSerial.ini")));
    if (!ini.open(QIODevice::WriteOnly))
        return false;
    // The caller's sections come before [GERAL], and generalKeys land after PortaHost inside that
    // same section.
    const QString text = sections
        + QStringLiteral("[GERAL]\nInicializar=1\nPortaHost=%1\n").arg(fPort) + generalKeys;
    ini.write(text.toLatin1());
    ini.close();

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), fDirectory.path());
    fProcess.setProcessEnvironment(environment);
    fProcess.setWorkingDirectory(fDirectory.path());
    fProcess.start(QStringLiteral(KV_SERVER_EXECUTABLE), {});
    if (!fProcess.waitForStarted(10000))
        return false;
    return WaitForOutput(QStringLiteral("Servidor ::> Servidor Activado!"));
}

QString ServerProcess::Output() const
{
    QFile output(fOutputFile);
    if (!output.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLocal8Bit(output.readAll());
}

bool ServerProcess::WaitForOutput(const QString &text, int timeoutMs)
{
    return QTest::qWaitFor([&] { return Output().contains(text); }, timeoutMs);
}

qint64 ServerProcess::ResidentKiB() const
{
    QFile status(QStringLiteral("/proc/%1/status").arg(fProcess.processId()));
    if (!Running() || !status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}
