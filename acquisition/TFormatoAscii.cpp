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

} // namespace

std::unique_ptr<TCortadorQuadros> TFormatoAscii::NovoCortador() const
{
    return std::make_unique<TCortadorDelimitado>(
        TCortadorDelimitado::TDelimitadores { std::nullopt, "\r\n", MaximoLinha, false });
}

TResultadoQuadro TFormatoAscii::Decodifica(QByteArrayView quadro) const
{
    const QList<QByteArrayView> campos = CamposQuadro(SemBrancosQuadro(quadro), ',');
    if (campos.size() != 3 && campos.size() != 4)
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

    const QByteArrayView tipo = SemBrancosQuadro(campos[1]);
    if (tipo == "GS")
        leitura.BrutoLiquido = TBrutoLiquido::Bruto;
    else if (tipo == "NT")
        leitura.BrutoLiquido = TBrutoLiquido::Liquido;
    else if (tipo == "TR")
        return TResultadoQuadro::Descarte(TMotivoDescarte::NaoEPeso);
    else
        return TResultadoQuadro::Descarte(TMotivoDescarte::Lixo);

    const QByteArrayView numero = campos.size() == 4 ? campos[2] : SemUnidade(campos[2]);
    const QByteArrayView nomeUnidade
        = campos.size() == 4 ? campos[3] : SemBrancosQuadro(campos[2]).sliced(numero.size());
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
