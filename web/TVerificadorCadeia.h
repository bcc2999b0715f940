#pragma once

#include "TBancoPesagens.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QThread>
#include <functional>
#include <optional>

// What a verification gave: the chain's outcome, or the reason it could not be read.
struct TResultadoVerificacao {
    std::optional<TVerificacaoCadeia> Cadeia;
    QString Erro;
};

// Verifications of the chain of registered weighings asked for by clients, on one worker thread
// (started at the first request, kept until the end), each with its own read-only connection to
// the file, so that walking a long chain never holds up the main thread. One runs at a time:
// the requests that come while it runs are answered together by the next one, which starts
// when it ends, so that every answer covers at least the records stored when it was asked.
class TVerificadorCadeia : public QObject
{
    Q_OBJECT

public:
    using TAoVerificar = std::function<void(const TResultadoVerificacao &)>;

    explicit TVerificadorCadeia(QObject *parent = nullptr);
    // Waits for the verification that runs to end; the requests still waiting get no answer.
    ~TVerificadorCadeia() override;

    // Verifies the file AArquivo; AAoVerificar is called later, on this object's thread.
    void Pede(const QString &AArquivo, TAoVerificar AAoVerificar);

private:
    struct TPedido {
        QString Arquivo;
        TAoVerificar AoVerificar;
    };

    void Inicia();
    void Terminou(const TResultadoVerificacao &AResultado);

    QList<TPedido> FEsperando;
    // Answered by the verification that runs; empty while none runs.
    QList<TPedido> FEmCurso;
    QThread FLinha;
    // Lives on FLinha: the verifications are calls queued to it.
    QObject *FTrabalho = nullptr;
};
