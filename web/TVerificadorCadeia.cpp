#include "TVerificadorCadeia.h"

#include "Errors.h"

#include <QThread>

TVerificadorCadeia::TVerificadorCadeia(QObject *parent)
    : QObject(parent)
{
}

TVerificadorCadeia::~TVerificadorCadeia()
{
    if (FLinha) {
        FLinha->wait();
        delete FLinha;
    }
}

void TVerificadorCadeia::Pede(const QString &AArquivo, TAoVerificar AAoVerificar)
{
    FEsperando.append({ AArquivo, std::move(AAoVerificar) });
    if (!FLinha)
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
    FLinha = QThread::create([this, arquivo] {
        try {
            FResultado = { VerificaArquivoPesagens(arquivo), QString() };
        } catch (const std::exception &e) {
            FResultado = { std::nullopt, ErrorMessage(e) };
        }
    });
    FLinha->setObjectName(QStringLiteral("verificacao"));
    connect(FLinha, &QThread::finished, this, &TVerificadorCadeia::Terminou);
    FLinha->start();
}

void TVerificadorCadeia::Terminou()
{
    FLinha->wait();
    delete std::exchange(FLinha, nullptr);
    const QList<TPedido> respondidos = std::exchange(FEmCurso, {});
    const TResultadoVerificacao resultado = FResultado;
    if (!FEsperando.isEmpty())
        Inicia();
    for (const TPedido &pedido : respondidos)
        pedido.AoVerificar(resultado);
}
