#pragma once

#include "TFormatoBalanca.h"
#include "TInstantaneoBalanca.h"

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>

class QPrinter;
class TJanelaQuadros;
class TLinhaBalanca;
class TRegistroPesagens;
class TServicoBalancas;

// The scales' panels above the status log: one per configured scale (within the number of
// scales, with a source), following the service's changes. The time in the state counts from the
// moment the service gives, or, where it gives none (a scale no start has reached), from the moment
// this panel saw the state. The panels are shown anew every second while they are visible. A
// panel's button opens the scale's frame view; its zero and tare buttons go through the
// service's command path, its registration through the record of weighings, as the web face
// does; the outcome shows in the panel and as a status line.
class TPainelBalancas : public QWidget
{
    Q_OBJECT
public:
    explicit TPainelBalancas(TServicoBalancas &AServico, QWidget *parent = nullptr);

    // Where the panels register weighings; none (the default) leaves them without the
    // registration. ARegistro must outlive the panels.
    void SetRegistro(TRegistroPesagens *ARegistro);
    // Lets the operator choose the printer of a ticket and its settings; false: nothing is
    // printed. By default Qt's print dialog.
    using TEscolheImpressora = std::function<bool(QPrinter &)>;
    void SetEscolheImpressora(TEscolheImpressora AEscolhe)
    {
        FEscolheImpressora = std::move(AEscolhe);
    }

    // Reads every scale's state again (after a change of the number of scales, a load).
    void Atualiza();
    // The configured scales that are not being read (a moving load is), each as
    // "Balanza 2: Sin datos".
    QStringList BalancasSemLeitura() const;

signals:
    // A scale was shown or hidden, or its state changed.
    void EstadosMudaram();
    // A status line: the outcome of a command or a registration from a panel.
    void Linha(const QString &ALinha);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    struct TVisto {
        bool Mostrada = false;
        TEstadoBalanca Estado = TEstadoBalanca::Nenhum;
        QDateTime Desde;
    };

    bool AtualizaBalanca(int ABalanca);
    void MostraQuadros(int ABalanca);
    void Comanda(int ABalanca, TComandoBalanca AComando);
    void Registra(int ABalanca, const QString &AReferencia);
    void Relata(int ABalanca, const QString &ATexto);
    void Imprime(int ABalanca);

    TServicoBalancas &FServico;
    TRegistroPesagens *FRegistro = nullptr;
    // One of each per scale of the service; a scale's frame view is made at its first opening
    // and kept for the next.
    QList<TLinhaBalanca *> FLinhas;
    QList<TVisto> FVistos;
    QList<QPointer<TJanelaQuadros>> FJanelasQuadros;
    // The ID of each scale's last registration made here, whose ticket the panel prints.
    QStringList FRegistradas;
    TEscolheImpressora FEscolheImpressora;
    QTimer FSegundos;
};
