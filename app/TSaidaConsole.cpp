#include "TSaidaConsole.h"

#include "ConsoleEcho.h"

#include <QDateTime>

void TSaidaConsole::AdicionaLinha(const QString &line)
{
    const QString carimbo
        = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
    EchoLine(carimbo + QLatin1Char(' ') + QString(line).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

void TSaidaConsole::MostraMensagem(const QString &texto, const QString &, TIconeMensagem)
{
    AdicionaLinha(texto);
}
