#include "TPainelBalancas.h"

#include "TJanelaQuadros.h"
#include "TLinhaBalanca.h"
#include "TServicoBalancas.h"

#include <QVBoxLayout>

TPainelBalancas::TPainelBalancas(const TServicoBalancas &AServico, QWidget *parent)
    : QWidget(parent)
    , FServico(AServico)
{
    setObjectName(QStringLiteral("painelBalancas"));
    auto *coluna = new QVBoxLayout(this);
    coluna->setContentsMargins(0, 0, 0, 0);
    coluna->setSpacing(2);
    for (int balanca = 1; balanca <= MaximoBalancas; ++balanca) {
        auto *linha = new TLinhaBalanca(balanca, this);
        linha->hide();
        connect(
            linha, &TLinhaBalanca::VerTramas, this, [this, balanca] { MostraQuadros(balanca); });
        coluna->addWidget(linha);
        FLinhas.append(linha);
        FVistos.append(TVisto());
        FJanelasQuadros.append(nullptr);
    }
    FSegundos.setInterval(1000);
    connect(&FSegundos, &QTimer::timeout, this, &TPainelBalancas::Atualiza);
    connect(&AServico, &TServicoBalancas::BalancaMudou, this, [this](int ABalanca) {
        if (AtualizaBalanca(ABalanca))
            emit EstadosMudaram();
    });
    Atualiza();
}

void TPainelBalancas::Atualiza()
{
    bool mudou = false;
    for (int balanca = 1; balanca <= FServico.QuantidadeBalancas(); ++balanca)
        mudou = AtualizaBalanca(balanca) || mudou;
    if (mudou)
        emit EstadosMudaram();
}

// Shows one scale as the service has it now; true when it was shown or hidden or its state
// changed.
bool TPainelBalancas::AtualizaBalanca(int ABalanca)
{
    TInstantaneoBalanca instantaneo = FServico.Instantaneo(ABalanca);
    // A scale with a source that no start has reached yet is stopped.
    if (instantaneo.TemOrigem() && instantaneo.Estado == TEstadoBalanca::Nenhum)
        instantaneo.Estado = TEstadoBalanca::Parado;
    TVisto &visto = FVistos[ABalanca - 1];
    const bool mostrada = ABalanca <= FServico.NBalanca() && instantaneo.TemOrigem();
    const bool mudou = mostrada != visto.Mostrada || instantaneo.Estado != visto.Estado;
    const QDateTime agora = QDateTime::currentDateTimeUtc();
    if (instantaneo.EstadoDesde.isValid())
        visto.Desde = instantaneo.EstadoDesde;
    else if (instantaneo.Estado != visto.Estado || !visto.Desde.isValid())
        visto.Desde = agora;
    visto.Mostrada = mostrada;
    visto.Estado = instantaneo.Estado;
    TLinhaBalanca *linha = FLinhas[ABalanca - 1];
    linha->setVisible(mostrada);
    if (mostrada)
        linha->Mostra(instantaneo, visto.Desde.secsTo(agora));
    return mudou;
}

void TPainelBalancas::MostraQuadros(int ABalanca)
{
    QPointer<TJanelaQuadros> &janela = FJanelasQuadros[ABalanca - 1];
    if (!janela)
        // The service builds a new record at every start; the window follows it.
        janela = new TJanelaQuadros(
            ABalanca, [this, ABalanca] { return FServico.QuadrosRecentes(ABalanca); }, this);
    janela->show();
    janela->raise();
    janela->activateWindow();
}

QStringList TPainelBalancas::BalancasSemLeitura() const
{
    QStringList balancas;
    for (int balanca = 1; balanca <= FServico.QuantidadeBalancas(); ++balanca) {
        const TVisto &visto = FVistos[balanca - 1];
        // A load that moves is read all the same.
        if (visto.Mostrada && visto.Estado != TEstadoBalanca::Lendo
            && visto.Estado != TEstadoBalanca::EmMovimento)
            balancas << QStringLiteral("Balanza %1: %2")
                            .arg(balanca)
                            .arg(NomeEstadoOperador(visto.Estado));
    }
    return balancas;
}

// Nobody sees the times while the panel is hidden (the other page, the tray): no timer runs.
void TPainelBalancas::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    Atualiza();
    FSegundos.start();
}

void TPainelBalancas::hideEvent(QHideEvent *event)
{
    FSegundos.stop();
    QWidget::hideEvent(event);
}
