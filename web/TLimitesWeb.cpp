#include "TLimitesWeb.h"

namespace
{

// Descriptors kept apart from both faces: program files, scales, log files, the broker link,
// the listening sockets, and connections the web face is closing.
constexpr quint64 ReservaArquivos = 256;
constexpr int MinimoConexoes = 8;

} // namespace

TLimitesWeb TLimitesWeb::ParaLimiteDeArquivos(quint64 AArquivos)
{
    TLimitesWeb limites;
    const quint64 livres = AArquivos > ReservaArquivos ? AArquivos - ReservaArquivos : 0;
    limites.MaxConexoes
        = int(qBound<quint64>(MinimoConexoes, livres / 2, quint64(limites.MaxConexoes)));
    return limites;
}
