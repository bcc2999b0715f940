// Ticket rendering time: a completed two-pass ticket drawn a given number of times as a PDF on
// the 80 mm roll, as a PDF on A5 and as ESC/POS bytes, on the offscreen platform. The web face
// draws a ticket on the main thread, so this is how long one request holds it. Prints, per
// form, the median and the slowest time in milliseconds and the size in bytes:
//   ticket_render TIMES  ->  "roll median_ms max_ms bytes" / "a5 ..." / "escpos ..."
#include "TBilheteEscPos.h"
#include "TBilhetePdf.h"
#include "TConteudoBilhete.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace
{

TPesagem Passagem(qint64 ASeq, const QString &APeso, const QString &APassagem)
{
    TPesagem p;
    p.Seq = ASeq;
    p.Id = IdPesagem(1, ASeq);
    p.Momento = QDateTime::currentDateTimeUtc();
    p.Visor = p.Peso = APeso;
    p.Unidade = QStringLiteral("kg");
    p.BrutoLiquido = QStringLiteral("gross");
    p.Formato = QStringLiteral("toledo");
    p.Origem = QStringLiteral("serial:/dev/ttyUSB0");
    p.Referencia = QStringLiteral("T-1001");
    p.Passagem = APassagem;
    p.Veiculo = QStringLiteral("AB-1234");
    p.Produto = QStringLiteral("Trigo");
    p.Operador = QStringLiteral("Ana");
    p.Hash = QByteArray(64, 'e');
    return p;
}

void Mede(const char *ANome, int AVezes, const std::function<QByteArray()> &ADesenha)
{
    std::vector<double> tempos;
    qsizetype tamanho = 0;
    for (int i = 0; i < AVezes; ++i) {
        QElapsedTimer relogio;
        relogio.start();
        tamanho = ADesenha().size();
        tempos.push_back(double(relogio.nsecsElapsed()) / 1e6);
    }
    std::sort(tempos.begin(), tempos.end());
    std::printf("%s %.2f %.2f %lld\n", ANome, tempos[tempos.size() / 2], tempos.back(),
        static_cast<long long>(tamanho));
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const int vezes = std::max(1, argc > 1 ? std::atoi(argv[1]) : 200);
    const TPesagem primeira = Passagem(1, QStringLiteral("12500"), QStringLiteral("first"));
    const TPesagem segunda = Passagem(2, QStringLiteral("4300"), QStringLiteral("second"));
    const TConteudoBilhete conteudo = ConteudoBilhete({ segunda, TBilhete { primeira, segunda },
        QStringLiteral("19.1.1"), QString(64, u'c'), {} });
    Mede("roll", vezes, [&] { return BilhetePdf(conteudo, TPapelBilhete::Rolo80); });
    Mede("a5", vezes, [&] { return BilhetePdf(conteudo, TPapelBilhete::A5); });
    Mede("escpos", vezes, [&] { return BilheteEscPos(conteudo); });
    return 0;
}
