// Loads the input as kvlog.config, demands a few loggers (which creates their handlers and
// formatters by class name) and logs through them. Errors of the logging framework's own
// types are expected; any other exception, crash or unexpected message is a finding.
#include "FuzzCheck.h"
#include "UKvLog.h"
#include "UKvLogManager.h"

#include "Errors.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>

namespace
{

QTemporaryDir *AppDir()
{
    static QTemporaryDir dir;
    return &dir;
}

// The messages the framework raises for a bad class name or a log file it cannot make.
bool IsExpectedMessage(const QString &message)
{
    static const QStringList prefixes { QStringLiteral("No encontrada clase "),
        QStringLiteral("Clase handler "), QStringLiteral("Clase formatter "),
        QStringLiteral("Unable to create "), QStringLiteral("Unable to write to ") };
    for (const QString &prefix : prefixes) {
        if (message.startsWith(prefix))
            return true;
    }
    return false;
}

void DemandAndLog(const QString &name)
{
    try {
        TKvLogger *logger = TKvLogger::getLogger(name);
        logger->log(TKvLogLevel::INFO(), QStringLiteral("Fuzz"), QStringLiteral("Run"),
            QStringLiteral("message"), QVariant(QStringLiteral("value")));
        logger->log(TKvLogLevel::SEVERE(), QStringLiteral("Fuzz"), QStringLiteral("Run"),
            QStringLiteral("list"), QVariantList { 1, QStringLiteral("two") });
    } catch (const KvError &e) {
        FuzzCheck(IsExpectedMessage(e.Message()), "unexpected error", e.Message());
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    KvSetApplicationDir(AppDir()->path());
    KvInitializeLogging();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    {
        QFile file(getConfigFileName());
        FuzzCheck(file.open(QIODevice::WriteOnly | QIODevice::Truncate), "cannot write input");
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    loadConfiguration();
    for (const QString &name : { QStringLiteral("PESOCRU"), QStringLiteral("STARTUP"),
             QStringLiteral("pesocru"), QStringLiteral("root") })
        DemandAndLog(name);
    // Closes the log files; they are removed so that the directory does not grow.
    TKvLogManager::Reset();
    QDir(AppDir()->filePath(QStringLiteral("log"))).removeRecursively();
    return 0;
}
