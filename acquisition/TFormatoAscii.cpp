#include "TFormatoAscii.h"

#include "PalavrasQuadro.h"

namespace
{

// The stability field, after the two-digit address that indicators on an RS-485 line put first.
QByteArrayView CampoEstabilidade(QByteArrayView campo)
{
    campo = SemBrancosQuadro(campo);
    if (campo.size() == 4 && campo[0] >= '0' && campo[0] <= '9' && campo[1] >= '0'
        && campo[1] <= '9')
        campo = campo.sliced(2);
    return campo;
}

// Gross or net, and the fields that hold the weight and its unit. Some indicators put the
// signed weight right after GS or NT ("GS   12.34", "NT-  1.234") and the unit after a comma;
// others give the weight a field of its own. Either way one or two fields remain: the weight
// with its unit glued on, or the weight and then the unit.
struct TCamposPeso {
    QByteArrayView Tipo;
    QList<QByteArrayView> Peso;
};

TCamposPeso CamposPeso(const QList<QByteArrayView> &campos)
{
    const QByteArrayView segundo = SemBrancosQuadro(campos[1]);
    const QByteArrayView tipo = segundo.first(qMin<qsizetype>(2, segundo.size()));
    const QByteArrayView resto = segundo.sliced(tipo.size());
    QList<QByteArrayView> peso = campos.mid(2);
    if (!SemBrancosQuadro(resto).isEmpty())
        peso.prepend(resto);
    return { tipo, peso };
}

} // namespace

std::unique_ptr<TCortadorQuadros> TFormatoAscii::NovoCortador() const
{
    return std::make_unique<TCortadorDelimitado>(
        TCortadorDelimitado::TDelimitadores { std::nullopt, "\r\n", MaximoLinha, false });
}

TResultadoQuadro TFormatoAscii::Decodifica(QByteArrayView recebido) const
{
    const QByteArray texto = SemParidade(recebido);
    const QList<QByteArrayView> campos = CamposQuadro(SemBrancosQuadro(texto), ',');
    if (campos.size() < 2 || campos.size() > 4)
        return TResultadoQuadro::Descarte(TMotivoDescarte::Lixo);

    TLeituraBalanca leitura;
    const QByteArrayView estabilidade = CampoEstabilidade(campos[0]);
    if (estabilidade == "US")
        leitura.Movimento = true;
    else if (estabilidade == "OL")
        leitura.Faixa = TFaixa::Acima;
    else if (estabilidade == "UL")
        leitura.Faixa = TFaixa::Abaixo;
    else if (estabilidade != "ST")
        return TResultadoQuadro::Descarte(TMotivoDescarte::Lixo);

    const TCamposPeso campoPeso = CamposPeso(campos);
    if (campoPeso.Tipo == "GS")
        leitura.BrutoLiquido = TBrutoLiquido::Bruto;
    else if (campoPeso.Tipo == "NT")
        leitura.BrutoLiquido = TBrutoLiquido::Liquido;
    else if (campoPeso.Tipo == "TR")
        return TResultadoQuadro::Descarte(TMotivoDescarte::NaoEPeso);
    else
        return TResultadoQuadro::Descarte(TMotivoDescarte::Lixo);

    const QList<QByteArrayView> &peso = campoPeso.Peso;
    if (peso.size() != 1 && peso.size() != 2)
        return TResultadoQuadro::Descarte(TMotivoDescarte::Lixo);
    const QByteArrayView numero = peso.size() == 2 ? peso[0] : SemUnidade(peso[0]);
    const QByteArrayView nomeUnidade
        = peso.size() == 2 ? peso[1] : SemBrancosQuadro(peso[0]).sliced(numero.size());
    const std::optional<TUnidade> unidade = LeUnidade(nomeUnidade);
    if (!unidade)
        return TResultadoQuadro::Descarte(TMotivoDescarte::NaoEPeso);
    leitura.Unidade = *unidade;
    leitura.Peso = LePesoDecimal(numero);
    // Over or under range the weight field may hold bars or nothing.
    if (!leitura.Peso && leitura.Faixa == TFaixa::Normal)
        return TResultadoQuadro::Descarte(TMotivoDescarte::Lixo);
    return TResultadoQuadro::De(leitura);
}
