#pragma once

// The shared driver of the scale format targets: the input is cut into chunks of 1 to 32 bytes
// (each chunk's length taken from the byte before it), fed to the format's frame cutter, and
// every frame decoded. Besides not crashing, the cutter must stay bounded, the decoding must be
// repeatable, and a reading must hold what its frame says: a weight whose digits the frame
// carries, and a weight whenever the scale says it is in range.
#include "FuzzCheck.h"
#include "PalavrasQuadro.h"
#include "TFormatoBalanca.h"

#include <QByteArray>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>

// A check of its own that the format adds for a frame that gave a reading.
using TChecaLeitura = std::function<void(const QByteArray &quadro, const TLeituraBalanca &)>;

inline QByteArray SoDigitos(QByteArrayView texto)
{
    QByteArray digitos;
    for (const char c : texto) {
        if (c >= '0' && c <= '9')
            digitos += c;
    }
    return digitos;
}

// The significant digits of the weight appear in the frame (bit 7, the parity of a 7-bit line,
// left out) in the same order, one after the other: a weight never comes from digits that the
// frame does not hold.
inline void ChecaDigitosNoQuadro(const QByteArray &quadro, const TLeituraBalanca &leitura)
{
    QByteArray significativos = SoDigitos(leitura.Peso->Texto().toLatin1());
    while (significativos.startsWith('0'))
        significativos.remove(0, 1);
    FuzzCheck(SoDigitos(SemParidade(quadro)).contains(significativos),
        "weight digits not in the frame", QString::fromLatin1(quadro.toHex()));
}

inline int FuzzFormato(const TFormatoBalanca &formato, const uint8_t *dados, size_t tamanho,
    const TChecaLeitura &checa)
{
    const std::unique_ptr<TCortadorQuadros> cortador = formato.NovoCortador();
    size_t pos = 0;
    while (pos < tamanho) {
        const size_t comprimento = dados[pos] % 32 + 1;
        ++pos;
        const size_t pedaco = std::min(comprimento, tamanho - pos);
        const QByteArrayView bytes(reinterpret_cast<const char *>(dados + pos), qsizetype(pedaco));
        pos += pedaco;
        for (const QByteArray &quadro : cortador->Adiciona(bytes)) {
            FuzzCheck(quadro.size() <= 64, "frame longer than any format allows");
            const TResultadoQuadro resultado = formato.Decodifica(quadro);
            const TResultadoQuadro outra = formato.Decodifica(quadro);
            FuzzCheck(resultado.Leitura == outra.Leitura && resultado.Motivo == outra.Motivo,
                "decoding not repeatable");
            if (!resultado.Leitura)
                continue;
            const TLeituraBalanca &leitura = *resultado.Leitura;
            FuzzCheck(leitura.Peso || leitura.Faixa != TFaixa::Normal, "in range without weight");
            if (leitura.Peso)
                checa(quadro, leitura);
        }
        FuzzCheck(cortador->Retidos() <= 64, "cutter holds too much");
    }
    return 0;
}
