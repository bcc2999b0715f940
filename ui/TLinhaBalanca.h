#pragma once

#include "TFormatoBalanca.h"
#include "TInstantaneoBalanca.h"

#include <QFrame>

class QLabel;
class QLineEdit;
class QPushButton;
class TRotuloElidido;

// A scale's state in the operator's words, as the live page writes it ("Leyendo", "Sin datos").
QString NomeEstadoOperador(TEstadoBalanca AEstado);
// A time span in short words: "45 s", "12 min", "3 h 05 min", "2 d 4 h".
QString TempoDecorrido(qint64 ASegundos);

// What the settings in force say of a scale beside its snapshot: the unit shown beside a
// digit-runs scale's weight, the tolerance that makes its zero, and its configured format
// (which a scale not yet started has no snapshot of).
struct TAjustesLinha {
    QString Unidade;
    double Tolerancia = 0;
    QString Formato;
};

// One scale's panel above the status log, as the scale's own indicator shows it, in the
// colours of the live page: the scale and its source, its state with the time since it began,
// the live weight in large digits with its unit, the marks (stable, in motion, net or gross
// with the tare, zero, out of range, the pass-through-zero flag), the desk's zero and tare
// buttons where the format has the command, the registration with a reference, the outcome of
// the last of these, and a button that opens the view of its newest frames.
class TLinhaBalanca : public QFrame
{
    Q_OBJECT
public:
    // The digits' height in pixels: readable from two metres away.
    static constexpr int AlturaDigitos = 32;

    TLinhaBalanca(int ABalanca, QWidget *parent = nullptr);

    void Mostra(const TInstantaneoBalanca &AInstantaneo, qint64 ASegundosNoEstado,
        const TAjustesLinha &AAjustes);
    // The outcome of the operator's last command or registration, in words.
    void MostraResultado(const QString &ATexto);
    // Whether weighings can be registered here at all.
    void PermiteRegistro(bool APermite);
    // Whether there is a registration of this panel whose ticket can be printed.
    void PermiteImpressao(bool APermite);

signals:
    // The operator asked for the scale's frames.
    void VerTramas();
    // The operator pressed a command button, or asked to register with a reference.
    void Comanda(TComandoBalanca AComando);
    void Registra(const QString &AReferencia);
    // The operator asked to print the ticket of the last registration.
    void Imprime();

private:
    QLabel *NovoRotulo(const QString &ANome);
    QPushButton *NovoBotao(const QString &ANome, const QString &ATexto);
    static void Pinta(QLabel *ARotulo, const char *AFundo, const char *ATexto = nullptr);
    static void Acende(QLabel *AMarca, bool AAceso, const char *ACor);
    void MostraPeso(const TInstantaneoBalanca &AInstantaneo, const TAjustesLinha &AAjustes);
    void MostraMarcas(const TInstantaneoBalanca &AInstantaneo, const TAjustesLinha &AAjustes);
    void MostraComandos(const QString &AFormato);

    TRotuloElidido *FNome;
    QLabel *FPeso;
    QLabel *FUnidade;
    QLabel *FEstado;
    QLabel *FEstavel;
    QLabel *FMovimento;
    QLabel *FBrutoLiquido;
    QLabel *FTara;
    QLabel *FNoZero;
    QLabel *FFaixa;
    QLabel *FZero;
    QPushButton *FBotaoZero;
    QPushButton *FBotaoTara;
    QPushButton *FBotaoLimpaTara;
    QLineEdit *FReferencia;
    QPushButton *FBotaoRegistra;
    QPushButton *FBotaoImprime;
    QLabel *FResultado;
};
