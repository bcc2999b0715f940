#pragma once

#include "TComDataPacket.h"
#include "TFormatoBalanca.h"

#include <QByteArray>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <array>
#include <memory>
#include <optional>

// How a scale without a format of its own is read: the digit runs that ExpRegular picks, the
// window PosicaoInicial and TamanhoString cut from each, and the start and stop strings that
// cut the packets.
struct TRegraDigitos {
    QString ExpRegular;
    qint32 PosicaoInicial = 0;
    qint32 TamanhoString = 0;
    QString StartString;
    QString StopString;
};

// One recorded frame with what it says: for a format, its reading or why it was skipped; for
// digit runs, the windows the stabiliser takes from it (none: no digit run matches the
// pattern). The parts that become the weight are given in bytes of the frame.
struct TQuadroRecente {
    // UTC, milliseconds since the epoch.
    qint64 RecebidoEm = 0;
    QByteArray Bytes;
    std::optional<TLeituraBalanca> Leitura;
    std::optional<TMotivoDescarte> Descarte;
    QStringList Tomados;
    QList<TTrechoQuadro> TrechosPeso;
    // A format's frame with bytes whose bit 7 was set: the line carries 7 data bits and parity
    // but is read as 8 bits. The format leaves that bit out; the setting is worth mending.
    bool BitParidade = false;
};

// The newest frames of one scale as received, for a person to watch the scale: a ring of the
// last Capacidade frames, each with its receive time. Recording only stores the bytes and the
// time, so the reading path pays next to nothing; a frame is decoded when the record is read,
// with the scale's format or digit-runs rule, which give the same answer every time. Used on
// the main thread only.
class TQuadrosRecentes
{
public:
    static constexpr qsizetype Capacidade = 50;

    // A null format reads digit runs with ARegra.
    TQuadrosRecentes(std::shared_ptr<const TFormatoBalanca> AFormato, TRegraDigitos ARegra);

    // Records one whole frame (a packet of digit runs).
    void Registra(QByteArray AQuadro);
    void Registra(QByteArray AQuadro, qint64 ARecebidoEm);
    // Records the frames that a chunk of a link's bytes completes, cut as the scale's format (or
    // the start and stop strings) cut them: the way to follow bytes read anywhere else.
    void AdicionaBytes(QByteArrayView ABytes);

    const TFormatoBalanca *Formato() const { return FFormato.get(); }
    // Frames recorded since the record was made; a watcher compares it to see new ones.
    quint64 Total() const { return FTotal; }
    // The frames held, oldest first, decoded.
    QList<TQuadroRecente> Quadros() const;

private:
    struct TRegistro {
        qint64 RecebidoEm = 0;
        QByteArray Bytes;
    };

    TQuadroRecente Decodifica(const TRegistro &ARegistro) const;
    void DecodificaDigitos(TQuadroRecente &AQuadro) const;

    std::shared_ptr<const TFormatoBalanca> FFormato;
    TRegraDigitos FRegra;
    QRegularExpression FPadrao;
    std::array<TRegistro, Capacidade> FAnel;
    quint64 FTotal = 0;
    // What AdicionaBytes cuts with, made at its first use.
    std::unique_ptr<TCortadorQuadros> FCortador;
    std::unique_ptr<TComDataPacket> FCortadorDigitos;
};

// Where the decoded weight is written in a frame: the first run of digits (with at most one
// decimal point, and the sign before it) whose digits give the weight's value and whose
// decimals, when it has a point, are the weight's. None when the frame does not show it.
std::optional<TTrechoQuadro> EncontraTextoPeso(QByteArrayView AQuadro, const TPesoDecimal &APeso);
