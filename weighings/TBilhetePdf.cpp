#include "TBilhetePdf.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

namespace
{

// Points per millimetre.
constexpr double PontosPorMm = 72.0 / 25.4;

struct TMedidas {
    double LarguraMm;
    double MargemMm;
    double Ponto;
};

TMedidas Medidas(TPapelBilhete APapel)
{
    return APapel == TPapelBilhete::Rolo80 ? TMedidas { 80, 4, 8 } : TMedidas { 148, 12, 11 };
}

// What is drawn, line by line: a label on the left and a value on the right, or a line of its
// own (the title and the warning, centred; a value that does not fit beside its label, right).
struct TLinhaDesenho {
    QString Esquerda;
    QString Direita;
    bool Destaque = false;
};

// AValor cut into pieces that fit ALargura, at spaces where it can.
QStringList Quebra(const QString &AValor, const QFontMetricsF &AMetricas, double ALargura)
{
    QStringList pedacos;
    QString resto = AValor;
    while (AMetricas.horizontalAdvance(resto) > ALargura) {
        qsizetype corte = resto.size() - 1;
        while (corte > 1 && AMetricas.horizontalAdvance(resto.left(corte)) > ALargura)
            --corte;
        const qsizetype espaco = resto.left(corte + 1).lastIndexOf(QLatin1Char(' '));
        if (espaco > 0)
            corte = espaco;
        pedacos << resto.left(corte).trimmed();
        resto = resto.mid(corte).trimmed();
    }
    pedacos << resto;
    return pedacos;
}

QList<TLinhaDesenho> Disposicao(
    const TConteudoBilhete &c, const QFontMetricsF &AMetricas, double ALargura)
{
    QList<TLinhaDesenho> linhas { { {}, c.Titulo, true } };
    if (!c.Aviso.isEmpty())
        for (const QString &pedaco : Quebra(c.Aviso, AMetricas, ALargura))
            linhas << TLinhaDesenho { {}, pedaco, true };
    const double folga = AMetricas.horizontalAdvance(QStringLiteral("  "));
    for (const TLinhaBilhete &l : c.Linhas) {
        if (AMetricas.horizontalAdvance(l.Rotulo) + folga + AMetricas.horizontalAdvance(l.Valor)
            <= ALargura) {
            linhas << TLinhaDesenho { l.Rotulo, l.Valor };
            continue;
        }
        linhas << TLinhaDesenho { l.Rotulo, {} };
        for (const QString &pedaco : Quebra(l.Valor, AMetricas, ALargura))
            linhas << TLinhaDesenho { {}, pedaco };
    }
    return linhas;
}

void Desenha(QPainter &APintor, const QList<TLinhaDesenho> &ALinhas, bool AAviso, double AMargem,
    double ALargura, double AAltura)
{
    QFont normal = APintor.font();
    QFont negrito = normal;
    negrito.setBold(true);
    double y = AMargem;
    for (qsizetype i = 0; i < ALinhas.size(); ++i) {
        const TLinhaDesenho &l = ALinhas[i];
        const QRectF linha(AMargem, y, ALargura, AAltura);
        if (l.Destaque) {
            const bool aviso = AAviso && i > 0;
            APintor.setFont(negrito);
            APintor.setPen(aviso ? Qt::red : Qt::black);
            if (aviso)
                APintor.drawRect(linha);
            APintor.drawText(linha, Qt::AlignCenter, l.Direita);
            APintor.setPen(Qt::black);
            APintor.setFont(normal);
        } else {
            APintor.drawText(linha, Qt::AlignLeft | Qt::AlignVCenter, l.Esquerda);
            APintor.drawText(linha, Qt::AlignRight | Qt::AlignVCenter, l.Direita);
        }
        y += AAltura;
    }
}

} // namespace

QByteArray BilhetePdf(const TConteudoBilhete &AConteudo, TPapelBilhete APapel)
{
    QByteArray pdf;
    QBuffer saida(&pdf);
    saida.open(QIODevice::WriteOnly);
    QPdfWriter escritor(&saida);
    escritor.setResolution(72);
    escritor.setTitle(AConteudo.Titulo);
    escritor.setCreator(QStringLiteral("VarnockSerialServer"));
    DesenhaBilhete(escritor, AConteudo, APapel);
    return pdf;
}

void DesenhaBilhete(
    QPagedPaintDevice &ADispositivo, const TConteudoBilhete &AConteudo, TPapelBilhete APapel)
{
    const TMedidas m = Medidas(APapel);
    QFont fonte(QStringLiteral("DejaVu Sans"));
    fonte.setPointSizeF(m.Ponto);
    const QFontMetricsF metricas(fonte, &ADispositivo);
    const double margem = m.MargemMm * PontosPorMm;
    const double largura = (m.LarguraMm - 2 * m.MargemMm) * PontosPorMm;
    const double altura = metricas.height() * 1.3;
    const QList<TLinhaDesenho> linhas = Disposicao(AConteudo, metricas, largura);
    const QSizeF papel = APapel == TPapelBilhete::Rolo80
        ? QSizeF(m.LarguraMm, (2 * margem + altura * double(linhas.size())) / PontosPorMm)
        : QPageSize(QPageSize::A5).size(QPageSize::Millimeter);
    ADispositivo.setPageLayout(
        QPageLayout(QPageSize(papel, QPageSize::Millimeter, {}, QPageSize::ExactMatch),
            QPageLayout::Portrait, QMarginsF()));
    QPainter pintor(&ADispositivo);
    pintor.setFont(fonte);
    Desenha(pintor, linhas, !AConteudo.Aviso.isEmpty(), margem, largura, altura);
}

bool PodeDesenharPdf()
{
    return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr;
}
