#pragma once

#include "TDetectorBalanca.h"

#include <QWidget>
#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

// The detection of a scale on a settings frame: "Detectar" runs it on what the frame shows,
// with a progress bar and "Cancelar"; the result is shown in words, and "Aplicar" hands a
// found one to the frame, which fills its fields (nothing is saved until the operator saves).
class TPainelDeteccao : public QWidget
{
    Q_OBJECT
public:
    // AAlvo gives the device or HOST:PORT the frame shows at the moment of the click.
    TPainelDeteccao(std::function<QString()> AAlvo, QWidget *parent = nullptr);

signals:
    void Aceita(const TResultadoDeteccao &AResultado);

private:
    void Detecta();
    void Terminou(const TResultadoDeteccao &AResultado);

    std::function<QString()> FAlvo;
    TDetectorBalanca FDetector;
    TResultadoDeteccao FResultado;
    QPushButton *FDetectar;
    QPushButton *FCancelar;
    QPushButton *FAplicar;
    QProgressBar *FProgresso;
    QLabel *FTexto;
};
