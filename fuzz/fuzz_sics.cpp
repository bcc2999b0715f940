// The SICS reply decoder: no crash, a bounded cutter, and a weight only from digits the frame
// holds.
#include "FuzzFormato.h"
#include "TFormatoSics.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const TFormatoSics formato;
    return FuzzFormato(formato, data, size, ChecaDigitosNoQuadro);
}
