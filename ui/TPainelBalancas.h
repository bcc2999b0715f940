#pragma once

#include "TInstantaneoBalanca.h"

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <QWidget>

class TJanelaQuadros;
class TLinhaBalanca;
class TServicoBalancas;

// The lines above the status log: one per configured scale (within the number of scales, with
// a source), following the service's changes. The time in the state counts from the moment the
// service gives, or, where it gives none (a scale no start has reached), from the moment this
// panel saw the state. The lines are shown anew every second while the panel is visible. A
// line's button opens the scale's frame view.
class TPainelBalancas : public QWidget
{
    Q_OBJECT
public:
    explicit TPainelBalancas(const TServicoBalancas &AServico, QWidget *parent = nullptr);

    // Reads every scale's state again (after a change of the number of scales, a load).
    void Atualiza();
    // The configured scales that are not being read (a moving load is), each as
    // "Balanza 2: Sin datos".
    QStringList BalancasSemLeitura() const;

signals:
    // A scale was shown or hidden, or its state changed.
    void EstadosMudaram();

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

    const TServicoBalancas &FServico;
    // One of each per scale of the service; a scale's frame view is made at its first opening
    // and kept for the next.
    QList<TLinhaBalanca *> FLinhas;
    QList<TVisto> FVistos;
    QList<QPointer<TJanelaQuadros>> FJanelasQuadros;
    QTimer FSegundos;
};
