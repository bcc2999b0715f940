#include "TComandoWeb.h"

#include "TObjetoBalanca.h"
#include "TServicoBalancas.h"

namespace
{

int StatusHttp(TResultadoComando AResultado)
{
    switch (AResultado) {
    case TResultadoComando::Confirmado:
        return 200;
    case TResultadoComando::Enviado:
        return 202;
    case TResultadoComando::NaoPermitido:
        return 403;
    case TResultadoComando::SemResposta:
        return 504;
    case TResultadoComando::Recusado:
    case TResultadoComando::SemComando:
    case TResultadoComando::SemEnlace:
    case TResultadoComando::Ocupada:
        break;
    }
    return 409;
}

THttpResposta Resposta(
    const TServicoBalancas &AServico, int ABalanca, const TConclusaoComando &AConclusao)
{
    const int status = StatusHttp(AConclusao.Resultado);
    if (status >= 300)
        return RespostaJson(status,
            { { QStringLiteral("error"), AConclusao.Motivo },
                { QStringLiteral("code"), NomeResultadoComando(AConclusao.Resultado) } });
    return RespostaJson(status, ObjetoBalanca(AServico.Instantaneo(ABalanca)));
}

} // namespace

THttpResposta ComandoWeb(TServicoBalancas &AServico, const THttpRequisicao &ARequisicao,
    int ABalanca, TComandoBalanca AComando)
{
    // An answer given at once makes the later one handed out here a no-op.
    std::function<void(const THttpResposta &)> responde = ARequisicao.Adia();
    const std::optional<TConclusaoComando> imediata = AServico.ComandaBalanca(
        ABalanca, AComando, [&AServico, ABalanca, responde](const TConclusaoComando &AConclusao) {
            responde(Resposta(AServico, ABalanca, AConclusao));
        });
    if (imediata)
        return Resposta(AServico, ABalanca, *imediata);
    return RespostaAdiada();
}
