/*
 * Runs the chain checks asked for through Pede on a worker thread that is made at the first
 * request. Pede queues each request. Inicia moves every waiting request for the oldest file into
 * FEmCurso and posts one check to FTrabalho. The outcome is posted back to this object's thread
 * and goes to Terminou, which starts the next batch before it answers the finished one.
 */
#include "TVerificadorCadeia.h"

#include "Errors.h"

TVerificadorCadeia::TVerificadorCadeia(QObject *parent)
    : QObject(parent)
{
    FLinha.setObjectName(QStringLiteral("verificacao"));
}

TVerificadorCadeia::~TVerificadorCadeia()
{
    // Stops the worker's event loop, then blocks until the check that is running has returned.
    FLinha.quit();
    FLinha.wait();
}

void TVerificadorCadeia::Pede(const QString &AArquivo, TAoVerificar AAoVerificar)
{
    FEsperando.append({ AArquivo, std::move(AAoVerificar) });
    if (FEmCurso.isEmpty())
        Inicia();
}

// The next verification answers every waiting request for the same file as the oldest one.
void TVerificadorCadeia::Inicia()
{
    const QString arquivo = FEsperando.first().Arquivo;
    for (qsizetype i = 0; i < FEsperando.size();) {
        if (FEsperando[i].Arquivo == arquivo)
            FEmCurso.append(FEsperando.takeAt(i));
        else
            ++i;
    }
    if (!FTrabalho) {
        FTrabalho = new QObject;
        FTrabalho->moveToThread(&FLinha);
        connect(&FLinha, &QThread::finished, FTrabalho, &QObject::deleteLater);
        FLinha.start();
    }
    // The outcome comes back as a call queued to this object, dropped if it has gone.
    QMetaObject::invokeMethod(FTrabalho, [this, arquivo] {
        TResultadoVerificacao resultado;
        try {
            // Runs on FLinha. A failure becomes text in Erro, so no exception leaves the worker
            // thread.
            resultado.Cadeia = VerificaArquivoPesagens(arquivo);
        } catch (const std::exception &e) {
            resultado.Erro = ErrorMessage(e);
        }
        QMetaObject::invokeMethod(
            this, [this, resultado] { Terminou(resultado); }, Qt::QueuedConnection);
    });
}

void TVerificadorCadeia::Terminou(const TResultadoVerificacao &AResultado)
{
    // FEmCurso is emptied before the next batch starts, and the answers go out only after that. A
    // callback that calls Pede therefore sees the next batch's state, not the finished one.
    const QList<TPedido> respondidos = std::exchange(FEmCurso, {});
    if (!FEsperando.isEmpty())
        Inicia();
    for (const TPedido &pedido : respondidos)
        pedido.AoVerificar(AResultado);
}
