#pragma once

#include "THttpMensagem.h"

#include <QJsonObject>

class TServicoBalancas;

// A scale's newest frames as received, with their decoding, for a technician following the
// scale from a laptop: {"scale", "format", "capacity", "total", "frames": [...]}, oldest first.
QJsonObject ObjetoQuadros(const TServicoBalancas &AServico, int ABalanca);

// GET /api/v1/scales/{n}/frames, ANumero being {n}: 404 for a scale the service does not have.
THttpResposta RespostaQuadros(const THttpRequisicao &ARequisicao, const TServicoBalancas &AServico,
    const QByteArray &ANumero);
