#include "TAjusteTela.h"

QSize TamanhoQueCabe(QSize ADesenho, QSize ADisponivel, int ABarra)
{
    const bool rolaVertical = ADisponivel.height() < ADesenho.height();
    const bool rolaHorizontal = ADisponivel.width() < ADesenho.width();
    const QSize comBarras(ADesenho.width() + (rolaVertical ? ABarra : 0),
        ADesenho.height() + (rolaHorizontal ? ABarra : 0));
    return comBarras.boundedTo(ADisponivel);
}
