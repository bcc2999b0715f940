/*
 * Builds the frames window and keeps it current. The constructor lays out a summary line, a pause
 * box and a text browser, and ties a timer to Atualiza. Atualiza asks the source for a record and
 * redraws only when the record or its frame count has changed since the last drawing. Mostra then
 * writes the summary through Resumo and the frames as an HTML table. showEvent fits the window to
 * the screen, draws once and starts the timer; hideEvent stops it.
 */
#include "TJanelaQuadros.h"

#include "TAjusteTela.h"
#include "TQuadrosRecentes.h"
#include "TTextoQuadros.h"

#include <QCheckBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QStyle>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace
{

// One table row per frame: the receive time to the millisecond, the bytes as HTML from
// TTextoQuadros, and the decoding escaped for HTML. The decoding is green when the frame gave
// weight pieces (TrechosPeso) and brown when it gave none.
QString Linha(const TQuadroRecente &AQuadro, bool ADigitos)
{
    const bool semPeso = AQuadro.TrechosPeso.isEmpty();
    return QStringLiteral("<tr><td>%1</td><td style=\"font-family:monospace\">%2</td>"
                          "<td style=\"color:%3\">%4</td></tr>")
        .arg(QDateTime::fromMSecsSinceEpoch(AQuadro.RecebidoEm)
                 .toString(QStringLiteral("HH:mm:ss.zzz")),
            TTextoQuadros::BytesHtml(AQuadro), QLatin1String(semPeso ? "#8a6d3b" : "#1b5e20"),
            TTextoQuadros::Decodificacao(AQuadro, ADigitos).toHtmlEscaped());
}

} // namespace

TJanelaQuadros::TJanelaQuadros(
    int ABalanca, TFonteQuadros AFonte, QWidget *parent, TFonteFormato AFormato)
    : QWidget(parent, Qt::Window)
    , FBalanca(ABalanca)
    , FFonte(std::move(AFonte))
    , FFormato(std::move(AFormato))
    , FResumo(new QLabel(this))
    , FPausa(new QCheckBox(QStringLiteral("Pausar"), this))
    , FTexto(new QTextBrowser(this))
{
    // The object name carries the scale number, so each scale's window has its own name; 0 gives
    // the detection's window.
    setObjectName(QStringLiteral("janelaQuadros%1").arg(ABalanca));
    setWindowTitle(ABalanca > 0 ? QStringLiteral("Tramas de la balanza %1").arg(ABalanca)
                                : QStringLiteral("Tramas de la detección"));
    FResumo->setObjectName(QStringLiteral("lblResumoQuadros"));
    FPausa->setObjectName(QStringLiteral("chkPausarQuadros"));
    FTexto->setObjectName(QStringLiteral("txtQuadros"));
    // Links in the HTML do not make the browser leave the table.
    FTexto->setOpenLinks(false);
    // The summary wraps rather than widen the window past a small screen.
    FResumo->setWordWrap(true);
    resize(760, 460);

    auto *cima = new QHBoxLayout;
    cima->addWidget(FResumo, 1);
    cima->addWidget(FPausa);
    auto *coluna = new QVBoxLayout(this);
    coluna->addLayout(cima);
    coluna->addWidget(FTexto, 1);

    // Escape closes it, as it closes every secondary window.
    auto *fecha = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    fecha->setContext(Qt::WindowShortcut);
    connect(fecha, &QShortcut::activated, this, &QWidget::close);

    FTemporizador.setInterval(IntervaloAtualizacao);
    connect(&FTemporizador, &QTimer::timeout, this, &TJanelaQuadros::Atualiza);
    // Unticking the pause redraws at once instead of waiting for the next tick. Ticking it needs
    // no handler, because Atualiza returns early while it is checked.
    connect(FPausa, &QCheckBox::toggled, this, [this](bool APausado) {
        if (!APausado)
            Atualiza();
    });
}

