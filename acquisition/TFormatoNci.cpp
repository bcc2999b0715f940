#include "TFormatoNci.h"

#include "PalavrasQuadro.h"

#include <utility>

namespace
{

struct TEstadoNci {
    bool Movimento = false;
    bool NoZero = false;
    bool Abaixo = false;
    bool Acima = false;
    bool Liquido = false;
    bool ZeroInicial = false;
    bool Erro = false;
};

// The status bytes, after an optional "S": each holds bits 4 and 5 set; bit 6 of byte 2 and
// later says that another byte follows, and must agree with the bytes sent. The frame comes
// with bit 7 (parity) left out.
std::optional<TEstadoNci> LeEstado(QByteArrayView texto)
{
    if (!texto.isEmpty() && texto.front() == 'S')
        texto = texto.sliced(1);
    if (texto.size() < 2)
        return std::nullopt;
    for (qsizetype i = 0; i < texto.size(); ++i) {
        const char byte = texto[i];
        if ((byte & 0x30) != 0x30)
            return std::nullopt;
        const bool segue = byte & 0x40;
        const bool deveSeguir = i > 0 && i + 1 < texto.size();
        if (segue != deveSeguir)
            return std::nullopt;
    }
    TEstadoNci estado;
    const char b1 = texto[0];
    const char b2 = texto[1];
    estado.Movimento = b1 & 0x01;
    estado.NoZero = b1 & 0x02;
    estado.Abaixo = b2 & 0x01;
    estado.Acima = b2 & 0x02;
    estado.Erro = (b1 & 0x0C) || (b2 & 0x0C);
    if (texto.size() > 2) {
        estado.Liquido = texto[2] & 0x04;
        estado.ZeroInicial = texto[2] & 0x08;
    }
    return estado;
}

// The frame without its leading LF and closing ETX: "<weight><unit>\r\n<status>\r", or the
// status alone "<status>\r".
struct TPartesNci {
    std::optional<QByteArrayView> Peso;
    QByteArrayView Estado;
};

std::optional<TPartesNci> Partes(QByteArrayView quadro)
{
    if (!quadro.endsWith('\r'))
        return std::nullopt;
    quadro.chop(1);
    const qsizetype quebra = quadro.indexOf("\r\n");
    if (quebra < 0)
        return TPartesNci { std::nullopt, quadro };
    return TPartesNci { quadro.first(quebra), quadro.sliced(quebra + 2) };
}

TResultadoQuadro LePeso(QByteArrayView campo, TLeituraBalanca &leitura)
{
    const QByteArrayView texto = SemBrancosQuadro(campo);
    const QByteArrayView numero = SemUnidade(texto);
    const std::optional<TUnidade> unidade = LeUnidade(texto.sliced(numero.size()));
    if (!unidade)
        return TResultadoQuadro::Descarte(TMotivoDescarte::NaoEPeso);
    leitura.Unidade = *unidade;
    if (SoCaracter(numero, '^'))
        leitura.Faixa = TFaixa::Acima;
    else if (SoCaracter(numero, '_'))
        leitura.Faixa = TFaixa::Abaixo;
    else if (SoCaracter(numero, '-'))
        return TResultadoQuadro::Descarte(TMotivoDescarte::RespostaErro);
    else if (!(leitura.Peso = LePesoDecimal(numero)))
        return TResultadoQuadro::Descarte(TMotivoDescarte::Lixo);
    return TResultadoQuadro::De(leitura);
}

// A reply runs from LF to ETX: it holds an LF of its own between weight and status, so only ETX
// ends it. Some scales answer a command they do not know with CR ? LF and no ETX: outside a
// reply, those three bytes are a frame of their own ("\r?"), not the start of one.
class TCortadorNci : public TCortadorQuadros
{
private:
    void Byte(char c, QList<QByteArray> &quadros) override
    {
        const char b = SemParidade(c);
        if (!fNoQuadro) {
            ForaDoQuadro(c, quadros);
            return;
        }
        if (b == TFormatoNci::Etx) {
            quadros.append(std::exchange(fQuadro, {}));
            fNoQuadro = false;
        } else if (fQuadro.size() >= TFormatoNci::MaximoQuadro) {
            ContaDescarte();
            fQuadro.clear();
            fNoQuadro = false;
        } else {
            fQuadro.append(c);
        }
    }

