#include "PdfText.h"

#include <QProcess>

QString PdfText(const QString &APath)
{
    QProcess pdftotext;
    pdftotext.start(QStringLiteral("pdftotext"), { APath, QStringLiteral("-") });
    if (!pdftotext.waitForFinished(15000))
        return {};
    return QString::fromUtf8(pdftotext.readAllStandardOutput());
}
