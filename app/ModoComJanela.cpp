// The window mode: logging first, then the single-instance check, then the main form.
#include "ContagemProtocolo.h"
#include "Errors.h"
#include "MessageBox.h"
#include "Modos.h"
#include "OpenFilesLimit.h"
#include "SingleInstance.h"
#include "TFaceWeb.h"
#include "TFormServidor.h"
#include "TPublicadorMqtt.h"
#include "TRegistroPesagens.h"
#include "TerminationSignals.h"
#include "UKvLog.h"
#include "UKvLogManager.h"

#include <QApplication>
#include <memory>

int ExecutaComJanela(int argc, char *argv[])
{
    // The web face's share of connections follows the limit of open files in force.
    const TLimitesWeb limitesWeb = TLimitesWeb::ParaLimiteDeArquivos(RaiseOpenFilesLimit());
    QApplication app(argc, argv);
    // A kvlog.config that exists but cannot be read stops the program with its message.
    try {
        KvInitializeLogging();
    } catch (const std::exception &e) {
        ShowMessageBox(
            nullptr, ErrorMessage(e), QCoreApplication::applicationName(), QMessageBox::Critical);
        return 1;
    }

    const TSingleInstance instancia(QStringLiteral("InstanciaIniciada"));
    if (!instancia.Acquired()) {
        ShowMessageBox(nullptr, QStringLiteral("Atención el programa ya está abierto!"),
            QStringLiteral("Atención"), QMessageBox::Information);
        TKvLogManager::Reset();
        return 1;
    }

    // The window hides to the tray instead of closing; only its own menu ends the program.
    QApplication::setQuitOnLastWindowClosed(false);
    auto form = std::make_unique<TFormServidor>();
    auto registro = std::make_unique<TRegistroPesagens>(form->Servico(), *form);
    auto mqtt = std::make_unique<TPublicadorMqtt>(form->Servico(), *form);
    mqtt->SetRegistro(registro.get());
    auto web = std::make_unique<TFaceWeb>(
        form->Servico(), *form, ContagemProtocolo(form->ServidorProtocolo()), limitesWeb);
    web->SetRegistro(registro.get());
    // A termination request stops the service the normal way first, so the status log shows
    // why the program ended.
    const TTerminationSignals sinais([&form] {
        if (form->Iniciado())
            form->ParaServidor();
        form->EncerraPrograma();
    });
    if (form->MostraAoIniciar())
        form->show();
    const int resultado = QApplication::exec();
    web.reset();
    mqtt.reset();
    registro.reset();
    form.reset();
    TKvLogManager::Reset();
    return resultado;
}
