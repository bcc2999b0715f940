// The service mode: the weighing service and the query protocol from ConfigSerial.ini, with no
// window.
#include "ConfigSerialIni.h"
#include "ConsoleEcho.h"
#include "ContagemProtocolo.h"
#include "Errors.h"
#include "Modos.h"
#include "OpenFilesLimit.h"
#include "SingleInstance.h"
#include "TConfiguracoesDoArquivo.h"
#include "TFaceWeb.h"
#include "TPublicadorMqtt.h"
#include "TRegistroPesagens.h"
#include "TSaidaConsole.h"
#include "TServicoBalancas.h"
#include "TServidorProtocolo.h"
#include "TerminationSignals.h"
#include "UKvLog.h"
#include "UKvLogManager.h"

#include <QCoreApplication>
#include <QFile>

namespace
{

// A newcomer without a settings file is told where it is expected and gets one with the
// default values, the same as the window's first page switch writes.
void GaranteArquivoConfiguracao(TSaidaConsole &ASaida)
{
    const QString arquivo = ConfigSerialFileName();
    if (QFile::exists(arquivo))
        return;
    ASaida.AdicionaLinha(QStringLiteral("No se encontró ") + arquivo);
    GravaValoresConfigSerial(arquivo, TValoresConfigSerial());
    ASaida.AdicionaLinha(QStringLiteral("Configuración por defecto escrita en ") + arquivo);
}

int ExecutaServico(TSaidaConsole &ASaida, const TLimitesWeb &ALimitesWeb)
{
    TConfiguracoesDoArquivo fonte;
    TServidorProtocolo servidor(ASaida);
    TServicoBalancas servico(ASaida, fonte, servidor);
    servidor.SetServico(&servico);
    TRegistroPesagens registro(servico, ASaida);
    TPublicadorMqtt mqtt(servico, ASaida);
    mqtt.SetRegistro(&registro);
    TFaceWeb web(servico, ASaida, ContagemProtocolo(servidor), ALimitesWeb);
    web.SetRegistro(&registro);
    QObject::connect(&servico, &TServicoBalancas::NovoPeso, &servico,
        [&](const QString &nome, const QString &peso) {
            if (servico.Valores().Geral.VisualizarLeituras)
                ASaida.AdicionaLinha(nome + QLatin1Char(' ') + peso);
        });

    GaranteArquivoConfiguracao(ASaida);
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

} // namespace

int ExecutaSemJanela(int argc, char *argv[])
{
    // The web face's share of connections follows the limit of open files in force.
    const TLimitesWeb limitesWeb = TLimitesWeb::ParaLimiteDeArquivos(RaiseOpenFilesLimit());
    QCoreApplication app(argc, argv);
    TSaidaConsole saida;
    try {
        KvInitializeLogging();
    } catch (const std::exception &e) {
        saida.AdicionaLinha(ErrorMessage(e));
        return 1;
    }
    const TSingleInstance instancia(QStringLiteral("InstanciaIniciada"));
    if (!instancia.Acquired()) {
        saida.AdicionaLinha(QStringLiteral("Atención el programa ya está abierto!"));
        TKvLogManager::Reset();
        return 1;
    }
    int resultado = 1;
    try {
        resultado = ExecutaServico(saida, limitesWeb);
    } catch (const std::exception &e) {
        saida.AdicionaLinha(ErrorMessage(e));
    }
    TKvLogManager::Reset();
    return resultado;
}
