// The window mode: the application with a display, the program built with its window.
#include "MessageBox.h"
#include "Modos.h"
#include "OpenFilesLimit.h"
#include "TMontagemPrograma.h"

#include <QApplication>

int ExecutaComJanela(int argc, char *argv[])
{
    // The web face's share of connections follows the limit of open files in force.
    const TLimitesWeb limitesWeb = TLimitesWeb::ParaLimiteDeArquivos(RaiseOpenFilesLimit());
    QApplication app(argc, argv);
    // The window hides to the tray instead of closing; only its own menu ends the program.
    QApplication::setQuitOnLastWindowClosed(false);
    return ExecutaPrograma(
        TModoPrograma::ComJanela,
        [](const QString &texto, const QString &titulo, TIconeMensagem icone) {
            ShowMessageBox(nullptr, texto, titulo, IconeCaixa(icone));
        },
        limitesWeb);
}