    void ForaDoQuadro(char c, QList<QByteArray> &quadros)
    {
        if (SemParidade(c) != '\n') {
            fPenultimo = std::exchange(fUltimo, c);
            return;
        }
        if (SemParidade(fPenultimo) == '\r' && SemParidade(fUltimo) == '?')
            quadros.append(QByteArray(1, fPenultimo) + fUltimo);
        else
            fNoQuadro = true;
        fPenultimo = fUltimo = 0;
    }

    bool fNoQuadro = false;
    // The last two bytes seen outside a reply.
    char fPenultimo = 0;
    char fUltimo = 0;
};

} // namespace

std::unique_ptr<TCortadorQuadros> TFormatoNci::NovoCortador() const
{
    return std::make_unique<TCortadorNci>();
}

TResultadoQuadro TFormatoNci::Decodifica(QByteArrayView recebido) const
{
    const QByteArray quadro = SemParidade(recebido);
    if (SemBrancosQuadro(quadro) == "?")
        return TResultadoQuadro::Descarte(TMotivoDescarte::RespostaErro);
    const std::optional<TPartesNci> partes = Partes(quadro);
    if (!partes)
        return TResultadoQuadro::Descarte(TMotivoDescarte::Lixo);
    const std::optional<TEstadoNci> estado = LeEstado(partes->Estado);
    if (!estado)
        return TResultadoQuadro::Descarte(TMotivoDescarte::Lixo);
    if (!partes->Peso)
        return TResultadoQuadro::Descarte(TMotivoDescarte::NaoEPeso);
    if (estado->Erro)
        return TResultadoQuadro::Descarte(TMotivoDescarte::RespostaErro);

    TLeituraBalanca leitura;
    const TResultadoQuadro resultado = LePeso(*partes->Peso, leitura);
    if (!resultado.Leitura)
        return resultado;
    leitura.Movimento = estado->Movimento;
    leitura.NoZero = estado->NoZero;
    if (estado->Acima)
        leitura.Faixa = TFaixa::Acima;
    else if (estado->Abaixo)
        leitura.Faixa = TFaixa::Abaixo;
    if (partes->Estado.size() > 2 + (partes->Estado.front() == 'S'))
        leitura.BrutoLiquido = estado->Liquido ? TBrutoLiquido::Liquido : TBrutoLiquido::Bruto;
    leitura.NaoPronta = estado->ZeroInicial;
    return TResultadoQuadro::De(leitura);
}

QByteArray TFormatoNci::Comando(TComandoBalanca comando) const
{
    return comando == TComandoBalanca::Zero ? QByteArrayLiteral("Z\r") : QByteArray();
}

TRespostaComando TFormatoNci::DecodificaResposta(
    TComandoBalanca comando, QByteArrayView recebido) const
{
    const QByteArray quadro = SemParidade(recebido);
    if (comando != TComandoBalanca::Zero)
        return TRespostaComando::Nenhuma;
    if (SemBrancosQuadro(quadro) == "?")
        return TRespostaComando::Recusada;
    const std::optional<TPartesNci> partes = Partes(quadro);
    if (!partes || partes->Peso)
        return TRespostaComando::Nenhuma;
    const std::optional<TEstadoNci> estado = LeEstado(partes->Estado);
    if (!estado)
        return TRespostaComando::Nenhuma;
    // The scale answers a zero request with its status whether it zeroed or not: at zero and
    // free of errors means it did.
    return estado->NoZero && !estado->Erro ? TRespostaComando::Confirmada
                                           : TRespostaComando::Recusada;
}
