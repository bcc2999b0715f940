#pragma once

#include "TSaidaServico.h"

#include <QMessageBox>
#include <QString>

class QWidget;

// Shows a modal message box with an OK button. Without a display (Qt's offscreen platform)
// nobody could answer it, so its text is written to standard output as a line of its own and
// the call returns as if OK had been pressed.
void ShowMessageBox(
    QWidget *parent, const QString &text, const QString &caption, QMessageBox::Icon icon);

// The box's icon for the kind of a message the service shows.
QMessageBox::Icon IconeCaixa(TIconeMensagem AIcone);
