// The main form on the screen: its pages sit in a scroll area, and the window takes its design
// size where the screen's available area has room for it, or as much as fits (a small screen,
// a large scale factor), so that every control can still be reached by scrolling. It also
// holds the lines of the scales above the status log.
#include "TFormServidor.h"
#include "ui_TFormServidor.h"

#include "TAjusteTela.h"
#include "TPainelBalancas.h"

#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QVBoxLayout>

void TFormServidor::MontaRolagem()
{
    FTamanhoDesenho = ui->pcGeral->size();
    FRolagem = new QScrollArea(this);
    FRolagem->setObjectName(QStringLiteral("rolagemJanela"));
    FRolagem->setFrameShape(QFrame::NoFrame);
    FRolagem->setWidget(ui->pcGeral);
    auto *janela = new QVBoxLayout(this);
    janela->setContentsMargins(0, 0, 0, 0);
    janela->addWidget(FRolagem);
}

// The status log's place holds the scales' panels, in a scroll area that takes what room they
// need up to half of it, and, below them, the log.
void TFormServidor::MontaPainelBalancas()
{
    FPainelBalancas = new TPainelBalancas(FServico, ui->tabServidor);
    auto *area = new QWidget(ui->tabServidor);
    area->setGeometry(ui->Status->geometry());
    auto *paineis = new QScrollArea(area);
    paineis->setObjectName(QStringLiteral("rolagemPaineis"));
    paineis->setFrameShape(QFrame::NoFrame);
    paineis->setWidgetResizable(true);
    paineis->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    paineis->setWidget(FPainelBalancas);

    auto *coluna = new QVBoxLayout(area);
    coluna->setContentsMargins(0, 0, 0, 0);
    coluna->setSpacing(4);
    coluna->addWidget(paineis);
    coluna->addWidget(ui->Status, 1);
    connect(FPainelBalancas, &TPainelBalancas::EstadosMudaram, this,
        &TFormServidor::AtualizaDicaBandeja);
    connect(FPainelBalancas, &TPainelBalancas::Linha, this, &TFormServidor::AdicionaLinha);
    // The panels take the height they need, up to three quarters of the place; the log keeps
    // the rest. It changes as scales are shown or hidden.
    const int alturaMaxima = ui->Status->height() * 3 / 4;
    const auto ajustaAltura = [paineis, this, alturaMaxima] {
        paineis->setFixedHeight(qMin(FPainelBalancas->sizeHint().height(), alturaMaxima));
    };
    connect(FPainelBalancas, &TPainelBalancas::EstadosMudaram, paineis, ajustaAltura);
    ajustaAltura();
    AtualizaDicaBandeja();
}

void TFormServidor::SetRegistro(TRegistroPesagens *ARegistro)
{
    FPainelBalancas->SetRegistro(ARegistro);
}

// The tray icon's tooltip names every configured scale that is not reading; while the service
// runs with such a scale the icon takes its warning form (image 2), and its plain one again
// once every scale reads.
void TFormServidor::AtualizaDicaBandeja()
{
    const QStringList semLeitura = FPainelBalancas->BalancasSemLeitura();
    FTrayIcon->setToolTip((QStringList { windowTitle() } + semLeitura).join(QLatin1Char('\n')));
    if (Iniciado())
        SetImagemBandeja(semLeitura.isEmpty() ? 0 : 2);
}

void TFormServidor::showEvent(QShowEvent *event)
{
    AjustaATela();
    QWidget::showEvent(event);
}

void TFormServidor::AjustaATela()
{
    const std::optional<TAreaJanela> a = AreaDaJanela(*this);
    if (!a)
        return;
    const QSize tamanho = TamanhoQueCabe(
        FTamanhoDesenho, a->Area.size(), style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    setFixedSize(tamanho);
    if (tamanho == FTamanhoDesenho)
        return;
    // A window that no longer fits where it stands is moved into the area.
    const QRect cliente = geometry();
    const QPoint canto = DentroDaArea(cliente, tamanho, a->Area);
    if (canto != cliente.topLeft())
        move(canto - QPoint(a->Moldura.left(), a->Moldura.top()));
}
