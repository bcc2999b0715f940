#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <optional>

class QWidget;

// The client size of a window whose content has the design size ADesenho, on a screen area of
// ADisponivel (the screen's available area less the window's frame): the design size where it
// fits; otherwise as much as fits, with room for the scroll bar (ABarra wide) that then shows
// where the area has it.
QSize TamanhoQueCabe(QSize ADesenho, QSize ADisponivel, int ABarra);

// Where a top-level window may stand: the screen's available area less the window's frame
// (Area, for its client area), and that frame. Before the window is first shown the platform
// may not know its frame yet; a title bar is then assumed. Nothing without a screen.
struct TAreaJanela {
    QRect Area;
    QMargins Moldura;
};
std::optional<TAreaJanela> AreaDaJanela(const QWidget &AJanela);

// Where the client area ACliente, resized to ATamanho, has its top-left corner when it is moved
// the least to lie within AArea.
QPoint DentroDaArea(const QRect &ACliente, QSize ATamanho, const QRect &AArea);
