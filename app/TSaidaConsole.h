#pragma once

#include "TSaidaServico.h"

// The operator side of the service without a window: status lines and message texts go to
// standard output, each line with a time stamp.
class TSaidaConsole : public TSaidaServico
{
public:
    void AdicionaLinha(const QString &line) override;
    void MostraMensagem(const QString &texto, const QString &titulo, TIconeMensagem icone) override;
};
