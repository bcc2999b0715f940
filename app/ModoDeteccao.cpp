// Detection of a scale from the command line.
#include "ConfigSerialIni.h"
#include "Errors.h"
#include "GravaDeteccao.h"
#include "Modos.h"
#include "TDetectorBalanca.h"

#include <QCoreApplication>

#include <cstdio>

namespace
{

void Imprime(const QStringList &ALinhas)
{
    for (const QString &linha : ALinhas)
        std::printf("%s\n", linha.toLocal8Bit().constData());
    std::fflush(stdout);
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
