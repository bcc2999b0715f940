#include "TGravadorPesagens.h"

#include "Errors.h"
#include "TBancoPesagens.h"

#include <QThread>
#include <memory>

namespace
{

// The most records one transaction takes; more wait for the next one.
constexpr qsizetype LoteMaximo = 512;

} // namespace

TGravadorPesagens::TGravadorPesagens(
    const QString &AArquivo, std::shared_ptr<const TAssinaturaRegistros> AChave, QObject *parent)
    : QObject(parent)
    , FArquivo(AArquivo)
    , FChave(std::move(AChave))
{
    FThread = QThread::create([this] { Executa(); });
    FThread->setObjectName(QStringLiteral("pesagens"));
    FThread->start();
}

TGravadorPesagens::~TGravadorPesagens()
{
    Termina();
}

void TGravadorPesagens::Grava(const TGravacao &AGravacao, TAoGravar AAoGravar)
{
    {
        const std::lock_guard trava(FTrava);
        FFila.append({ AGravacao, std::move(AAoGravar), {} });
    }
    FAcorda.notify_one();
}

void TGravadorPesagens::Encerra()
{
    Termina();
    Entrega();
}

void TGravadorPesagens::Termina()
{
    if (!FThread)
        return;
    {
        std::unique_lock trava(FTrava);
        FParar = true;
        FAcorda.notify_all();
        // The writer's end is awaited under FTrava as well as joined: ThreadSanitizer cannot
        // see QThread's join, and this object (its lock and condition) goes away after it.
        FAcorda.wait(trava, [this] { return FTerminou; });
    }
    // The thread never waits for this one, so the join cannot deadlock.
    FThread->wait();
    delete FThread;
    FThread = nullptr;
}

// The writer's loop: waits for records, writes all those waiting in one transaction, hands
// their outcomes back, and ends when asked once the queue is empty. The connection is opened
// on this thread (a Qt SQL connection belongs to the thread that made it), and tried again for
// the next records when it could not be opened.
void TGravadorPesagens::Executa()
{
    std::unique_ptr<TBancoPesagens> banco;
    for (;;) {
        QList<TItem> lote;
        {
            std::unique_lock trava(FTrava);
            FAcorda.wait(trava, [this] { return FParar || !FFila.isEmpty(); });
            if (FFila.isEmpty())
                break;
            const qsizetype quantos = std::min(FFila.size(), LoteMaximo);
            lote = FFila.first(quantos);
            FFila.remove(0, quantos);
        }
        QList<TGravacao> gravacoes;
        for (const TItem &item : std::as_const(lote))
            gravacoes.append(item.Gravacao);
        QString erro;
        try {
            if (!banco)
                banco = std::make_unique<TBancoPesagens>(
                    FArquivo, TBancoPesagens::TModo::Escrita, FChave);
            banco->Grava(gravacoes);
        } catch (const std::exception &e) {
            erro = ErrorMessage(e);
        }
        for (qsizetype i = 0; i < lote.size(); ++i) {
            if (erro.isEmpty())
                lote[i].Gravacao = gravacoes[i];
            lote[i].Erro = erro;
        }
        bool avisa = false;
        {
            const std::lock_guard trava(FTrava);
            avisa = FProntos.isEmpty();
            FProntos.append(lote);
        }
        // The records pass through FTrava, which ThreadSanitizer sees; only a wake-up without
        // data goes through Qt's queue, by name, so that no call object of ours crosses it.
        if (avisa)
            QMetaObject::invokeMethod(this, "Entrega", Qt::QueuedConnection);
    }
    banco.reset();
    // Told under FTrava, the writer's last use of this object: see Termina.
    const std::lock_guard trava(FTrava);
    FTerminou = true;
    FAcorda.notify_all();
}

void TGravadorPesagens::Entrega()
{
    QList<TItem> prontos;
    {
        const std::lock_guard trava(FTrava);
        prontos.swap(FProntos);
    }
    for (const TItem &item : std::as_const(prontos))
        item.AoGravar(item.Gravacao.Pesagem, item.Erro);
}
