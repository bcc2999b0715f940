// weigh-query: asks a running weighing server over its TCP query protocol and prints the
// replies, with control characters made visible.
#include "QueryClient.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QThread>
#include <cstdio>

namespace
{

void printLine(const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void printError(const QString &text)
{
    std::fputs(("weigh-query: " + text + "\n").toLocal8Bit().constData(), stderr);
}

// Sends every command once; returns false when the server could not be reached.
bool runCommands(QueryClient &client, const QStringList &commands)
{
    for (const QString &command : commands) {
        const QueryResult result = client.Send(command);
        if (!result.error.isEmpty()) {
            printError(result.error);
            return false;
        }
        printLine(command + " => "
            + (result.expectsReply ? VisibleText(result.reply) : QStringLiteral("(no reply)")));
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("weigh-query"));
    QCoreApplication::setApplicationVersion(QStringLiteral(PROJECT_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Sends query commands to a weighing server and prints each reply.\n"
        "Commands: PSB1, PSB2 (flag letter and stable weight of scale 1 or 2), PSL1, PSL2\n"
        "(clear the pass-through-zero flag; no reply), CFGB (number of scales).\n"
        "Carriage returns in replies are shown as \\r, other control bytes as \\xNN.\n"
        "Exit status: 0 on success, 1 when the server cannot be reached or does not answer,\n"
        "2 on a usage error."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption hostOption(QStringLiteral("host"),
        QStringLiteral("Server address (default 127.0.0.1)."), QStringLiteral("H"),
        QStringLiteral("127.0.0.1"));
    const QCommandLineOption portOption(QStringLiteral("port"),
        QStringLiteral("Server port (default 9191)."), QStringLiteral("P"), QStringLiteral("9191"));
    const QCommandLineOption timeoutOption(QStringLiteral("timeout"),
        QStringLiteral("Milliseconds to wait for a reply (default 3000)."), QStringLiteral("MS"),
        QStringLiteral("3000"));
    const QCommandLineOption watchOption(QStringLiteral("watch"),
        QStringLiteral("Repeat the commands every MS milliseconds until interrupted."),
        QStringLiteral("MS"));
    parser.addOptions({ hostOption, portOption, timeoutOption, watchOption });
    parser.addPositionalArgument(QStringLiteral("COMMAND"), QStringLiteral("Commands to send."),
        QStringLiteral("COMMAND..."));
    parser.process(app);

    bool portOk = false, timeoutOk = false, watchOk = true;
    const int port = parser.value(portOption).toInt(&portOk);
    const int timeout = parser.value(timeoutOption).toInt(&timeoutOk);
    const int watch = parser.isSet(watchOption) ? parser.value(watchOption).toInt(&watchOk) : 0;
    const QStringList commands = parser.positionalArguments();
    if (commands.isEmpty() || !portOk || port <= 0 || port > 65535 || !timeoutOk || timeout <= 0
        || !watchOk || watch < 0) {
        printError(QStringLiteral("bad arguments; see --help"));
        return 2;
    }

    QueryClient client(parser.value(hostOption), quint16(port), timeout);
    do {
        if (!runCommands(client, commands))
            return 1;
        if (watch > 0)
            QThread::msleep(watch);
    } while (watch > 0);
    return 0;
}
