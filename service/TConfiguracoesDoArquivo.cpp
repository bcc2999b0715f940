#include "TConfiguracoesDoArquivo.h"

#include "ConfigSerialIni.h"

TLeituraConfigSerial TConfiguracoesDoArquivo::LeConfiguracoes()
{
    TLeituraConfigSerial leitura = LeConfigSerial(ConfigSerialFileName(), FValores);
    FValores = leitura.Valores;
    return leitura;
}

TValoresSerial TConfiguracoesDoArquivo::LeSerial(int ABalanca)
{
    TValoresSerial &serial = FValores.Balanca(ABalanca).Serial;
    serial = LeSecaoSerial(ConfigSerialFileName(), ConfigSerialIni::SecaoSerial(ABalanca), serial);
    return serial;
}
