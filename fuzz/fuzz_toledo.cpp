// The Toledo continuous output decoder: a reading only from a frame of the right length with
// STX, CR and digits in their places, and with a checksum that matches when one is sent.
#include "FuzzFormato.h"
#include "TFormatoToledo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const TFormatoToledo formato;
    return FuzzFormato(formato, data, size, [](const QByteArray &quadro, const TLeituraBalanca &) {
        const qsizetype semChecksum = quadro.size() % 2 == 0 ? quadro.size() - 1 : quadro.size();
        FuzzCheck(semChecksum == TFormatoToledo::TamanhoCurto
                || semChecksum == TFormatoToledo::TamanhoLongo,
            "reading from a frame of the wrong length");
        FuzzCheck(quadro.front() == TFormatoToledo::Stx
                && quadro.at(semChecksum - 1) == TFormatoToledo::Cr,
            "reading without STX and CR");
        FuzzCheck(SoDigitos(quadro.sliced(4, semChecksum - 5)).size() == semChecksum - 5,
            "reading from a frame with non-digits");
        if (semChecksum != quadro.size())
            FuzzCheck((quadro.back() & 0x7F) == TFormatoToledo::Checksum(quadro.first(semChecksum)),
                "reading from a frame with a bad checksum");
    });
}
