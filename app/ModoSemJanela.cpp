// The service mode: the application without a display, the program built without a window;
// why it cannot start goes to standard output.
#include "Modos.h"
#include "OpenFilesLimit.h"
#include "TMontagemPrograma.h"
#include "TSaidaConsole.h"

#include <QGuiApplication>

int ExecutaSemJanela(int argc, char *argv[])
{
    // The web face's share of connections follows the limit of open files in force.
    const TLimitesWeb limitesWeb = TLimitesWeb::ParaLimiteDeArquivos(RaiseOpenFilesLimit());
    // A graphics application without a display, for the fonts that PDF tickets are drawn with.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    return ExecutaPrograma(
        TModoPrograma::SemJanela,
        [](const QString &texto, const QString &, TIconeMensagem) {
            TSaidaConsole().AdicionaLinha(texto);
        },
        limitesWeb);
}
