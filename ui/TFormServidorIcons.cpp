/*
 * Draws the main form's icons in code, with no image files. Each public function paints into a
 * transparent square pixmap through Desenha, which maps a 32-unit coordinate system onto the
 * requested size. This lets the same coordinates serve both 32-pixel button icons and 16-pixel
 * menu and tray icons. DesenhaPrograma is shared by the plain, grey and warning program icons. The
 * grey one recolours that drawing pixel by pixel, and the warning one paints a triangle over it.
 */
#include "TFormServidorIcons.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <functional>

namespace
{

// Draws on a transparent square of ASize pixels laid out in a 32-unit coordinate system.
QPixmap Desenha(int ASize, const std::function<void(QPainter &)> &ADesenho)
{
    QPixmap pixmap(ASize, ASize);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // At ASize 16 the factor is 0.5, so the 30-unit rounded square of DesenhaPrograma comes out 15
    // pixels wide.
    painter.scale(ASize / 32.0, ASize / 32.0);
    ADesenho(painter);
    return pixmap;
}

// The triangle points right, with its tip halfway down the right edge: Triangulo(12, 9, 12, 14)
// gives (12,9), (24,16) and (12,23).
QPolygonF Triangulo(double AEsquerda, double ATopo, double ALargura, double AAltura)
{
    return QPolygonF({ QPointF(AEsquerda, ATopo),
        QPointF(AEsquerda + ALargura, ATopo + AAltura / 2), QPointF(AEsquerda, ATopo + AAltura) });
}

void DesenhaPrograma(QPainter &p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x1f, 0x6f, 0x43));
    p.drawRoundedRect(QRectF(1, 1, 30, 30), 5, 5);
    p.setBrush(QColor(0xe8, 0xf5, 0xe9));
    p.drawRect(QRectF(14, 12, 4, 10));
    p.drawRoundedRect(QRectF(5, 21, 22, 6), 1.5, 1.5);
    p.setBrush(QColor(0x26, 0x32, 0x38));
    p.drawRoundedRect(QRectF(6, 5, 20, 8), 2, 2);
    p.setBrush(QColor(0, 244, 0));
    // Four lit digits spaced 4 units apart: the last starts at 8.5 + 3 * 4 = 20.5 and ends at 23,
    // inside the display's 6 to 26 span.
    for (int digito = 0; digito < 4; ++digito)
        p.drawRect(QRectF(8.5 + digito * 4.0, 7.5, 2.5, 3));
}

} // namespace

namespace TFormServidorIcons
{

QIcon BotaoIniciar()
{
    return QIcon(Desenha(32, [](QPainter &p) {
        QRadialGradient brilho(QPointF(12, 11), 18);
        brilho.setColorAt(0, QColor(0x9c, 0xf0, 0x8c));
        brilho.setColorAt(1, QColor(0x1b, 0x8a, 0x2a));
        p.setPen(QPen(QColor(0x10, 0x55, 0x1a), 1.5));
        p.setBrush(brilho);
        p.drawEllipse(QRectF(2, 2, 28, 28));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x40, 0x40, 0x40));
        p.drawPolygon(Triangulo(12, 9, 12, 14));
    }));
}

QIcon BotaoParar()
{
    return QIcon(Desenha(32, [](QPainter &p) {
        p.setPen(QPen(QColor(0x8b, 0, 0), 1.5));
        p.setBrush(QColor(0xe0, 0x1b, 0x1b));
        p.drawEllipse(QRectF(2, 2, 28, 28));
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(7, 13.5, 18, 5));
    }));
}

QIcon Programa()
{
    return QIcon(Desenha(16, DesenhaPrograma));
}

QIcon ProgramaCinza()
{
    // The ARGB32 format lets pixel and setPixel carry each pixel's alpha through the recolouring.
    QImage imagem = Desenha(16, DesenhaPrograma).toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < imagem.height(); ++y) {
        for (int x = 0; x < imagem.width(); ++x) {
            const QRgb cor = imagem.pixel(x, y);
            // Averaging the grey with white lightens the icon: black 0 becomes 127 and white stays
            // 255. Alpha is kept, so the transparent corners stay transparent.
            const int cinza = (qGray(cor) + 255) / 2;
            imagem.setPixel(x, y, qRgba(cinza, cinza, cinza, qAlpha(cor)));
        }
    }
    return QIcon(QPixmap::fromImage(imagem));
}

QIcon ProgramaAviso()
{
    return QIcon(Desenha(16, [](QPainter &p) {
        DesenhaPrograma(p);
        QPainterPath triangulo;
        triangulo.moveTo(23, 11);
        // The warning triangle reaches the 32-unit edge, covering the lower right of the program
        // drawing.
        triangulo.lineTo(32, 31);
        triangulo.lineTo(14, 31);
        triangulo.closeSubpath();
        p.setPen(QPen(QColor(0x50, 0x38, 0x00), 1.5));
        p.setBrush(QColor(0xf2, 0xb0, 0x1e));
        p.drawPath(triangulo);
        p.setPen(QPen(Qt::black, 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(23, 18), QPointF(23, 24));
        p.drawPoint(QPointF(23, 28));
    }));
}

QIcon Vassoura()
{
    return QIcon(Desenha(16, [](QPainter &p) {
        p.setPen(QPen(QColor(0x8d, 0x5a, 0x2b), 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(24, 3), QPointF(15, 17));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xe0, 0xb0, 0x3a));
        QPainterPath cerdas;
        cerdas.moveTo(11, 14);
        cerdas.lineTo(20, 20);
        cerdas.lineTo(14, 30);
        cerdas.lineTo(3, 23);
        cerdas.closeSubpath();
        p.drawPath(cerdas);
    }));
}

QIcon Desligar()
{
    return QIcon(Desenha(16, [](QPainter &p) {
        p.setPen(QPen(QColor(0xd0, 0x10, 0x10), 4, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        // Qt angles are in sixteenths of a degree: the arc starts at 120° and sweeps 240°
        // clockwise, leaving a gap at the top for the vertical line.
        p.drawArc(QRectF(5, 6, 22, 22), 120 * 16, -240 * 16);
        p.drawLine(QPointF(16, 3), QPointF(16, 15));
    }));
}

QIcon Play()
{
    return QIcon(Desenha(16, [](QPainter &p) {
        p.setPen(QPen(QColor(0xb3, 0x5c, 0), 1.5));
        p.setBrush(QColor(0xff, 0x8c, 0x00));
        p.drawPolygon(Triangulo(8, 4, 18, 24));
    }));
}

} // namespace TFormServidorIcons
