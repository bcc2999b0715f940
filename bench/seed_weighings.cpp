// Writes COUNT registered weighings, with their hash chain, into the database file FILE (made
// when missing), for the benchmarks of long listings and verifications:
//   seed_weighings FILE COUNT
#include "TBancoPesagens.h"

#include <QCoreApplication>
#include <QDateTime>
#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: seed_weighings FILE COUNT\n");
        return 2;
    }
    const int count = QByteArray(argv[2]).toInt();
    TBancoPesagens database(QString::fromLocal8Bit(argv[1]));
    const QDateTime start = QDateTime::currentDateTimeUtc();
    constexpr int Batch = 5000;
    for (int done = 0; done < count;) {
        QList<TGravacao> batch;
        for (; done < count && batch.size() < Batch; ++done) {
            TPesagem p;
            p.Momento = start.addMSecs(done);
            p.Balanca = 1 + done % 2;
            p.Visor = p.Peso = QString::number(1000 + done % 9000);
            p.Origem = QStringLiteral("serial:/dev/ttyS0");
            p.Cliente = QStringLiteral("127.0.0.1");
            p.Referencia = QStringLiteral("ticket %1").arg(done);
            batch << TGravacao { p, {} };
        }
        database.Grava(batch);
    }
    return 0;
}
