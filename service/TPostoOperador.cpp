#include "TPostoOperador.h"

TPostoOperador::TPostoOperador(TSaidaServico &ASaida, TFonteConfiguracoes &AFonte)
    : FSaidaSemJanela(ASaida)
    , FFonteSemJanela(AFonte)
    , FSaida(&ASaida)
    , FFonte(&AFonte)
{
}

void TPostoOperador::Ocupa(TSaidaServico &ASaida, TFonteConfiguracoes &AFonte)
{
    FSaida = &ASaida;
    FFonte = &AFonte;
}

void TPostoOperador::Libera()
{
    FSaida = &FSaidaSemJanela;
    FFonte = &FFonteSemJanela;
}

void TPostoOperador::AdicionaLinha(const QString &line)
{
    FSaida->AdicionaLinha(line);
}

void TPostoOperador::MostraMensagem(
    const QString &texto, const QString &titulo, TIconeMensagem icone)
{
    FSaida->MostraMensagem(texto, titulo, icone);
}

void TPostoOperador::ServidorAtivado()
{
    FSaida->ServidorAtivado();
}

void TPostoOperador::ServidorDesativado()
{
    FSaida->ServidorDesativado();
}

void TPostoOperador::ServicoParado()
{
    FSaida->ServicoParado();
}

TLeituraConfigSerial TPostoOperador::LeConfiguracoes()
{
    return FFonte->LeConfiguracoes();
}

TValoresSerial TPostoOperador::LeSerial(int ABalanca)
{
    return FFonte->LeSerial(ABalanca);
}
