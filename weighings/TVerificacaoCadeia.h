#pragma once

#include "TPesagem.h"

#include <QJsonObject>
#include <QList>
#include <optional>

// A record, or a run of missing sequence numbers (Seq to Ate), that fails the chain's check.
struct TFalhaCadeia {
    qint64 Seq = 0;
    qint64 Ate = 0;
    TConferencia Motivo = TConferencia::NaoConfere;

    bool operator==(const TFalhaCadeia &) const = default;
};

// The outcome of walking the chain: how many weighings and settings events the file holds, and
// every record that fails its check or is missing, in sequence order.
struct TVerificacaoCadeia {
    qint64 Registros = 0;
    qint64 Eventos = 0;
    QList<TFalhaCadeia> Falhas;

    bool Integra() const { return Falhas.isEmpty(); }
    // Adds AFalha in its place by sequence.
    void Acrescenta(const TFalhaCadeia &AFalha);
    std::optional<qint64> PrimeiroRuim() const;
};

// {"ok", "count", "events", "firstBad" (null when the chain holds), "bad": [{"seq", "reason"},
// ...]}; a run of missing records is one entry with "through", its last sequence number.
QJsonObject ObjetoVerificacao(const TVerificacaoCadeia &AVerificacao);
