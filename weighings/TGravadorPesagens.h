#pragma once

#include "TBancoPesagens.h"

#include <QList>
#include <QObject>
#include <QString>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

class QThread;

// Writes records on a thread of its own, with its own connection to the database file, so
// that the main thread never waits for the disk. Records queued while one transaction is being
// written go together into the next one (a group commit): one synchronisation of the disk for
// all of them. Records are stored in the order they were queued, each with the next sequence
// number and a hash chained over the one before, exactly as one transaction per record would
// store them. Each record's outcome is handed back on the main thread once the transaction
// that holds it is on disk, or has failed.
class TGravadorPesagens : public QObject
{
    Q_OBJECT

public:
    // The stored record (with its sequence, identification and hash), or the reason it was
    // not stored.
    using TAoGravar = std::function<void(const TPesagem &APesagem, const QString &AErro)>;

    // AChave signs each record.
    TGravadorPesagens(const QString &AArquivo, std::shared_ptr<const TAssinaturaRegistros> AChave,
        QObject *parent = nullptr);
    // Ends the thread once the records queued are written; outcomes not yet handed back are
    // dropped.
    ~TGravadorPesagens() override;

    const QString &Arquivo() const { return FArquivo; }
    // Queues the record (with its idempotency key, if any); AAoGravar is called on this
    // object's thread with the outcome.
    void Grava(const TGravacao &AGravacao, TAoGravar AAoGravar);
    // Writes what is queued, ends the thread and hands back every outcome before returning.
    void Encerra();

private:
    struct TItem {
        TGravacao Gravacao;
        TAoGravar AoGravar;
        QString Erro;
    };

    void Executa();
    void Termina();
    Q_INVOKABLE void Entrega();

    const QString FArquivo;
    const std::shared_ptr<const TAssinaturaRegistros> FChave;
    QThread *FThread = nullptr;
    std::mutex FTrava;
    std::condition_variable FAcorda;
    // Under FTrava: the records waiting for a transaction, those written and not yet handed
    // back, and the request to end.
    QList<TItem> FFila;
    QList<TItem> FProntos;
    bool FParar = false;
    // Under FTrava: the writer's loop has ended.
    bool FTerminou = false;
};
