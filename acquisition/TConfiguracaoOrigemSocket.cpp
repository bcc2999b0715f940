#include "TConfiguracaoOrigemSocket.h"

void TConfiguracaoOrigemSocket::Open()
{
    fLigacao.Connect(fAddress.isEmpty() ? fHost : fAddress, fPort);
}
