// Status log memory: the window's log, shown on the offscreen platform, takes a given number of
// status lines like those of a busy desk. Prints the resident memory (KiB) once the log is full
// (its line limit reached) and at the end, and the time per line:
//   status_log LINES  ->  "warm_kib end_kib us_per_line"
#include "TMemoStatus.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <cstdio>

namespace
{

long ResidentKib()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

// Lines as a desk with both echoes on writes them: weights and client commands.
QString Line(long ANumero)
{
    if (ANumero % 2 == 0)
        return QStringLiteral("Bascula%1 %2")
            .arg(ANumero % 4 / 2 + 1)
            .arg(ANumero % 90000, 6, 10, QLatin1Char('0'));
    return QStringLiteral("Cmd => PSB1 de 127.0.0.1:%1").arg(40000 + ANumero % 20000);
}

void AddLines(TMemoStatus &ALog, long ADe, long AAte)
{
    for (long n = ADe; n < AAte; ++n) {
        ALog.AdicionaLinha(Line(n));
        if (n % 1000 == 0)
            QCoreApplication::processEvents();
    }
    QCoreApplication::processEvents();
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const long lines = argc > 1 ? std::atol(argv[1]) : 1000000;
    TMemoStatus log;
    log.resize(511, 300);
    log.show();
    // The warm-up fills the log to its limit ten times over: every later line replaces one, and
    // the document's text buffer and the allocator have reached their steady size.
    const long warmup = qMin(lines, 10L * TMemoStatus::LinhasMaximas);
    AddLines(log, 0, warmup);
    const long warm = ResidentKib();
    QElapsedTimer clock;
    clock.start();
    AddLines(log, warmup, lines);
    const double perLine = lines > warmup ? clock.nsecsElapsed() / 1000.0 / (lines - warmup) : 0;
    std::printf("%ld %ld %.1f\n", warm, ResidentKib(), perLine);
    return 0;
}
