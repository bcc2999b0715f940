#include "TAjusteTela.h"

#include <QScreen>
#include <QStyle>
#include <QWidget>

QSize TamanhoQueCabe(QSize ADesenho, QSize ADisponivel, int ABarra)
{
    const bool rolaVertical = ADisponivel.height() < ADesenho.height();
    const bool rolaHorizontal = ADisponivel.width() < ADesenho.width();
    const QSize comBarras(ADesenho.width() + (rolaVertical ? ABarra : 0),
        ADesenho.height() + (rolaHorizontal ? ABarra : 0));
    return comBarras.boundedTo(ADisponivel);
}

std::optional<TAreaJanela> AreaDaJanela(const QWidget &AJanela)
{
    const QScreen *tela = AJanela.screen();
    if (!tela)
        return std::nullopt;
    const QRect cliente = AJanela.geometry();
    const QRect moldura = AJanela.frameGeometry();
    QMargins margens(cliente.left() - moldura.left(), cliente.top() - moldura.top(),
        moldura.right() - cliente.right(), moldura.bottom() - cliente.bottom());
    if (margens.isNull())
        margens.setTop(AJanela.style()->pixelMetric(QStyle::PM_TitleBarHeight));
    return TAreaJanela { tela->availableGeometry().marginsRemoved(margens), margens };
}

QPoint DentroDaArea(const QRect &ACliente, QSize ATamanho, const QRect &AArea)
{
    return { qBound(AArea.left(), ACliente.left(), AArea.right() + 1 - ATamanho.width()),
        qBound(AArea.top(), ACliente.top(), AArea.bottom() + 1 - ATamanho.height()) };
}
