// The check of a weighings database from the command line.
#include "ConfigSerialIni.h"
#include "Errors.h"
#include "Modos.h"
#include "TBancoPesagens.h"
#include "TRegistroPesagens.h"
#include "TValoresConfigSerial.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

int VerificaPesagens(int argc, char *argv[], const char *AArquivo)
{
    const QCoreApplication app(argc, argv);
    const QString arquivo = AArquivo
        ? QString::fromLocal8Bit(AArquivo)
        : ArquivoPesagens(LeValoresConfigSerial(ConfigSerialFileName(), {}).Registro);
    try {
        const TVerificacaoCadeia v = VerificaArquivoPesagens(arquivo);
        const QJsonObject resultado { { QStringLiteral("ok"), v.Integra() },
            { QStringLiteral("count"), v.Registros },
            { QStringLiteral("firstBad"),
                v.PrimeiroRuim ? QJsonValue(*v.PrimeiroRuim) : QJsonValue(QJsonValue::Null) } };
        std::printf("%s\n", QJsonDocument(resultado).toJson(QJsonDocument::Compact).constData());
        return v.Integra() ? 0 : 1;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", ErrorMessage(e).toLocal8Bit().constData());
        return 2;
    }
}
