#include "TPainelBalancas.h"

#include "Errors.h"
#include "TBilhetePdf.h"
#include "TJanelaQuadros.h"
#include "TLinhaBalanca.h"
#include "TRegistroPesagens.h"
#include "TServicoBalancas.h"

#include <QHash>
#include <QPrintDialog>
#include <QPrinter>
#include <QVBoxLayout>

namespace
{

QString NomeComandoOperador(TComandoBalanca AComando)
{
    switch (AComando) {
    case TComandoBalanca::Zero:
        return QStringLiteral("Cero");
    case TComandoBalanca::Tara:
        return QStringLiteral("Tara");
    case TComandoBalanca::LimpaTara:
        return QStringLiteral("Borrar tara");
    }
    return QString();
}

QString TextoResultadoComando(TResultadoComando AResultado)
{
    switch (AResultado) {
    case TResultadoComando::Confirmado:
        return QStringLiteral("confirmado por la balanza");
    case TResultadoComando::Enviado:
        return QStringLiteral("enviado");
    case TResultadoComando::Recusado:
        return QStringLiteral("rechazado por la balanza");
    case TResultadoComando::NaoPermitido:
        return QStringLiteral("no permitido");
    case TResultadoComando::SemComando:
        return QStringLiteral("el formato de la balanza no tiene esta orden");
    case TResultadoComando::SemEnlace:
        return QStringLiteral("no enviado, la balanza no se está leyendo");
    case TResultadoComando::Ocupada:
        return QStringLiteral("no enviado, otra orden a la balanza sigue en curso");
    case TResultadoComando::SemResposta:
        return QStringLiteral("la balanza no respondió");
    }
    return QString();
}

// A refusal's reason in words, from the code the record of weighings gives.
QString TextoRecusaOperador(const TResultadoRegistro &AResultado)
{
    static const QHash<QString, QString> motivos {
        { QStringLiteral("link-down"), QStringLiteral("la balanza no se está leyendo") },
        { QStringLiteral("no-stable-weight"), QStringLiteral("la balanza no tiene peso estable") },
        { QStringLiteral("out-of-range"),
            QStringLiteral("el peso está fuera del rango de la balanza") },
        { QStringLiteral("motion"), QStringLiteral("la balanza está en movimiento") },
        { QStringLiteral("no-zero-return"),
            QStringLiteral("la balanza no volvió a cero desde la pesada anterior") },
    };
    if (AResultado.Status == 503)
        return QStringLiteral("el registro de pesadas no está disponible");
    return motivos.value(AResultado.Codigo, AResultado.Erro);
}

QString TextoRegistro(const TResultadoRegistro &AResultado)
{
    if (AResultado.Status == 201)
        return QStringLiteral("Registrada %1 · %2")
            .arg(AResultado.Pesagem.Id, QString::fromLatin1(AResultado.Pesagem.Hash.left(8)));
    return QStringLiteral("No registrada: ") + TextoRecusaOperador(AResultado);
}

// The client the records name for a registration made at the window.
const QString ClienteJanela = QStringLiteral("window");

} // namespace

TPainelBalancas::TPainelBalancas(TServicoBalancas &AServico, QWidget *parent)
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
        connect(linha, &TLinhaBalanca::Comanda, this,
            [this, balanca](TComandoBalanca AComando) { Comanda(balanca, AComando); });
        connect(linha, &TLinhaBalanca::Registra, this,
            [this, balanca](const QString &AReferencia) { Registra(balanca, AReferencia); });
        connect(linha, &TLinhaBalanca::Imprime, this, [this, balanca] { Imprime(balanca); });
        linha->PermiteRegistro(false);
        coluna->addWidget(linha);
        FLinhas.append(linha);
        FVistos.append(TVisto());
        FJanelasQuadros.append(nullptr);
        FRegistradas.append(QString());
    }
    FEscolheImpressora = [this](QPrinter &AImpressora) {
        QPrintDialog dialogo(&AImpressora, this);
        return dialogo.exec() == QDialog::Accepted;
    };
    FSegundos.setInterval(1000);
    connect(&FSegundos, &QTimer::timeout, this, &TPainelBalancas::Atualiza);
    // A load may give a scale a source or take it away, which is no change of its state.
    connect(
        &AServico, &TServicoBalancas::ConfiguracoesCarregadas, this, &TPainelBalancas::Atualiza);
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
    if (mostrada) {
        const TValoresConfigSerial &valores = FServico.Valores();
        const TValoresBalanca &ajustes = valores.Balanca(ABalanca);
        linha->Mostra(instantaneo, visto.Desde.secsTo(agora),
            { ajustes.Unidade, valores.Geral.UtilizaTolerancia, ajustes.Formato });
    }
    return mudou;
}

