#include "UKvLog.h"

#include "Errors.h"
#include "UKvCSVFileHandler.h"
#include "UKvCSVTextFormatter.h"
#include "UKvJsonFileHandler.h"
#include "UKvJsonTextFormatter.h"
#include "UKvLogManager.h"

#include "UserDirectories.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace
{
// Used when there is no kvlog.config: the root logger discards everything and no file is made.
QStringList DefaultLines()
{
    return {
        QStringLiteral("# Global logging properties."),
        QStringLiteral("# ------------------------------------------"),
        QStringLiteral("root.handlers=TKvFileHandlerNULL"),
        QStringLiteral("root.level=OFF"),
        QString(),
        QStringLiteral("# Handlers"),
        QStringLiteral("# -----------------------------------------"),
        QString(),
        QStringLiteral("# --- TKvVarnockFormatter ---"),
        QStringLiteral("# Override of global logging level"),
        QStringLiteral("#TKvVarnockHandler.formatter=TKvVarnockFormatter"),
        QStringLiteral("#TKvVarnockHandler.level=INFO"),
        QString(),
        QStringLiteral("# --- TKvFileHandler ---"),
        QStringLiteral("# Override of global logging level"),
        QStringLiteral("TKvJsonFileHandler.formatter=TKvJsonTextFormatter"),
        QStringLiteral("TKvJsonFileHandler.level=OFF"),
        QString(),
        QStringLiteral("# Loggers"),
        QStringLiteral("# -----------------------------------------"),
        QStringLiteral("# Override of handlers logging level"),
        QStringLiteral("#faturas.handlers=TKvJsonFileHandler"),
        QStringLiteral("#mensagens.handlers=TKvJsonFileHandler"),
    };
}

// A byte-order mark selects UTF-8 or UTF-16 (either order); otherwise the locale's encoding.
QString DecodeText(const QByteArray &bytes)
{
    auto startsWith = [&bytes](const char *bom) { return bytes.startsWith(QByteArray(bom)); };
    if (startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    if (startsWith("\xFF\xFE"))
        return QStringDecoder(QStringDecoder::Utf16LE)(bytes.mid(2));
    if (startsWith("\xFE\xFF"))
        return QStringDecoder(QStringDecoder::Utf16BE)(bytes.mid(2));
    return QString::fromLocal8Bit(bytes);
}

// CR, LF and CR LF each end a line; a break at the very end adds no empty line.
QStringList SplitLines(const QString &text)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        lines << text.mid(start, i - start);
        if (c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines << text.mid(start);
    return lines;
}

QStringList ReadConfigLines(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EInOutError(QStringLiteral("Unable to read ") + fileName);
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw EInOutError(QStringLiteral("Unable to read ") + fileName);
    return SplitLines(DecodeText(bytes));
}
} // namespace

QString getConfigFileName()
{
    QString nextToProgram = KvApplicationPath(QStringLiteral("kvlog.config"));
    if (QFileInfo::exists(nextToProgram))
        return nextToProgram;
    const QString perUser = KvPerUserPath(UserConfigDirectory(), QStringLiteral("kvlog.config"));
    return QFileInfo::exists(perUser) ? perUser : nextToProgram;
}

void loadConfiguration()
{
    QStringList lines = DefaultLines();
    const QString fileName = getConfigFileName();
    if (QFile::exists(fileName))
        lines = ReadConfigLines(fileName);
    TKvLogManager::getLogManager();
    TKvLogManager::Reset();
    TKvLogManager::getLogManager()->setProperties(lines);
}

void KvInitializeLogging()
{
    TKvLogLevel::ALL();
    RegisterJsonFileHandlerClasses();
    loadConfiguration();
    RegisterJsonTextFormatterClasses();
    RegisterCSVFileHandlerClasses();
    RegisterCSVTextFormatterClasses();
    static bool resetAtExit = false;
    if (!resetAtExit && QCoreApplication::instance()) {
        qAddPostRoutine(TKvLogManager::Reset);
        resetAtExit = true;
    }
}
