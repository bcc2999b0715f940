#pragma once

#include "TSaidaServico.h"

// The settings in force without a window: ConfigSerial.ini in the current working directory,
// read at every load over the values of the previous one, so that a key that is missing or
// does not convert keeps its value (the defaults before the first load).
class TConfiguracoesDoArquivo : public TFonteConfiguracoes
{
public:
    TLeituraConfigSerial LeConfiguracoes() override;
    TValoresSerial LeSerial(int ABalanca) override;

private:
    TValoresConfigSerial FValores;
};
