#pragma once

#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QTextBrowser;
class TQuadrosRecentes;

// A window (not modal) with the newest frames of one scale, newest first: the receive time, the
// bytes with control characters escaped and the part that becomes the weight highlighted, and
// what the frame says. It shows the record its source gives at each look (a running scale's, so
// it follows the scale across a restart of the service; or any record fed elsewhere); while it
// is shown it looks for new frames a few times a second, so a scale sending hundreds of frames a
// second costs a few redraws, not one per frame.
class TJanelaQuadros : public QWidget
{
    Q_OBJECT
public:
    static constexpr int IntervaloAtualizacao = 250;
    // The record to show now; null: none yet.
    using TFonteQuadros = std::function<std::shared_ptr<const TQuadrosRecentes>()>;

    // ABalanca 0: the frames of a detection, not of a scale.
    // The format the scale is set to ("toledo", empty for digit runs), named while no record of
    // frames exists yet (before the first start).
    using TFonteFormato = std::function<QString()>;
    TJanelaQuadros(
        int ABalanca, TFonteQuadros AFonte, QWidget *parent = nullptr, TFonteFormato AFormato = {});

    // Shows the scale's frames now, when there are new ones and the view is not paused.
    void Atualiza();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    // Keeps the window, its title bar included, within the screen's available area.
    void CabeNaTela();
    void Mostra(const TQuadrosRecentes *ARegistro);
    QString Resumo(const TQuadrosRecentes *ARegistro) const;

    int FBalanca;
    TFonteQuadros FFonte;
    TFonteFormato FFormato;
    QLabel *FResumo;
    QCheckBox *FPausa;
    QTextBrowser *FTexto;
    QTimer FTemporizador;
    // What is shown: the record and how many frames it had recorded.
    std::shared_ptr<const TQuadrosRecentes> FMostrado;
    quint64 FTotalMostrado = 0;
    bool FMostrouAlgo = false;
};
