#pragma once

#include "TFormatoBalanca.h"
#include "TPropostaNumeros.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

// How one format reads the bytes of a window.
struct TLeituraFormato {
    // The format's name; empty for bare numbers (digit runs).
    QString Formato;
    // Whole frames cut (the first frame of a window is left out: the window may begin inside it).
    qsizetype Quadros = 0;
    // Frames that gave a weight.
    qsizetype Lidos = 0;
    // The newest reading with a weight, and its frame.
    std::optional<TLeituraBalanca> Amostra;
    QByteArray QuadroAmostra;
    // For bare numbers: the settings that pick the weight.
    std::optional<TPropostaNumeros> Numeros;

    double Confianca() const { return Quadros > 0 ? double(Lidos) / double(Quadros) : 0.0; }
};

// A frame as it was cut, with the format that read a weight from it (empty when none did).
struct TQuadroVisto {
    QByteArray Bytes;
    QString Formato;
};

// Reads the bytes received under one link setting with every format at once: each format cuts
// and decodes them on its own, and the bytes cut at line ends are looked at as bare numbers.
// Pure logic, fed chunk by chunk.
class TAvaliacaoJanela
{
public:
    // ADescartaPrimeiro: the window begins while the scale sends, so its first frame of each
    // format may be cut and is left out.
    explicit TAvaliacaoJanela(bool ADescartaPrimeiro);

    // Feeds a chunk; returns the frames it completed as the leading format cut them.
    QList<TQuadroVisto> Adiciona(QByteArrayView ABytes);

    qsizetype Bytes() const { return fTotal; }
    // The first bytes of the window, kept to show what was seen.
    const QByteArray &Inicio() const { return fInicio; }
    // How one format read the window (an empty name: bare numbers).
    TLeituraFormato Leitura(const QString &AFormato) const;
    // The format that read the window with at least AMinimo weights and three quarters of its
    // frames; a built-in format before bare numbers.
    std::optional<TLeituraFormato> Reconhecida(qsizetype AMinimo) const;
    // The parity of a scale that sends 7 data bits when this window was read with 8: the eighth
    // bit is then the parity bit. 'E' or 'O' when the bytes with that bit cleared are read by
    // some format and the eighth bit is that parity in every byte; nothing otherwise.
    std::optional<char> ParidadeDeSeteBits(qsizetype AMinimo) const;

private:
    struct TFormatoNaJanela {
        std::shared_ptr<const TFormatoBalanca> Formato;
        std::unique_ptr<TCortadorQuadros> Cortador;
        TLeituraFormato Leitura;
        bool PrimeiroVisto = false;
    };

    QList<QByteArray> SemPrimeiro(QList<QByteArray> quadros, bool &primeiroVisto) const;
    QString Lider() const;

    std::vector<TFormatoNaJanela> fFormatos;
    std::unique_ptr<TCortadorQuadros> fLinhas;
    QList<QByteArray> fQuadrosDeLinha;
    bool fPrimeiraLinhaVista = false;
    QByteArray fTodos;
    QByteArray fInicio;
    qsizetype fTotal = 0;
    bool fDescartaPrimeiro;
};
