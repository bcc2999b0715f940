// The check of a weighings database from the command line.
#include "ConfigSerialIni.h"
#include "Errors.h"
#include "Modos.h"
#include "TAssinaturaRegistros.h"
#include "TBancoPesagens.h"
#include "TRegistroPesagens.h"
#include "TValoresConfigSerial.h"

#include <QCoreApplication>
#include <QJsonDocument>

#include <cstdio>

namespace
{

// "SEQ:HASH" as the broker keeps the head.
TCabecaCadeia LeCabeca(const QString &ATexto)
{
    bool ok = false;
    TCabecaCadeia cabeca { ATexto.section(QLatin1Char(':'), 0, 0).toLongLong(&ok),
        ATexto.section(QLatin1Char(':'), 1).trimmed().toLower().toLatin1() };
    if (!ok || cabeca.Seq < 1 || cabeca.Hash.size() != HashInicial.size())
        throw EInOutError(QStringLiteral("bad --head, not SEQ:HASH: ") + ATexto);
    return cabeca;
}

} // namespace

int VerificaPesagens(int argc, char *argv[], const TOpcoesVerificacao &AOpcoes)
{
    const QCoreApplication app(argc, argv);
    try {
        const QString arquivo = AOpcoes.Arquivo
            ? QString::fromLocal8Bit(AOpcoes.Arquivo)
            : ArquivoPesagens(LeValoresConfigSerial(ConfigSerialFileName(), {}).Registro);
        std::shared_ptr<const TAssinaturaRegistros> chave;
        if (AOpcoes.ChavePublica)
            chave = TAssinaturaRegistros::LePublica(QString::fromLocal8Bit(AOpcoes.ChavePublica));
        std::optional<TCabecaCadeia> ancora;
        if (AOpcoes.Cabeca)
            ancora = LeCabeca(QString::fromLocal8Bit(AOpcoes.Cabeca));
        const TVerificacaoCadeia v = VerificaArquivoPesagens(arquivo, chave, ancora);
        std::printf(
            "%s\n", QJsonDocument(ObjetoVerificacao(v)).toJson(QJsonDocument::Compact).constData());
        return v.Integra() ? 0 : 1;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", ErrorMessage(e).toLocal8Bit().constData());
        return 2;
    }
}
