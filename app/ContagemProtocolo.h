#pragma once

#include "TMetricas.h"
#include "TServidorProtocolo.h"

// The query protocol's counts as the web face's metrics read them.
inline TContagemFaces ContagemProtocolo(const TServidorProtocolo &AServidor)
{
    TContagemFaces contagem;
    contagem.ClientesProtocolo = [&AServidor] { return AServidor.Clientes(); };
    contagem.Comandos = [&AServidor] { return AServidor.ComandosAtendidos(); };
    return contagem;
}
