// kv-scale-simulator: a program that plays an electronic scale for tests, demos and people
// without a scale at hand. It sends weight frames on a pseudo-terminal it creates or to every
// client of a TCP server, and prints the device path or the port number on its first line.
#include "FrameSource.h"
#include "PtyOutput.h"
#include "ScaleFormats.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <cstdio>
#include <memory>

namespace
{

struct Options {
    FrameSettings frames;
    FormatSettings format;
    bool tcp = false;
    quint16 port = 0;
    QHostAddress address = QHostAddress::LocalHost;
    double fps = 10;
    qint64 count = 0;
};

void Fail(const QString &message)
{
    std::fprintf(stderr, "kv-scale-simulator: %s\n", qPrintable(message));
    std::exit(2);
}

qint64 ToNumber(const QString &text, const QString &option)
{
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    if (!ok)
        Fail(QStringLiteral("--%1 expects a whole number, got \"%2\"").arg(option, text));
    return value;
}

QByteArray ToBytes(const QString &text, const QString &option)
{
    const std::optional<QByteArray> bytes = DecodeEscapes(text);
    if (!bytes)
        Fail(QStringLiteral("--%1: bad escape in \"%2\" (use \\r \\n \\t \\\\ or \\xHH)")
                 .arg(option, text));
    return *bytes;
}

Options ParseOptions(const QCoreApplication &app)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Plays an electronic scale. Each frame is: [noise] START digits STOP.\n"
        "Default mode: creates a pseudo-terminal and prints its device path on the first line;\n"
        "configure that path as the serial port of a scale. With --tcp-port it listens for\n"
        "Ethernet scale clients instead and prints the port number on the first line.\n"
        "Texts accept the escapes \\r \\n \\t \\\\ and \\xHH.\n"
        "With --format it speaks an indicator's own format instead: toledo and ascii send\n"
        "frames by themselves, sics, sma and nci answer only the host's requests; weights are\n"
        "then in display units (1250 with --decimals 2 is 12.50), a load that differs from the\n"
        "previous one is in motion, and the zero and tare commands act on the scale."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOptions({
        { QStringLiteral("tcp-port"), QStringLiteral("Listen on this TCP port (0: any free port)."),
            QStringLiteral("port") },
        { QStringLiteral("address"), QStringLiteral("Address to listen on (default 127.0.0.1)."),
            QStringLiteral("ip"), QStringLiteral("127.0.0.1") },
        { QStringLiteral("weight"), QStringLiteral("Weight to send (default 1000)."),
            QStringLiteral("value"), QStringLiteral("1000") },
        { QStringLiteral("sequence"),
            QStringLiteral("Comma-separated weights played in turn (overrides --weight)."),
            QStringLiteral("w1,w2,...") },
        { QStringLiteral("repeat"), QStringLiteral("Frames per value of the sequence (default 1)."),
            QStringLiteral("n"), QStringLiteral("1") },
        { QStringLiteral("drift"), QStringLiteral("Added to the weight after each frame."),
            QStringLiteral("d"), QStringLiteral("0") },
        { QStringLiteral("width"), QStringLiteral("Digits per weight, zero-padded (default 6)."),
            QStringLiteral("n"), QStringLiteral("6") },
        { QStringLiteral("start"), QStringLiteral("Start string of a frame (default \\x02)."),
            QStringLiteral("text"), QStringLiteral("\\x02") },
        { QStringLiteral("stop"), QStringLiteral("Stop string of a frame (default \\r)."),
            QStringLiteral("text"), QStringLiteral("\\r") },
        { QStringLiteral("fps"), QStringLiteral("Frames per second (default 10)."),
            QStringLiteral("n"), QStringLiteral("10") },
        { QStringLiteral("noise"), QStringLiteral("Noise letters sent before each frame."),
            QStringLiteral("n"), QStringLiteral("0") },
        { QStringLiteral("count"), QStringLiteral("Stop after this many frames (0: never)."),
            QStringLiteral("n"), QStringLiteral("0") },
        { QStringLiteral("format"),
            QStringLiteral("Indicator format: toledo, sics, sma, nci or ascii."),
            QStringLiteral("name") },
        { QStringLiteral("decimals"),
            QStringLiteral("Digits after the decimal point, 0 to 5 (default 0)."),
            QStringLiteral("n"), QStringLiteral("0") },
        { QStringLiteral("unit"), QStringLiteral("Unit: kg, g, lb, oz or t (default kg)."),
            QStringLiteral("unit"), QStringLiteral("kg") },
        { QStringLiteral("capacity"),
            QStringLiteral("Gross weights above it are over range, below its opposite under "
                           "range (default 999999)."),
            QStringLiteral("n"), QStringLiteral("999999") },
        { QStringLiteral("tare"), QStringLiteral("Tare at the start: net weights are shown."),
            QStringLiteral("n"), QStringLiteral("0") },
        { QStringLiteral("checksum"), QStringLiteral("Toledo: send the checksum after the CR.") },
    });
    parser.process(app);

