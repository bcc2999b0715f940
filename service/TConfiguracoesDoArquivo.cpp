#include "TConfiguracoesDoArquivo.h"

#include "ConfigSerialIni.h"

TValoresConfigSerial TConfiguracoesDoArquivo::LeConfiguracoes()
{
    FValores = LeValoresConfigSerial(ConfigSerialFileName(), FValores);
    return FValores;
}

TValoresSerial TConfiguracoesDoArquivo::LeSerial(int ABalanca)
{
    TValoresSerial &serial = FValores.Serial[ABalanca - 1];
    serial = LeSecaoSerial(ConfigSerialFileName(), SecaoSerial(ABalanca), serial);
    return serial;
}
