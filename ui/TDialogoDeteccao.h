#pragma once

#include "TDetectorBalanca.h"

#include <QDialog>
#include <QPointer>
#include <functional>
#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;
class TJanelaQuadros;
class TQuadrosRecentes;

// The detection of a scale from a settings frame, in a window of its own beside the settings
// page (the page has no room to grow): a progress bar and "Cancelar" while it runs, the result
// in words, and "Aplicar" to hand a found one to the frame, which fills the page's fields
// (nothing is saved until the operator saves). Not modal: the page stays usable. "Ver tramas"
// opens the frame view on the frames the detection sees, read with the format it leads with.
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
    void RegistraQuadro(const QByteArray &AQuadro, const QString &AFormato);
    void MostraQuadros();

    TDetectorBalanca FDetector;
    TResultadoDeteccao FResultado;
    QPushButton *FCancelar;
    QPushButton *FAplicar;
    QProgressBar *FProgresso;
    QLabel *FTexto;
    // The frames of this detection, one record per leading format: a new one when the format
    // that reads the frames changes, so each frame is shown as that format reads it.
    std::shared_ptr<TQuadrosRecentes> FQuadros;
    QString FFormatoQuadros;
    QPointer<TJanelaQuadros> FJanelaQuadros;
};

// The "Detectar" button of a settings frame: it runs the detection on what AAlvo gives at the
// moment of the click, and a detection the operator accepts reaches AAceita.
QPushButton *NovoBotaoDetectar(QWidget *AFrame, std::function<QString()> AAlvo,
    std::function<void(const TResultadoDeteccao &)> AAceita);