void TPainelBalancas::MostraQuadros(int ABalanca)
{
    QPointer<TJanelaQuadros> &janela = FJanelasQuadros[ABalanca - 1];
    if (!janela)
        // The service builds a new record at every start; the window follows it.
        janela = new TJanelaQuadros(
            ABalanca, [this, ABalanca] { return FServico.QuadrosRecentes(ABalanca); }, this,
            [this, ABalanca] { return FServico.Valores().Balanca(ABalanca).Formato; });
    janela->show();
    janela->raise();
    janela->activateWindow();
}

void TPainelBalancas::SetRegistro(TRegistroPesagens *ARegistro)
{
    FRegistro = ARegistro;
    for (TLinhaBalanca *linha : std::as_const(FLinhas))
        linha->PermiteRegistro(ARegistro != nullptr);
}

// The desk's commands go the service's one way for every face, without its remote setting.
void TPainelBalancas::Comanda(int ABalanca, TComandoBalanca AComando)
{
    const QPointer<TPainelBalancas> painel(this);
    const auto conclui = [painel, ABalanca, AComando](const TConclusaoComando &AConclusao) {
        if (painel)
            painel->Relata(ABalanca,
                NomeComandoOperador(AComando) + QStringLiteral(": ")
                    + TextoResultadoComando(AConclusao.Resultado));
    };
    if (const std::optional<TConclusaoComando> conclusao
        = FServico.ComandaBalanca(ABalanca, AComando, conclui, true))
        conclui(*conclusao);
}

void TPainelBalancas::Registra(int ABalanca, const QString &AReferencia)
{
    if (!FRegistro)
        return;
    const QPointer<TPainelBalancas> painel(this);
    const auto conclui = [painel, ABalanca](const TResultadoRegistro &AResultado) {
        if (!painel)
            return;
        if (AResultado.Status == 201) {
            painel->FRegistradas[ABalanca - 1] = AResultado.Pesagem.Id;
            painel->FLinhas[ABalanca - 1]->PermiteImpressao(true);
        }
        painel->Relata(ABalanca, TextoRegistro(AResultado));
    };
    if (const std::optional<TResultadoRegistro> recusa
        = FRegistro->Registra(ABalanca, AReferencia, ClienteJanela, conclui))
        conclui(*recusa);
}

// The ticket of the scale's last registration made here, on the printer the operator chooses,
// laid out for an 80 mm roll when the chosen paper is that narrow, otherwise for A5.
void TPainelBalancas::Imprime(int ABalanca)
{
    const QString id = FRegistradas[ABalanca - 1];
    std::optional<TDadosBilhete> dados;
    try {
        if (FRegistro && FRegistro->Banco())
            dados = FRegistro->DadosBilhete(id);
    } catch (const std::exception &e) {
        Relata(
            ABalanca, QStringLiteral("No se pudo leer la pesada %1: %2").arg(id, ErrorMessage(e)));
        return;
    }
    if (!dados) {
        Relata(ABalanca, QStringLiteral("No se pudo leer la pesada %1").arg(id));
        return;
    }
    QPrinter impressora;
    if (!FEscolheImpressora(impressora))
        return;
    const bool rolo = impressora.pageLayout().fullRect(QPageLayout::Millimeter).width() <= 90;
    impressora.setResolution(72);
    DesenhaBilhete(
        impressora, ConteudoBilhete(*dados), rolo ? TPapelBilhete::Rolo80 : TPapelBilhete::A5);
    Relata(ABalanca, QStringLiteral("Ticket de %1 enviado a la impresora").arg(id));
}

void TPainelBalancas::Relata(int ABalanca, const QString &ATexto)
{
    FLinhas[ABalanca - 1]->MostraResultado(ATexto);
    emit Linha(QStringLiteral("Balanza %1: %2").arg(ABalanca).arg(ATexto));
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
