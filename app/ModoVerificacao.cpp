// The check of a weighings database from the command line.
#include "ConfigSerialIni.h"
#include "Errors.h"
#include "Modos.h"
#include "TBancoPesagens.h"
#include "TRegistroPesagens.h"
#include "TValoresConfigSerial.h"

#include <QCoreApplication>
#include <QJsonDocument>

#include <cstdio>

int VerificaPesagens(int argc, char *argv[], const char *AArquivo)
{
    const QCoreApplication app(argc, argv);
    const QString arquivo = AArquivo
        ? QString::fromLocal8Bit(AArquivo)
        : ArquivoPesagens(LeValoresConfigSerial(ConfigSerialFileName(), {}).Registro);
    try {
        const TVerificacaoCadeia v = VerificaArquivoPesagens(arquivo);
        std::printf(
            "%s\n", QJsonDocument(ObjetoVerificacao(v)).toJson(QJsonDocument::Compact).constData());
        return v.Integra() ? 0 : 1;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", ErrorMessage(e).toLocal8Bit().constData());
        return 2;
    }
}
