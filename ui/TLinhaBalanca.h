#pragma once

#include "TInstantaneoBalanca.h"

#include <QFrame>

class QLabel;

// A scale's state in the operator's words, as the live page writes it ("Leyendo", "Sin datos").
QString NomeEstadoOperador(TEstadoBalanca AEstado);
// A time span in short words: "45 s", "12 min", "3 h 05 min", "2 d 4 h".
QString TempoDecorrido(qint64 ASegundos);

// One scale's line above the status log, in the colours of the live page: the scale and its
// source, the current weight, the flag (where the scale uses pass-through-zero) and the state
// with the time since it began; and a button that opens the view of its newest frames.
class TLinhaBalanca : public QFrame
{
    Q_OBJECT
public:
    TLinhaBalanca(int ABalanca, QWidget *parent = nullptr);

    void Mostra(const TInstantaneoBalanca &AInstantaneo, qint64 ASegundosNoEstado);

signals:
    // The operator asked for the scale's frames.
    void VerTramas();

private:
    QLabel *NovoRotulo(const QString &ANome);
    static void Pinta(QLabel *ARotulo, const char *AFundo);

    QLabel *FNome;
    QLabel *FPeso;
    QLabel *FEstado;
    QLabel *FZero;
};
