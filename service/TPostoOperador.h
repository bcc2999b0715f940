#pragma once

#include "TSaidaServico.h"

// The service's operator: where its status lines and messages go and where it takes its
// settings. Without a window that is the console and the settings file; a window takes the
// place while it lives and gives it back when it goes. So the core can be built whole before
// the window that shows it, and is never left without an operator.
class TPostoOperador : public TSaidaServico, public TFonteConfiguracoes
{
public:
    // ASaida and AFonte serve while no window holds the place; both must outlive this.
    TPostoOperador(TSaidaServico &ASaida, TFonteConfiguracoes &AFonte);

    // The window takes the place (it must give it back before it is destroyed).
    void Ocupa(TSaidaServico &ASaida, TFonteConfiguracoes &AFonte);
    // The console and the settings file serve again.
    void Libera();

    void AdicionaLinha(const QString &line) override;
    void MostraMensagem(const QString &texto, const QString &titulo, TIconeMensagem icone) override;
    void ServidorAtivado() override;
    void ServidorDesativado() override;
    void ServicoParado() override;
    TLeituraConfigSerial LeConfiguracoes() override;
    TValoresSerial LeSerial(int ABalanca) override;

private:
    TSaidaServico &FSaidaSemJanela;
    TFonteConfiguracoes &FFonteSemJanela;
    TSaidaServico *FSaida;
    TFonteConfiguracoes *FFonte;
};
