#pragma once

#include "TBancoPesagens.h"
#include "THttpMensagem.h"
#include "TLimiteTaxa.h"
#include "TValoresConfigSerial.h"
#include "TVerificadorCadeia.h"

#include <QElapsedTimer>
#include <functional>
#include <optional>

class TRegistroPesagens;

// The answers about registered weighings: a registration of a scale's stable weight, the
// records read back (one by its identification, a page, CSV), two-pass tickets by reference,
// a record's printed ticket (PDF, ESC/POS), the chain check, and the program's identity with
// its settings counter. Without a record of weighings every one of
// them answers 503.
class TApiPesagens
{
public:
    // Weighings are of scales 1 to what AQuantidadeBalancas gives at each request.
    explicit TApiPesagens(std::function<int()> AQuantidadeBalancas);

    void SetRegistro(TRegistroPesagens *ARegistro) { FRegistro = ARegistro; }
    // Each client's rate of registrations from the [REGISTRO] settings; the clients' counts
    // start again.
    void SetValores(const TValoresRegistro &AValores);

    // /api/v1/about, /api/v1/events and /api/v1/weighings...; nothing for any other path.
    std::optional<THttpResposta> Atende(const THttpRequisicao &ARequisicao);
    // POST /api/v1/scales/{ABalanca}/weighings.
    THttpResposta Registra(const THttpRequisicao &ARequisicao, int ABalanca);

private:
    TBancoPesagens *Banco(QString &AMotivo) const;
    THttpResposta Sobre() const;
    THttpResposta Eventos(const THttpRequisicao &ARequisicao) const;
    THttpResposta Lista(const THttpRequisicao &ARequisicao, bool ACsv);
    THttpResposta Csv(TBancoPesagens &ABanco, TFiltroPesagens AFiltro);
    static QByteArray PaginaCsvSeguinte(
        const TBancoPesagens &ABanco, TFiltroPesagens &AFiltro, int &ARestantes);
    THttpResposta Verifica(const THttpRequisicao &ARequisicao);
    THttpResposta Uma(const QString &AId);
    THttpResposta Bilhete(const QString &AReferencia);
    THttpResposta Impressa(const THttpRequisicao &ARequisicao, const QString &AId, bool APdf);

    std::function<int()> FQuantidadeBalancas;
    TRegistroPesagens *FRegistro = nullptr;
    TLimiteTaxa FTaxaRegistros;
    QElapsedTimer FRelogio;
    TVerificadorCadeia FVerificador;
};
