#pragma once

#include "TEsperaComando.h"
#include "THttpMensagem.h"

class TServicoBalancas;

// POST /api/v1/scales/{ABalanca}/zero, /tare and /clear-tare: sends the command through the
// service and answers with its outcome: 200 and the scale object when the scale confirmed it,
// 202 and the scale object when the format has no reply to it, 403 with ComandosBalanca off,
// 409 when the scale refused it, its format has no such command, it is not being read or its
// link is down, or an earlier command to it is still in flight, 504 when it did not answer in
// time. An error is {"error": what went wrong, "code": the outcome's name ("busy", ...)}. An
// answer that waits for the scale is given later (the request's Adia).
THttpResposta ComandoWeb(TServicoBalancas &AServico, const THttpRequisicao &ARequisicao,
    int ABalanca, TComandoBalanca AComando);
