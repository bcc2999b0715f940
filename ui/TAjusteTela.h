#pragma once

#include <QSize>

// The client size of a window whose content has the design size ADesenho, on a screen area of
// ADisponivel (the screen's available area less the window's frame): the design size where it
// fits; otherwise as much as fits, with room for the scroll bar (ABarra wide) that then shows
// where the area has it.
QSize TamanhoQueCabe(QSize ADesenho, QSize ADisponivel, int ABarra);
