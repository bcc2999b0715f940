#include "TMontagemPrograma.h"

#include "ConfigSerialIni.h"
#include "ContagemProtocolo.h"
#include "Errors.h"
#include "SingleInstance.h"
#include "TFormServidor.h"
#include "TerminationSignals.h"
#include "UKvLog.h"
#include "UKvLogManager.h"

#include <QCoreApplication>
#include <QFile>

TMontagemPrograma::TMontagemPrograma(TModoPrograma AModo, const TLimitesWeb &ALimitesWeb)
    : FModo(AModo)
    , FMqtt(FNucleo.Servico(), FPosto)
    , FWeb(FNucleo.Servico(), FPosto, ContagemProtocolo(FNucleo.ServidorProtocolo()), ALimitesWeb)
{
    FMqtt.SetRegistro(&FRegistro);
    FWeb.SetRegistro(&FRegistro);
    if (FModo == TModoPrograma::ComJanela) {
        FJanela = std::make_unique<TFormServidor>(
            FNucleo.Servico(), FNucleo.ServidorProtocolo(), FPosto);
        FJanela->SetRegistro(&FRegistro);
        return;
    }
    // Without a window, every stable step is a status line when the settings ask for it.
    TServicoBalancas &servico = FNucleo.Servico();
    QObject::connect(&servico, &TServicoBalancas::NovoPeso, &servico,
        [this, &servico](int balanca, const QString &peso) {
            if (servico.Valores().Geral.VisualizarLeituras)
                FSaidaConsole.AdicionaLinha(LinhaNovoPeso(balanca, peso));
        });
}

TMontagemPrograma::~TMontagemPrograma() = default;

int TMontagemPrograma::Executa()
{
    return FModo == TModoPrograma::ComJanela ? ExecutaComJanela() : ExecutaSemJanela();
}

int TMontagemPrograma::ExecutaComJanela()
{
    const TTerminationSignals sinais([this] {
        if (FJanela->Iniciado())
            FJanela->ParaServidor();
        FJanela->EncerraPrograma();
    });
    if (FJanela->MostraAoIniciar())
        FJanela->show();
    return QCoreApplication::exec();
}

int TMontagemPrograma::ExecutaSemJanela()
{
    TServicoBalancas &servico = FNucleo.Servico();
    GaranteArquivoConfiguracao();
    servico.IniciaServidor();
    if (!servico.Iniciado())
        return 1;

    const TTerminationSignals sinais([&servico] {
        servico.ParaServidor();
        servico.EncerraLeitores();
        QCoreApplication::quit();
    });
    return QCoreApplication::exec();
}

// A newcomer without a settings file is told where it is expected and gets one with the
// default values, the same as the window's first page switch writes.
void TMontagemPrograma::GaranteArquivoConfiguracao()
{
    const QString arquivo = ConfigSerialFileName();
    if (QFile::exists(arquivo))
        return;
    FSaidaConsole.AdicionaLinha(QStringLiteral("No se encontró ") + arquivo);
    GravaValoresConfigSerial(arquivo, TValoresConfigSerial());
    FSaidaConsole.AdicionaLinha(QStringLiteral("Configuración por defecto escrita en ") + arquivo);
}

int ExecutaPrograma(
    TModoPrograma AModo, const TAvisoPrograma &AAviso, const TLimitesWeb &ALimitesWeb)
{
    // A kvlog.config that exists but cannot be read stops the program with its message.
    try {
        KvInitializeLogging();
    } catch (const std::exception &e) {
        AAviso(ErrorMessage(e), QCoreApplication::applicationName(), TIconeMensagem::Erro);
        return 1;
    }
    int resultado = 1;
    {
        const TSingleInstance instancia(QStringLiteral("InstanciaIniciada"));
        if (!instancia.Acquired()) {
            AAviso(QStringLiteral("Atención el programa ya está abierto!"),
                QStringLiteral("Atención"), TIconeMensagem::Informacao);
        } else {
            try {
                TMontagemPrograma montagem(AModo, ALimitesWeb);
                resultado = montagem.Executa();
            } catch (const std::exception &e) {
                AAviso(ErrorMessage(e), TituloAplicacao, TIconeMensagem::Erro);
            }
        }
    }
    TKvLogManager::Reset();
    return resultado;
}
