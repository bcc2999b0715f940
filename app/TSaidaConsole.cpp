#include "TSaidaConsole.h"

#include "ConsoleEcho.h"

void TSaidaConsole::AdicionaLinha(const QString &line)
{
    EchoStatusEntry(line);
}

void TSaidaConsole::MostraMensagem(const QString &texto, const QString &, TIconeMensagem)
{
    AdicionaLinha(texto);
}
