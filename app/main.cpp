// Program entry: logging first, then the single-instance check, then the main form.
#include "Errors.h"
#include "MessageBox.h"
#include "SingleInstance.h"
#include "TFormServidor.h"
#include "TerminationSignals.h"
#include "UKvLog.h"
#include "UKvLogManager.h"

#include <QApplication>
#include <memory>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // A kvlog.config that exists but cannot be read stops the program with its message.
    try {
        KvInitializeLogging();
    } catch (const std::exception &e) {
        ShowMessageBox(nullptr, ErrorMessage(e), QCoreApplication::applicationName(),
            QMessageBox::Critical);
        return 1;
    }

    const TSingleInstance instancia(QStringLiteral("InstanciaIniciada"));
    if (!instancia.Acquired()) {
        ShowMessageBox(nullptr, QStringLiteral("Atención el programa ya está abierto!"),
            QStringLiteral("Atención"), QMessageBox::Information);
        TKvLogManager::Reset();
        return 0;
    }

    // The window hides to the tray instead of closing; only its own menu ends the program.
    QApplication::setQuitOnLastWindowClosed(false);
    auto form = std::make_unique<TFormServidor>();
    const TTerminationSignals sinais([&form] { form->EncerraPrograma(); });
    if (form->MostraAoIniciar())
        form->show();
    const int resultado = QApplication::exec();
    form.reset();
    TKvLogManager::Reset();
    return resultado;
}
