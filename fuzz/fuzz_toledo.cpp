// The Toledo continuous output decoder: a reading only from a frame of the right length with
// STX, CR and digits (leading ones possibly blanks) in their places, and with a checksum that
// matches when one is sent. Bit 7 (parity) is left out of every byte.
#include "FuzzFormato.h"
#include "TFormatoToledo.h"

namespace
{

// Blanks, then digits only.
bool CampoDeDigitos(QByteArrayView campo)
{
    while (!campo.isEmpty() && campo.front() == ' ')
        campo = campo.sliced(1);
    return SoDigitos(campo).size() == campo.size();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const TFormatoToledo formato;
    return FuzzFormato(
        formato, data, size, [](const QByteArray &recebido, const TLeituraBalanca &) {
            const QByteArray quadro = SemParidade(recebido);
            const qsizetype semChecksum
                = quadro.size() % 2 == 0 ? quadro.size() - 1 : quadro.size();
            FuzzCheck(semChecksum == TFormatoToledo::TamanhoCurto
                    || semChecksum == TFormatoToledo::TamanhoLongo,
                "reading from a frame of the wrong length");
            FuzzCheck(quadro.front() == TFormatoToledo::Stx
                    && quadro.at(semChecksum - 1) == TFormatoToledo::Cr,
                "reading without STX and CR");
            FuzzCheck(CampoDeDigitos(quadro.sliced(4, 6))
                    && (semChecksum == TFormatoToledo::TamanhoCurto
                        || CampoDeDigitos(quadro.sliced(10, 6))),
                "reading from a frame with non-digits");
            if (semChecksum != quadro.size())
                FuzzCheck(quadro.back() == TFormatoToledo::Checksum(quadro.first(semChecksum)),
                    "reading from a frame with a bad checksum");
        });
}
