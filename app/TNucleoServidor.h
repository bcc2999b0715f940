#pragma once

#include "TServicoBalancas.h"
#include "TServidorProtocolo.h"

// The weighing core as the program runs it: the scale service and the query protocol server
// that the service starts and stops. Each is given the other at construction: the server is
// built first and only keeps its reference to the service, which it first uses when a client
// sends a command, after the service has activated it.
class TNucleoServidor
{
public:
    // The service reports to ASaida and takes its settings from AFonte; both must outlive
    // the core.
    TNucleoServidor(TSaidaServico &ASaida, TFonteConfiguracoes &AFonte)
        : FServidorProtocolo(ASaida, FServico)
        , FServico(ASaida, AFonte, FServidorProtocolo)
    {
    }
    // The protocol's thread reads the service's replies: its clients go before the service.
    ~TNucleoServidor() { FServidorProtocolo.Desativa(); }
    TNucleoServidor(const TNucleoServidor &) = delete;
    TNucleoServidor &operator=(const TNucleoServidor &) = delete;

    TServicoBalancas &Servico() { return FServico; }
    TServidorProtocolo &ServidorProtocolo() { return FServidorProtocolo; }

private:
    TServidorProtocolo FServidorProtocolo;
    TServicoBalancas FServico;
};
