// The comma-separated output decoder: no crash, a bounded cutter, and a weight only from digits the
// frame holds.
#include "FuzzFormato.h"
#include "TFormatoAscii.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const TFormatoAscii formato;
    return FuzzFormato(formato, data, size, ChecaDigitosNoQuadro);
}
