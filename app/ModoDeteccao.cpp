// Detection of a scale from the command line.
#include "ConfigSerialIni.h"
#include "Errors.h"
#include "GravaDeteccao.h"
#include "Modos.h"
#include "TAssinaturaRegistros.h"
#include "TBancoPesagens.h"
#include "TDetectorBalanca.h"
#include "TRegistroPesagens.h"
#include "TValoresConfigSerial.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>

namespace
{

void Imprime(const QStringList &ALinhas)
{
    for (const QString &linha : ALinhas)
        std::printf("%s\n", linha.toLocal8Bit().constData());
    std::fflush(stdout);
}

// The settings that --write stored, as settings events of the weighings database, when the
// record of weighings is on and its file is there: the server would take them for a file
// changed by hand. Without a database there is no record to account for.
void AnotaMudanca(const QString &AArquivo)
{
    const TValoresConfigSerial valores = LeValoresConfigSerial(AArquivo, {});
    const QString banco = ArquivoPesagens(valores.Registro);
    if (!valores.Registro.Ativo || !QFileInfo::exists(banco))
        return;
    TBancoPesagens pesagens(banco, TBancoPesagens::TModo::Escrita,
        TAssinaturaRegistros::CarregaOuCria(ArquivoChaveRegistros(banco)));
    AtualizaConfiguracao(pesagens, valores, OrigemDeteccao);
}

} // namespace

int DetectaBalanca(int argc, char *argv[], const TOpcoesDeteccao &AOpcoes)
{
    QCoreApplication app(argc, argv);
    TDetectorBalanca detector;
    TResultadoDeteccao resultado;
    QObject::connect(
        &detector, &TDetectorBalanca::Terminou, &app, [&](const TResultadoDeteccao &r) {
            resultado = r;
            QCoreApplication::exit(0);
        });
    QMetaObject::invokeMethod(
        &app,
        [&] {
            detector.Inicia(
                QString::fromLocal8Bit(AOpcoes.Alvo), std::chrono::seconds(AOpcoes.Segundos));
        },
        Qt::QueuedConnection);
    app.exec();
    Imprime(DescreveDeteccao(resultado));
    if (resultado.Estado == TResultadoDeteccao::TEstado::Erro)
        return 2;
    if (!resultado.Encontrada())
        return 1;
    if (AOpcoes.Grava) {
        const QString arquivo = ConfigSerialFileName();
        try {
            GravaDeteccao(arquivo, AOpcoes.Balanca, resultado);
            AnotaMudanca(arquivo);
        } catch (const std::exception &e) {
            std::fprintf(stderr, "%s\n", ErrorMessage(e).toLocal8Bit().constData());
            return 2;
        }
        Imprime({ QStringLiteral("Guardado para la balanza %1 en %2")
                      .arg(AOpcoes.Balanca)
                      .arg(arquivo) });
    }
    return 0;
}
