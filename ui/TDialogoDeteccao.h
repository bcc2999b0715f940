#pragma once

#include "TDetectorBalanca.h"

#include <QDialog>
#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

// The detection of a scale from a settings frame, in a window of its own beside the settings
// page (the page has no room to grow): a progress bar and "Cancelar" while it runs, the result
// in words, and "Aplicar" to hand a found one to the frame, which fills the page's fields
// (nothing is saved until the operator saves). Not modal: the page stays usable.
class TDialogoDeteccao : public QDialog
{
    Q_OBJECT
public:
    explicit TDialogoDeteccao(QWidget *parent = nullptr);

    // Shows the window and runs the detection on a device or HOST:PORT.
    void Detecta(const QString &AAlvo);

signals:
    void Aceita(const TResultadoDeteccao &AResultado);

private:
    void Terminou(const TResultadoDeteccao &AResultado);

    TDetectorBalanca FDetector;
    TResultadoDeteccao FResultado;
    QPushButton *FCancelar;
    QPushButton *FAplicar;
    QProgressBar *FProgresso;
    QLabel *FTexto;
};

// The "Detectar" button of a settings frame: it runs the detection on what AAlvo gives at the
// moment of the click, and a detection the operator accepts reaches AAceita.
QPushButton *NovoBotaoDetectar(QWidget *AFrame, std::function<QString()> AAlvo,
    std::function<void(const TResultadoDeteccao &)> AAceita);