void TJanelaQuadros::Atualiza()
{
    if (FPausa->isChecked())
        return;
    const std::shared_ptr<const TQuadrosRecentes> registro = FFonte();
    const quint64 total = registro ? registro->Total() : 0;
    // The first call always draws, even when the source gives null and the total is 0. Later calls
    // draw when the source hands another record, for example after a service restart, or when the
    // same record has counted more frames.
    if (FMostrouAlgo && registro == FMostrado && total == FTotalMostrado)
        return;
    FMostrado = registro;
    FTotalMostrado = total;
    FMostrouAlgo = true;
    Mostra(registro.get());
}

void TJanelaQuadros::Mostra(const TQuadrosRecentes *ARegistro)
{
    FResumo->setText(Resumo(ARegistro));
    if (!ARegistro || ARegistro->Total() == 0) {
        FTexto->setHtml(QStringLiteral("<p>Todavía no llegó ninguna trama.</p>"));
        return;
    }
    // A record without a format shows its frames as digit runs.
    const bool digitos = !ARegistro->Formato();
    const QList<TQuadroRecente> quadros = ARegistro->Quadros();
    QString html = QStringLiteral("<table cellspacing=\"0\" cellpadding=\"3\">"
                                  "<tr><th align=\"left\">Hora</th><th align=\"left\">Trama</th>"
                                  "<th align=\"left\">Lectura</th></tr>");
    // The list is walked from its end, so its last frame heads the table.
    for (auto quadro = quadros.crbegin(); quadro != quadros.crend(); ++quadro)
        html += Linha(*quadro, digitos);
    html += QStringLiteral("</table>");
    // An operator reading older frames further down keeps his place.
    const int posicao = FTexto->verticalScrollBar()->value();
    FTexto->setHtml(html);
    FTexto->verticalScrollBar()->setValue(posicao);
}

QString TJanelaQuadros::Resumo(const TQuadrosRecentes *ARegistro) const
{
    // The record's format names itself. FFormato is asked only when there is no record at all, so
    // a record without a format falls through to "dígitos". When the total passes Capacidade, the
    // "últimas" count stays at Capacidade while the received total keeps growing.
    QString formato = ARegistro && ARegistro->Formato() ? ARegistro->Formato()->Nome() : QString();
    if (!ARegistro && FFormato)
        formato = FFormato();
    if (formato.isEmpty())
        formato = QStringLiteral("dígitos");
    const quint64 total = ARegistro ? ARegistro->Total() : 0;
    const QString origem
        = FBalanca > 0 ? QStringLiteral("Balanza %1").arg(FBalanca) : QStringLiteral("Detección");
    return QStringLiteral("%1 · formato %2 · las últimas %3 de %4 tramas recibidas")
        .arg(origem, formato)
        .arg(qMin<quint64>(total, TQuadrosRecentes::Capacidade))
        .arg(total);
}

// Nobody sees the frames while the window is hidden: no timer runs then.
void TJanelaQuadros::showEvent(QShowEvent *event)
{
    // The window is fitted before it appears. Atualiza draws before the first tick so the window
    // does not open empty for an interval.
    CabeNaTela();
    QWidget::showEvent(event);
    Atualiza();
    FTemporizador.start();
}

void TJanelaQuadros::CabeNaTela()
{
    const std::optional<TAreaJanela> a = AreaDaJanela(*this);
    if (!a)
        return;
    // geometry() is the client area. move() places the window together with its frame, so the
    // client corner from DentroDaArea is shifted by Moldura's left and top. The size is cut to the
    // area first, so DentroDaArea works with the size the window will have.
    const QRect cliente = geometry();
    const QSize tamanho = size().boundedTo(a->Area.size());
    resize(tamanho);
    move(DentroDaArea(cliente, tamanho, a->Area) - QPoint(a->Moldura.left(), a->Moldura.top()));
}

void TJanelaQuadros::hideEvent(QHideEvent *event)
{
    // Stopping here means the source is never polled while nobody can see the window.
    FTemporizador.stop();
    QWidget::hideEvent(event);
}
