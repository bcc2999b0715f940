#pragma once

#include <QHash>
#include <QString>

// A token bucket per client: a client may do ARajada things at once, and then APorSegundo a
// second. Time comes from the caller, in milliseconds of a steady clock.
class TLimiteTaxa
{
public:
    TLimiteTaxa(double APorSegundo, int ARajada);

    // Takes one thing from ACliente's bucket at AAgoraMs: 0 when it may go ahead, otherwise the
    // whole seconds until it may (at least 1), and nothing is taken.
    int Toma(const QString &ACliente, qint64 AAgoraMs);

private:
    struct TBalde {
        double Fichas = 0;
        qint64 Em = 0;
    };

    double Fichas(const TBalde &ABalde, qint64 AAgoraMs) const;
    void EsqueceCheios(qint64 AAgoraMs);

    double FPorSegundo;
    double FRajada;
    QHash<QString, TBalde> FBaldes;
    qsizetype FProximaLimpeza;
};
