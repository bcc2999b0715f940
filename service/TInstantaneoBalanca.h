#pragma once

#include "TLeituraBalanca.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

// What a scale's reader is doing, as the service sees it.
enum class TEstadoBalanca {
    Nenhum, // no source configured
    Parado, // not read: the service is stopped, or the scale was not started
    Lendo, // the last reading made a stable step (or none has come since the start)
    EmMovimento, // the last reading brought readings but no stable step
    Ilegivel, // the last reading brought data of which nothing could be read
    Silencioso, // the last reading brought nothing
    Falhou, // the source failed and the reader ended
    Reconectando, // the source failed and the reader tries to open it again
};

// The state of one scale at one moment, as every face shows it.
struct TInstantaneoBalanca {
    int Balanca = 1;
    // Source kind: 'S' serial, 'E' Ethernet, 'U' USB, a null character for none.
    QChar Tipo;
    // The kind as the faces name it ("serial", "ethernet", "usb").
    QString NomeTipo;
    // The device of a serial or USB scale; Host and PortaEthernet for one reached by TCP
    // (PorRede). The faces show a source by these alone, whatever its kind.
    bool PorRede = false;
    QString Dispositivo;
    QString Host;
    int PortaEthernet = 0;
    QString PesoEstavel = QStringLiteral("0");
    // The legacy reply gives the weight as a whole number of its smallest display step.
    bool RespostaInteira = false;
    bool PassouZero = true;
    bool UtilizaPassaZero = false;
    TEstadoBalanca Estado = TEstadoBalanca::Nenhum;
    // Time of the stable step that gave the weight; null when the weight did not come from a
    // stable step of data the scale sent (before the first one, after a failure, after a
    // silent cycle).
    QDateTime EstavelEm;
    // Time of the last change of any kind (weight, flag, source, state), and since when the
    // scale is in its state; null before the first.
    QDateTime AlteradoEm;
    QDateTime EstadoDesde;
    // For a scale with a format of its own ("toledo", ...; empty for digit runs): the reading
    // of the stable step that gave the weight and the newest reading, whatever its state.
    QString Formato;
    std::optional<TLeituraBalanca> LeituraEstavel;
    std::optional<TLeituraBalanca> LeituraViva;
    // Counts the changes announced for this scale since the program started (weight, flag or
    // state), so that a consumer that sees it jump knows how many it missed.
    quint64 Sequencia = 0;

    bool TemOrigem() const { return !Tipo.isNull(); }
    bool operator==(const TInstantaneoBalanca &) const = default;
};

// What happened to a scale since the program started, for monitoring.
struct TContadoresBalanca {
    // Readings handed to the stabiliser, stable steps, source failures, links opened again, and
    // readings with data of which nothing could be read.
    quint64 Leituras = 0;
    quint64 PassosEstaveis = 0;
    quint64 Falhas = 0;
    quint64 Reconexoes = 0;
    quint64 Ilegiveis = 0;
};

// The name of a state as status texts and faces spell it: "reading", "in motion", ...
QString NomeEstado(TEstadoBalanca AEstado);

// The reply bytes of "PSB1"/"PSB2" for a scale: its flag letter and stable weight when it has a
// source, otherwise the default reply ("S" and five groups of nine zeros separated by carriage
// returns, 50 bytes). With AInteira the weight is a whole number of its smallest display step:
// its text without the decimal point and leading zeros ("12.500" as 12500, "-0.02" as -2).
QByteArray RespostaPeso(bool ATemOrigem, bool APassouZero, const QString &APeso, bool AInteira);
inline QByteArray RespostaPeso(const TInstantaneoBalanca &AInstantaneo)
{
    return RespostaPeso(AInstantaneo.TemOrigem(), AInstantaneo.PassouZero, AInstantaneo.PesoEstavel,
        AInstantaneo.RespostaInteira);
}
