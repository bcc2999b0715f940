#pragma once

#include "TConfiguracoesDoArquivo.h"
#include "TFaceWeb.h"
#include "TLimitesWeb.h"
#include "TNucleoServidor.h"
#include "TPostoOperador.h"
#include "TPublicadorMqtt.h"
#include "TRegistroPesagens.h"
#include "TSaidaConsole.h"

#include <functional>
#include <memory>

class TFormServidor;

// The two ways the program runs.
enum class TModoPrograma { ComJanela, SemJanela };

// Tells the operator why the program cannot go on: a message box with the window, a status
// line on standard output without one.
using TAvisoPrograma
    = std::function<void(const QString &texto, const QString &titulo, TIconeMensagem icone)>;

// The one place that builds the program, for both modes alike: the operator (the console and
// the settings file, which the window replaces while it lives), the weighing core, the record
// of registered weighings, every face that reads the core (the broker publisher, the web face)
// and, in the window mode, the window that shows it. Members are built in their order and taken
// down in the reverse one: the window first, then the faces, then the core.
class TMontagemPrograma
{
public:
    // The web face's connections follow ALimitesWeb.
    TMontagemPrograma(TModoPrograma AModo, const TLimitesWeb &ALimitesWeb);
    ~TMontagemPrograma();

    // Runs the mode until the program ends and returns the exit status: the window shows
    // itself unless it hid in the tray; without a window the service starts at once (1 when
    // it cannot). A termination request stops the service the normal way first, so the status
    // log shows why the program ended.
    int Executa();

private:
    int ExecutaComJanela();
    int ExecutaSemJanela();
    void GaranteArquivoConfiguracao();

    TModoPrograma FModo;
    TSaidaConsole FSaidaConsole;
    TConfiguracoesDoArquivo FArquivo;
    TPostoOperador FPosto { FSaidaConsole, FArquivo };
    TNucleoServidor FNucleo { FPosto, FPosto };
    TRegistroPesagens FRegistro { FNucleo.Servico(), FPosto };
    TPublicadorMqtt FMqtt;
    TFaceWeb FWeb;
    std::unique_ptr<TFormServidor> FJanela;
};

// Starts the logging and takes the single-instance lock, then builds the program for AModo,
// runs it and takes it down; the application object must exist. When the program cannot start
// (the logging configuration cannot be read, another instance runs) AAviso says why and the
// status is 1.
int ExecutaPrograma(
    TModoPrograma AModo, const TAvisoPrograma &AAviso, const TLimitesWeb &ALimitesWeb);
