#include "TFormatoSics.h"

#include "PalavrasQuadro.h"

namespace
{

bool ErroGeral(QByteArrayView palavra)
{
    return palavra == "ES" || palavra == "ET" || palavra == "EL";
}

// "S S <value> <unit>" and "S D ...": the value may stand apart from its sign, the unit may be
// missing; a unit that is no weight unit (pieces, percent) is no weight.
TResultadoQuadro LeituraComValor(const QList<QByteArrayView> &palavras, bool movimento)
{
    QList<QByteArrayView> valor = palavras.mid(2);
    if (valor.isEmpty())
        return TResultadoQuadro::Descarte(TMotivoDescarte::ComprimentoInvalido);
    TLeituraBalanca leitura;
    leitura.Movimento = movimento;
    if (valor.size() >= 2 && !LePesoDecimal(valor.back())) {
        const std::optional<TUnidade> unidade = LeUnidade(valor.back());
        if (!unidade)
            return TResultadoQuadro::Descarte(TMotivoDescarte::NaoEPeso);
        leitura.Unidade = *unidade;
        valor.removeLast();
    }
    QByteArray texto;
    for (const QByteArrayView parte : valor)
        texto += parte;
    leitura.Peso = LePesoDecimal(texto);
    if (!leitura.Peso)
        return TResultadoQuadro::Descarte(TMotivoDescarte::Lixo);
    return TResultadoQuadro::De(leitura);
}

QByteArrayView NomeComando(TComandoBalanca comando)
{
    switch (comando) {
    case TComandoBalanca::Zero:
        return "Z";
    case TComandoBalanca::Tara:
        return "T";
    case TComandoBalanca::LimpaTara:
        return "TAC";
    }
    return {};
}

} // namespace

std::unique_ptr<TCortadorQuadros> TFormatoSics::NovoCortador() const
{
    return std::make_unique<TCortadorDelimitado>(
        TCortadorDelimitado::TDelimitadores { std::nullopt, "\r\n", MaximoLinha, false });
}

TResultadoQuadro TFormatoSics::Decodifica(QByteArrayView recebido) const
{
    const QByteArray quadro = SemParidade(recebido);
    const QList<QByteArrayView> palavras = PalavrasQuadro(quadro);
    if (palavras.isEmpty())
        return TResultadoQuadro::Descarte(TMotivoDescarte::ComprimentoInvalido);
    if (palavras.size() == 1 && ErroGeral(palavras.front()))
        return TResultadoQuadro::Descarte(TMotivoDescarte::RespostaErro);
    if (palavras.front() != "S")
        return TResultadoQuadro::Descarte(
            palavras.front() == "Z" || palavras.front() == "T" || palavras.front() == "TAC"
                ? TMotivoDescarte::NaoEPeso
                : TMotivoDescarte::Lixo);
    if (palavras.size() < 2 || palavras[1].size() != 1)
        return TResultadoQuadro::Descarte(TMotivoDescarte::Lixo);

    TLeituraBalanca leitura;
    switch (palavras[1].front()) {
    case 'S':
        return LeituraComValor(palavras, false);
    case 'D':
        return LeituraComValor(palavras, true);
    case '+':
        leitura.Faixa = TFaixa::Acima;
        return TResultadoQuadro::De(leitura);
    case '-':
        leitura.Faixa = TFaixa::Abaixo;
        return TResultadoQuadro::De(leitura);
    case 'I':
    case 'E':
        return TResultadoQuadro::Descarte(TMotivoDescarte::RespostaErro);
    case 'A':
        return TResultadoQuadro::Descarte(TMotivoDescarte::NaoEPeso);
    default:
        return TResultadoQuadro::Descarte(TMotivoDescarte::Lixo);
    }
}

QByteArray TFormatoSics::Comando(TComandoBalanca comando) const
{
    return NomeComando(comando).toByteArray() + "\r\n";
}

TRespostaComando TFormatoSics::DecodificaResposta(
    TComandoBalanca comando, QByteArrayView recebido) const
{
    const QByteArray quadro = SemParidade(recebido);
    const QList<QByteArrayView> palavras = PalavrasQuadro(quadro);
    if (palavras.size() == 1 && ErroGeral(palavras.front()))
        return TRespostaComando::Recusada;
    if (palavras.size() < 2 || palavras.front() != NomeComando(comando))
        return TRespostaComando::Nenhuma;
    const QByteArrayView estado = palavras[1];
    // A tare is confirmed with the tare value ("T S 5.00 kg"), zero and clear tare with "A"
    // (some balances add "D" once done).
    const bool confirmada
        = comando == TComandoBalanca::Tara ? estado == "S" : estado == "A" || estado == "D";
    if (confirmada)
        return TRespostaComando::Confirmada;
    if (estado == "I" || estado == "+" || estado == "-" || estado == "L" || estado == "E")
        return TRespostaComando::Recusada;
    return TRespostaComando::Nenhuma;
}
