#pragma once

#include <QString>

// The text of the PDF file APath as poppler's pdftotext reads it; empty when it cannot be read.
QString PdfText(const QString &APath);
