// The SMA reply decoder: no crash, a bounded cutter, and a weight only from digits the frame holds.
#include "FuzzFormato.h"
#include "TFormatoSma.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const TFormatoSma formato;
    return FuzzFormato(formato, data, size, ChecaDigitosNoQuadro);
}