    Options options;
    if (parser.isSet(QStringLiteral("sequence"))) {
        options.frames.weights.clear();
        for (const QString &value : parser.value(QStringLiteral("sequence")).split(u','))
            options.frames.weights.append(ToNumber(value.trimmed(), QStringLiteral("sequence")));
    } else {
        options.frames.weights
            = { ToNumber(parser.value(QStringLiteral("weight")), QStringLiteral("weight")) };
    }
    options.frames.repeat = int(ToNumber(parser.value(QStringLiteral("repeat")), "repeat"));
    options.frames.drift = ToNumber(parser.value(QStringLiteral("drift")), "drift");
    options.frames.width = int(ToNumber(parser.value(QStringLiteral("width")), "width"));
    options.frames.noise = int(ToNumber(parser.value(QStringLiteral("noise")), "noise"));
    options.frames.start = ToBytes(parser.value(QStringLiteral("start")), QStringLiteral("start"));
    options.frames.stop = ToBytes(parser.value(QStringLiteral("stop")), QStringLiteral("stop"));
    options.count = ToNumber(parser.value(QStringLiteral("count")), "count");
    if (parser.isSet(QStringLiteral("format"))) {
        const std::optional<ScaleFormat> format
            = ScaleFormatFromName(parser.value(QStringLiteral("format")));
        if (!format)
            Fail(QStringLiteral("--format expects toledo, sics, sma, nci or ascii"));
        options.format.format = *format;
    }
    options.format.decimals = int(ToNumber(parser.value(QStringLiteral("decimals")), "decimals"));
    if (options.format.decimals < 0 || options.format.decimals > 5)
        Fail(QStringLiteral("--decimals expects 0 to 5"));
    options.format.unit = parser.value(QStringLiteral("unit")).toLatin1();
    if (!QList<QByteArray> { "kg", "g", "lb", "oz", "t" }.contains(options.format.unit))
        Fail(QStringLiteral("--unit expects kg, g, lb, oz or t"));
    options.format.capacity = ToNumber(parser.value(QStringLiteral("capacity")), "capacity");
    options.format.tare = ToNumber(parser.value(QStringLiteral("tare")), "tare");
    options.format.checksum = parser.isSet(QStringLiteral("checksum"));
    bool ok = false;
    options.fps = parser.value(QStringLiteral("fps")).toDouble(&ok);
    if (!ok || options.fps <= 0)
        Fail(QStringLiteral("--fps expects a positive number"));
    if (parser.isSet(QStringLiteral("tcp-port"))) {
        options.tcp = true;
        const qint64 port = ToNumber(parser.value(QStringLiteral("tcp-port")), "tcp-port");
        if (port < 0 || port > 65535)
            Fail(QStringLiteral("--tcp-port expects a port number from 0 to 65535, got %1")
                     .arg(port));
        options.port = quint16(port);
        if (!options.address.setAddress(parser.value(QStringLiteral("address"))))
            Fail(QStringLiteral("--address expects an IP address"));
    }
    return options;
}

void PrintFirstLine(const QString &line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kv-scale-simulator"));
    QCoreApplication::setApplicationVersion(QStringLiteral(PROJECT_VERSION));
    const Options options = ParseOptions(app);

    FrameSource frames(options.frames);
    SimulatedScale scale(options.format);
    const bool ownFormat = options.format.format != ScaleFormat::Digits;
    const bool onlyWhenAsked = AnswersOnlyWhenAsked(options.format.format);
    qint64 sent = 0;
    const auto countSent = [&] {
        if (options.count > 0 && ++sent >= options.count)
            QCoreApplication::quit();
    };
    std::unique_ptr<PtyOutput> pty;
    std::unique_ptr<QSocketNotifier> commands;
    QTcpServer server;
    std::function<void(const QByteArray &)> send;
    if (options.tcp) {
        if (!server.listen(options.address, options.port))
            Fail(server.errorString());
        PrintFirstLine(QString::number(server.serverPort()));
        send = [&server](const QByteArray &frame) {
            for (QTcpSocket *client : server.findChildren<QTcpSocket *>())
                if (client->state() == QAbstractSocket::ConnectedState)
                    client->write(frame);
        };
        QObject::connect(&server, &QTcpServer::newConnection, [&] {
            while (QTcpSocket *client = server.nextPendingConnection()) {
                QObject::connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
                // The scale answers the client that asked.
                QObject::connect(client, &QTcpSocket::readyRead, client, [&, client] {
                    const QByteArray answer = scale.Receive(client->readAll());
                    if (!answer.isEmpty()) {
                        client->write(answer);
                        client->flush();
                        countSent();
                    }
                });
            }
        });
    } else {
        try {
            pty = std::make_unique<PtyOutput>();
        } catch (const std::exception &e) {
            Fail(QString::fromLocal8Bit(e.what()));
        }
        PrintFirstLine(pty->DevicePath());
        send = [&pty](const QByteArray &frame) { pty->Write(frame); };
        commands = std::make_unique<QSocketNotifier>(pty->ReadDescriptor(), QSocketNotifier::Read);
        QObject::connect(commands.get(), &QSocketNotifier::activated, [&] {
            const QByteArray answer = scale.Receive(pty->Read());
            if (!answer.isEmpty()) {
                pty->Write(answer);
                countSent();
            }
        });
    }

    // Frames are due by the clock, not one per timer tick: a tick cannot come more often than
    // once a millisecond and comes late under load, so each tick sends every frame due by then.
    // A scale that speaks only when asked still changes its load at the frame rate, and has its
    // first load from the start.
    qint64 loads = 0;
    QElapsedTimer clock;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(int(qBound(1.0, 1000.0 / options.fps, 60000.0)));
    const auto tick = [&] {
        const auto due = qint64(double(clock.nsecsElapsed()) * options.fps / 1e9) + onlyWhenAsked;
        while (loads < due && (options.count == 0 || sent < options.count)) {
            ++loads;
            if (!ownFormat) {
                send(frames.Next());
                countSent();
                continue;
            }
            scale.Load(frames.NextWeight());
            if (!onlyWhenAsked) {
                send(scale.WeightFrame());
                countSent();
            }
        }
    };
    QObject::connect(&timer, &QTimer::timeout, tick);
    clock.start();
    tick();
    timer.start();
    return app.exec();
}
