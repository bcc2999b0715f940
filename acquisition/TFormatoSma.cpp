#include "TFormatoSma.h"

#include "PalavrasQuadro.h"

namespace
{

bool RespostaDeErro(QByteArrayView quadro)
{
    const QByteArrayView texto = SemBrancosQuadro(quadro);
    return texto == "?" || texto == "!";
}

} // namespace

std::unique_ptr<TCortadorQuadros> TFormatoSma::NovoCortador() const
{
    // Every reply begins with LF, so an LF inside a frame means the previous one was cut.
    return std::make_unique<TCortadorDelimitado>(
        TCortadorDelimitado::TDelimitadores { '\n', "\r", MaximoQuadro, true });
}

TResultadoQuadro TFormatoSma::Decodifica(QByteArrayView recebido) const
{
    const QByteArray quadro = SemParidade(recebido);
    if (RespostaDeErro(quadro))
        return TResultadoQuadro::Descarte(TMotivoDescarte::RespostaErro);
    // Some scales leave the unit's trailing blanks out: "g" instead of "g  ".
    if (quadro.size() < TamanhoResposta - 2 || quadro.size() > TamanhoResposta)
        return TResultadoQuadro::Descarte(TMotivoDescarte::ComprimentoInvalido);

    TLeituraBalanca leitura;
    switch (quadro[0]) {
    case 'Z':
        leitura.NoZero = true;
        break;
    case 'O':
        leitura.Faixa = TFaixa::Acima;
        break;
    case 'U':
        leitura.Faixa = TFaixa::Abaixo;
        break;
    case 'E':
    case 'I':
    case 'T':
        return TResultadoQuadro::Descarte(TMotivoDescarte::RespostaErro);
    case ' ':
        break;
    default:
        return TResultadoQuadro::Descarte(TMotivoDescarte::Lixo);
    }
    if (quadro[1] < '1' || quadro[1] > '8')
        return TResultadoQuadro::Descarte(TMotivoDescarte::Lixo);
    switch (quadro[2]) {
    case 'G':
    case 'g':
        leitura.BrutoLiquido = TBrutoLiquido::Bruto;
        break;
    case 'N':
    case 'n':
        leitura.BrutoLiquido = TBrutoLiquido::Liquido;
        break;
    case 'T':
        return TResultadoQuadro::Descarte(TMotivoDescarte::NaoEPeso);
    default:
        return TResultadoQuadro::Descarte(TMotivoDescarte::Lixo);
    }
    if (quadro[3] != 'M' && quadro[3] != ' ')
        return TResultadoQuadro::Descarte(TMotivoDescarte::Lixo);
    leitura.Movimento = quadro[3] == 'M';

    const std::optional<TUnidade> unidade = LeUnidade(quadro.sliced(15));
    if (!unidade)
        return TResultadoQuadro::Descarte(TMotivoDescarte::NaoEPeso);
    leitura.Unidade = *unidade;
    leitura.Peso = LePesoDecimal(quadro.sliced(5, 10));
    // Out of range a scale may show bars instead of a weight; in range a weight must parse.
    if (!leitura.Peso && leitura.Faixa == TFaixa::Normal)
        return TResultadoQuadro::Descarte(TMotivoDescarte::Lixo);
    return TResultadoQuadro::De(leitura);
}

QByteArray TFormatoSma::Comando(TComandoBalanca comando) const
{
    switch (comando) {
    case TComandoBalanca::Zero:
        return QByteArrayLiteral("\nZ\r");
    case TComandoBalanca::Tara:
        return QByteArrayLiteral("\nT\r");
    case TComandoBalanca::LimpaTara:
        return QByteArrayLiteral("\nC\r");
    }
    return {};
}

TRespostaComando TFormatoSma::DecodificaResposta(
    TComandoBalanca comando, QByteArrayView recebido) const
{
    const QByteArray quadro = SemParidade(recebido);
    if (RespostaDeErro(quadro))
        return TRespostaComando::Recusada;
    if (quadro.size() < TamanhoResposta - 2 || quadro.size() > TamanhoResposta)
        return TRespostaComando::Nenhuma;
    // The command is answered with the standard reply; its status says whether zeroing or
    // taring failed.
    const char estado = quadro[0];
    if (estado == 'E' && comando == TComandoBalanca::Zero)
        return TRespostaComando::Recusada;
    if (estado == 'T' && comando != TComandoBalanca::Zero)
        return TRespostaComando::Recusada;
    return Decodifica(quadro).Leitura ? TRespostaComando::Confirmada : TRespostaComando::Nenhuma;
}
