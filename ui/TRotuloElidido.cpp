#include "TRotuloElidido.h"

TRotuloElidido::TRotuloElidido(QWidget *parent)
    : QLabel(parent)
{
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void TRotuloElidido::PoeTexto(const QString &ATexto)
{
    if (ATexto == FTexto)
        return;
    FTexto = ATexto;
    setToolTip(ATexto);
    Corta();
}

// The label may shrink to a few characters: the layout gives the room to the weight first.
QSize TRotuloElidido::minimumSizeHint() const
{
    return { fontMetrics().horizontalAdvance(QStringLiteral("W…W")),
        QLabel::minimumSizeHint().height() };
}

void TRotuloElidido::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    Corta();
}

void TRotuloElidido::Corta()
{
    setText(fontMetrics().elidedText(FTexto, Qt::ElideMiddle, contentsRect().width()));
}
