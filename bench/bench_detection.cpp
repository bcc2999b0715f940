// Time to the right answer of the program's --detect over a table of serial scales (every format
// and bare numbers, under several link settings) on pseudo-terminals that garble like a real
// line. Prints "scale|seconds" per scale (median of the runs; 99 for a wrong answer), then
// "continuous|s" and "request|s" (the medians over the table) and "wrong|n" (wrong or missed
// runs).  Usage: bench_detection SERVER RECORDER [RUNS]
#include "ScaleFormats.h"
#include "UartScale.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <memory>

namespace
{

struct Row {
    const char *format; // empty: bare numbers
    int baud;
    const char *framing;
};

const Row Table[] = { { "toledo", 9600, "8N" }, { "toledo", 2400, "7E" }, { "toledo", 19200, "8E" },
    { "toledo", 4800, "7O" }, { "toledo", 115200, "8E" }, { "ascii", 9600, "8N" },
    { "ascii", 1200, "7E" }, { "ascii", 57600, "8E" }, { "", 9600, "8N" }, { "", 4800, "7E" },
    { "", 38400, "8E" }, { "sics", 9600, "8N" }, { "sics", 2400, "7E" }, { "sics", 19200, "8E" },
    { "sics", 1200, "7O" }, { "sma", 9600, "8N" }, { "sma", 4800, "7E" }, { "sma", 38400, "8E" },
    { "nci", 9600, "8N" }, { "nci", 2400, "7E" }, { "nci", 115200, "7O" } };

UartScale::Behaviour Behaviour(const Row &row)
{
    UartScale::Behaviour b;
    b.line.baud = row.baud;
    b.line.dataBits = row.framing[0] - '0';
    b.line.parity = row.framing[1];
    b.line.checkParity = true;
    if (!*row.format) {
        b.framesPerSecond = 15;
        b.nextFrame = [] {
            return QByteArray("\x02"
                              "001250\r");
        };
        return b;
    }
    FormatSettings settings;
    settings.format = *ScaleFormatFromName(QString::fromLatin1(row.format));
    settings.decimals = 2;
    auto scale = std::make_shared<SimulatedScale>(settings);
    scale->Load(1250);
    scale->Load(1250);
    if (AnswersOnlyWhenAsked(settings.format)) {
        b.answer = [scale](const QByteArray &bytes) { return scale->Receive(bytes); };
    } else {
        b.framesPerSecond = 15;
        b.nextFrame = [scale] { return scale->WeightFrame(); };
    }
    return b;
}

// Seconds to a right answer, or a negative number for a wrong one or none.
double Measure(const Row &row, const QString &server, const QString &recorder)
{
    QTemporaryDir dir;
    const QString record = dir.filePath(QStringLiteral("termios.txt"));
    UartScale scale(Behaviour(row), record);
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LD_PRELOAD"), recorder);
    environment.insert(QStringLiteral("TERMIOS_RECORD_FILE"), record);
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(dir.path());
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QObject::connect(&program, &QProcess::finished, &loop, &QEventLoop::quit);
    program.start(server, { QStringLiteral("--detect"), scale.DevicePath() });
    loop.exec();
    const double seconds = double(clock.elapsed()) / 1000.0;
    const QString output = QString::fromLocal8Bit(program.readAllStandardOutput());
    const QString link
        = QStringLiteral("(%1 %2%3)").arg(row.baud).arg(QString::fromLatin1(row.framing)).arg(1);
    const QString format = *row.format ? QStringLiteral("Formato: %1 (").arg(row.format)
                                       : QStringLiteral("números sueltos");
    const bool right = program.exitCode() == 0 && output.contains(link) && output.contains(format);
    return right ? seconds : -seconds;
}

double Median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "Usage: bench_detection SERVER RECORDER [RUNS]\n");
        return 2;
    }
    const QString server = QString::fromLocal8Bit(argv[1]);
    const QString recorder = QString::fromLocal8Bit(argv[2]);
    const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
    QList<double> continuous;
    QList<double> request;
    int wrong = 0;
    for (const Row &row : Table) {
        QList<double> times;
        for (int i = 0; i < runs; ++i) {
            const double t = Measure(row, server, recorder);
            wrong += t < 0;
            times.append(t < 0 ? 99.0 : t);
        }
        const double median = Median(times);
        const bool asked = *row.format
            && AnswersOnlyWhenAsked(*ScaleFormatFromName(QString::fromLatin1(row.format)));
        (asked ? request : continuous).append(median);
        std::printf("%s %d %s1|%.1f\n", *row.format ? row.format : "numbers", row.baud, row.framing,
            median);
        std::fflush(stdout);
    }
    std::printf("continuous|%.1f\n", Median(continuous));
    std::printf("request|%.1f\n", Median(request));
    std::printf("wrong|%d\n", wrong);
    return 0;
}
