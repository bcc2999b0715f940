#pragma once

#include "TConteudoBilhete.h"

#include <QByteArray>

class QPagedPaintDevice;

// The paper a PDF ticket is laid out for: an 80 mm roll (as long as the ticket) or A5.
enum class TPapelBilhete { Rolo80, A5 };

// The ticket as a PDF of one page, drawn with Qt's PDF writer: the title, the warning in red on
// a framed box (when a record fails its check), then each label with its value. Only where
// PodeDesenharPdf: text is drawn with the fonts of a QGuiApplication.
QByteArray BilhetePdf(const TConteudoBilhete &AConteudo, TPapelBilhete APapel);
// The same drawing on any paged device (a printer, say) whose resolution is 72 dpi, so that a
// device unit is a point: sets its page to the paper and draws the ticket on it.
void DesenhaBilhete(
    QPagedPaintDevice &ADispositivo, const TConteudoBilhete &AConteudo, TPapelBilhete APapel);
bool PodeDesenharPdf();
