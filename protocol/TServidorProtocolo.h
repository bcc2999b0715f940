#pragma once

#include "CallQueue.h"
#include "TSaidaServico.h"

#include <QMap>
#include <QObject>
#include <QThread>

class TAtendenteProtocolo;
class TServicoBalancas;

// The server side of the weight query protocol. Its connections are served on a thread of
// their own (TAtendenteProtocolo), so that nothing the main thread does delays a reply; this
// object, on the main thread, starts and stops them for the service and receives what they
// hand back: status lines and the clearing of a scale's flag.
class TServidorProtocolo : public QObject, public TServidorConsultas
{
    Q_OBJECT

public:
    // Lines go to ASaida; the replies come from AServico, which starts and stops this server.
    // The server only keeps the reference until a command arrives, so the service may be
    // built right after it (the two need each other); both must outlive the connections.
    TServidorProtocolo(
        TSaidaServico &ASaida, TServicoBalancas &AServico, QObject *parent = nullptr);
    ~TServidorProtocolo() override;

    // "Cmd => " lines for every piece of received data ("Muestra Comandos ?").
    void SetMostraComandos(bool AValor);

    // Activating and deactivating wait for the protocol's thread to have done it; that thread
    // never waits for the main thread, so the wait always ends.
    bool Ativo() const override { return FAtivo; }
    void Ativa(quint16 APorta) override;
    void Desativa() override;
    // Connected clients, and the commands handled so far by command ("PSB1" ... "CFGB", and
    // "other" for data that matches none), for monitoring.
    int Clientes() const;
    QMap<QString, quint64> ComandosAtendidos() const;

private:
    TSaidaServico &FSaida;
    // What the protocol's thread hands to the main thread.
    TCallQueue FPrincipal;
    QThread FLinha;
    // Lives on FLinha until this object's end.
    TAtendenteProtocolo *FAtendente = nullptr;
    bool FAtivo = false;
};
