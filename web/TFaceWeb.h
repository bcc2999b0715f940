#pragma once

#include "TApiWeb.h"
#include "TFluxoBalancas.h"
#include "TServidorHttp.h"

#include <QObject>

class TRegistroPesagens;
class TServicoBalancas;
class TStatusSink;
struct TPesagem;

// The face for web applications: HTTP API, WebSocket stream, live page and metrics on the
// address and port of the [HTTP] settings. It starts and stops with the scale service; when it
// cannot start it writes one status line and stays off, and the service goes on without it.
class TFaceWeb : public QObject
{
    Q_OBJECT

public:
    // AContagem's protocol counts come from the query protocol server; the web face fills in
    // its own.
    TFaceWeb(TServicoBalancas &AServico, TStatusSink &ASaida, TContagemFaces AContagem,
        const TLimitesWeb &ALimites = {}, QObject *parent = nullptr);
    ~TFaceWeb() override;

    // Answers the weighing routes from ARegistro and streams each registration to the stream's
    // clients as {"type": "weighing", ...the record}.
    void SetRegistro(TRegistroPesagens *ARegistro);

    bool Escutando() const { return FHttp.Escutando(); }
    quint16 Porta() const { return FHttp.Porta(); }

private:
    void Inicia();
    void Para();
    void BalancaMudou(int ABalanca);
    void Registrou(const TPesagem &APesagem);

    TServicoBalancas &FServico;
    TStatusSink &FSaida;
    TApiWeb FApi;
    TFluxoBalancas FFluxo;
    TServidorHttp FHttp;
};
