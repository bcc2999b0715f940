#include "TMemoStatus.h"

#include <QScrollBar>

TMemoStatus::TMemoStatus(QWidget *parent)
    : QPlainTextEdit(parent)
{
    setMaximumBlockCount(LinhasMaximas);
    setUndoRedoEnabled(false);
}

void TMemoStatus::AdicionaLinha(const QString &ALinha)
{
    const bool seguir = isVisible() ? MostraFim() : FSegueFim;
    appendPlainText(ALinha);
    if (seguir)
        VaiAoFim();
}

void TMemoStatus::hideEvent(QHideEvent *event)
{
    FSegueFim = MostraFim();
    FPosicao = verticalScrollBar()->value();
    QPlainTextEdit::hideEvent(event);
}

// On its first show after lines were added out of sight the plain text edit scrolls to its
// text cursor, wherever the operator last clicked; the log goes back to its end, or to where
// the operator had scrolled it.
void TMemoStatus::showEvent(QShowEvent *event)
{
    QPlainTextEdit::showEvent(event);
    if (FSegueFim)
        VaiAoFim();
    else
        verticalScrollBar()->setValue(FPosicao);
}

bool TMemoStatus::MostraFim() const
{
    const QScrollBar *barra = verticalScrollBar();
    return barra->value() >= barra->maximum();
}

// The end is the newest line at its beginning: a long newest line must not take the view
// sideways, where every shorter line looks blank.
void TMemoStatus::VaiAoFim()
{
    QScrollBar *barra = verticalScrollBar();
    barra->setValue(barra->maximum());
    horizontalScrollBar()->setValue(horizontalScrollBar()->minimum());
}
