#pragma once

#include "TApiPesagens.h"
#include "THttpMensagem.h"
#include "TJsonBalancas.h"
#include "TMetricas.h"
#include "TValoresConfigSerial.h"

#include <QHostAddress>
#include <QJsonObject>
#include <optional>

class TServicoBalancas;

// {"count": NBalanca, "scales": [scale 1, scale 2]}: the list of the API and of the stream's
// snapshot.
QJsonObject ObjetoListaBalancas(const TServicoBalancas &AServico);

// The answers of the web face: the live page, the JSON API, the stream's handshake check and
// the metrics, with the token and cross-origin rules of the settings in force.
class TApiWeb
{
public:
    TApiWeb(TServicoBalancas &AServico, TContagemFaces AContagem);

    // The [HTTP] settings in force, taken at each start of the face.
    void SetValores(const TValoresHttp &AValores);
    // The record of weighings that the weighing routes answer from; none: they answer 503.
    void SetRegistro(TRegistroPesagens *ARegistro) { FPesagens.SetRegistro(ARegistro); }
    // The [REGISTRO] settings in force (each client's rate of registrations), taken at each
    // start of the face.
    void SetValoresRegistro(const TValoresRegistro &AValores) { FPesagens.SetValores(AValores); }
    // The reply to one request; status 101 accepts a WebSocket upgrade of /api/v1/stream.
    THttpResposta Atende(const THttpRequisicao &ARequisicao);

private:
    // HEAD's empty body and the cross-origin fields (AOrigemPermitida empty: none), on an
    // answer given now or later.
    static void Acaba(THttpResposta &AResposta, bool ACabeca, const QByteArray &AOrigemPermitida);
    THttpResposta Roteia(const THttpRequisicao &ARequisicao);
    THttpResposta Preflight(const THttpRequisicao &ARequisicao) const;
    THttpResposta Balancas(const THttpRequisicao &ARequisicao, const QList<QByteArray> &APartes);
    bool Autorizado(const THttpRequisicao &ARequisicao) const;
    bool OrigemPermitida(const THttpRequisicao &ARequisicao) const;
    bool HostLocal(const THttpRequisicao &ARequisicao) const;
    // Whether a Host field's value names this machine or the listening address.
    bool NomeLocal(QByteArray AHost) const;

    TServicoBalancas &FServico;
    TContagemFaces FContagem;
    TApiPesagens FPesagens;
    // The settings, and what requests compare with, worked out once in SetValores.
    TValoresHttp FValores;
    QList<QByteArray> FOrigens;
    bool FQualquerOrigem = false;
    QHostAddress FEnderecoEscuta;
    QByteArray FResumoToken;
    // The Host field last looked at and whether it is local.
    mutable std::optional<QByteArray> FUltimoHost;
    mutable bool FUltimoHostLocal = false;
    TJsonBalancas FJsonBalancas;
};
