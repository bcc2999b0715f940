#include "TConteudoBilhete.h"

#include <QStringList>

namespace
{

QString OuSemValor(const QString &ATexto)
{
    return ATexto.trimmed().isEmpty() ? SemValor : ATexto;
}

// A weight with the unit its scale shows, when the format gives one.
QString ComUnidade(const QString &APeso, const QString &AUnidade)
{
    return AUnidade.isEmpty() ? APeso : APeso + QLatin1Char(' ') + AUnidade;
}

QString DataHora(const QDateTime &AMomento)
{
    return AMomento.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss 'UTC'"));
}

// A pass: its weight, its record and its time.
QString Passagem(const TPesagem &p)
{
    return QStringLiteral("%1 (%2, %3)")
        .arg(ComUnidade(p.Peso, p.Unidade), p.Id, DataHora(p.Momento));
}

// The preset tares that the scale gave with the weights.
QString TarasPreset(const QList<TPesagem> &APesagens)
{
    QStringList taras;
    for (const TPesagem &p : APesagens)
        if (!p.Tara.isEmpty())
            taras << ComUnidade(p.Tara, p.Unidade);
    return OuSemValor(taras.join(QStringLiteral(" / ")));
}

QList<TLinhaBilhete> LinhasPesos(const TDadosBilhete &d)
{
    const TPesagem &p = d.Pesagem;
    if (!d.Par) {
        const QString designacao
            = p.BrutoLiquido == QLatin1String("net") ? QStringLiteral("N") : QStringLiteral("G");
        return { { QStringLiteral("Peso (%1)").arg(designacao), ComUnidade(p.Peso, p.Unidade) },
            { QStringLiteral("Tara preset (PT)"), TarasPreset({ p }) } };
    }
    const TBilhete &b = *d.Par;
    QList<TLinhaBilhete> linhas { { QStringLiteral("1ª pesada"), Passagem(b.Primeira) },
        { QStringLiteral("2ª pesada"), b.Segunda ? Passagem(*b.Segunda) : NaoPesado } };
    TPesosBilhete pesos { SemValor, SemValor, SemValor };
    QList<TPesagem> passagens { b.Primeira };
    if (b.Segunda) {
        pesos = PesosBilhete(b.Primeira, *b.Segunda);
        pesos = { ComUnidade(pesos.Bruto, p.Unidade), ComUnidade(pesos.Tara, p.Unidade),
            ComUnidade(pesos.Liquido, p.Unidade) };
        passagens << *b.Segunda;
    }
    linhas << TLinhaBilhete { QStringLiteral("Bruto (G)"), pesos.Bruto }
           << TLinhaBilhete { QStringLiteral("Tara (T)"), pesos.Tara }
           << TLinhaBilhete { QStringLiteral("Neto (N)"), pesos.Liquido }
           << TLinhaBilhete { QStringLiteral("Tara preset (PT)"), TarasPreset(passagens) };
    return linhas;
}

// A field of the ticket: the second pass's when it gives one, else the first's.
QString CampoBilhete(const TDadosBilhete &d, QString TPesagem::*ACampo)
{
    if (!d.Par)
        return OuSemValor(d.Pesagem.*ACampo);
    if (d.Par->Segunda && !((*d.Par->Segunda).*ACampo).trimmed().isEmpty())
        return (*d.Par->Segunda).*ACampo;
    return OuSemValor(d.Par->Primeira.*ACampo);
}

// "REGISTRO NO VERIFICADO: 1-000003 mismatch", one per record of the ticket that fails.
QString Aviso(const TDadosBilhete &d)
{
    QList<TPesagem> pesagens { d.Pesagem };
    if (d.Par) {
        pesagens = { d.Par->Primeira };
        if (d.Par->Segunda)
            pesagens << *d.Par->Segunda;
    }
    QStringList falhas;
    for (const TPesagem &p : std::as_const(pesagens))
        if (p.Conferencia != TConferencia::Confere)
            falhas << p.Id + QLatin1Char(' ') + NomeConferencia(p.Conferencia);
    return falhas.isEmpty()
        ? QString()
        : QStringLiteral("REGISTRO NO VERIFICADO: ") + falhas.join(QStringLiteral(", "));
}

} // namespace

TConteudoBilhete ConteudoBilhete(const TDadosBilhete &d)
{
    const TPesagem &p = d.Pesagem;
    QList<TLinhaBilhete> linhas { { QStringLiteral("Pesaje"), p.Id },
        { QStringLiteral("Secuencia"), QString::number(p.Seq) },
        { QStringLiteral("Fecha y hora"), DataHora(p.Momento) },
        { QStringLiteral("Báscula"), QString::number(p.Balanca) },
        { QStringLiteral("Origen"), OuSemValor(p.Origem) },
        { QStringLiteral("Formato"), OuSemValor(p.Formato) },
        { QStringLiteral("Unidad"), OuSemValor(p.Unidade) } };
    linhas << LinhasPesos(d);
    linhas << TLinhaBilhete { QStringLiteral("Referencia"), CampoBilhete(d, &TPesagem::Referencia) }
           << TLinhaBilhete { QStringLiteral("Vehículo"), CampoBilhete(d, &TPesagem::Veiculo) }
           << TLinhaBilhete { QStringLiteral("Producto"), CampoBilhete(d, &TPesagem::Produto) }
           << TLinhaBilhete { QStringLiteral("Operador"), CampoBilhete(d, &TPesagem::Operador) }
           << TLinhaBilhete { QStringLiteral("Versión"), OuSemValor(d.Versao) }
           << TLinhaBilhete { QStringLiteral("Ejecutable SHA-256"), OuSemValor(d.ResumoExecutavel) }
           << TLinhaBilhete { QStringLiteral("Hash"),
                  OuSemValor(QString::fromLatin1(p.Hash.left(16))) }
           << TLinhaBilhete { QStringLiteral("Huella de la clave"), OuSemValor(d.ImpressaoChave) };
    return { QStringLiteral("TICKET DE PESAJE"), Aviso(d), linhas };
}
