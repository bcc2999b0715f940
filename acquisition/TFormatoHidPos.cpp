#include "TFormatoHidPos.h"

#include <optional>

namespace
{

// The scale status values of the usage page (Scale Status, 0x70 + n).
enum TEstadoHid : quint8 {
    Falha = 1,
    EstavelNoZero = 2,
    EmMovimento = 3,
    Estavel = 4,
    AbaixoDeZero = 5,
    AcimaDoLimite = 6,
    PedeCalibracao = 7,
    PedeReZero = 8,
};

// The weight units of the usage page (Weight Unit, 0x50 + n) that the server names; taels,
// grains, pennyweights, avoirdupois tons and troy ounces are not among them.
std::optional<TUnidade> UnidadeHid(quint8 codigo)
{
    switch (codigo) {
    case 1:
        return TUnidade::Mg;
    case 2:
        return TUnidade::G;
    case 3:
        return TUnidade::Kg;
    case 4:
        return TUnidade::Ct;
    case 8:
        return TUnidade::T;
    case 11:
        return TUnidade::Oz;
    case 12:
        return TUnidade::Lb;
    default:
        return std::nullopt;
    }
}

// The raw weight scaled by a power of ten: a negative power gives decimals, a positive one
// trailing zeros.
TPesoDecimal PesoEscalado(qint64 bruto, int expoente)
{
    if (expoente <= 0)
        return { bruto, -expoente };
    for (int i = 0; i < expoente; ++i)
        bruto *= 10;
    return { bruto, 0 };
}

// hidraw hands over one report per read; a stream that carries several (a stand-in device, a
// relay) is cut into reports of the data report's size, each starting at its report ID.
class TCortadorRelatorios : public TCortadorQuadros
{
private:
    void Byte(char c, QList<QByteArray> &quadros) override
    {
        if (fQuadro.isEmpty() && c != TFormatoHidPos::IdRelatorioDados) {
            ContaDescarte();
            return;
        }
        fQuadro += c;
        if (fQuadro.size() == TFormatoHidPos::TamanhoRelatorio)
            quadros << std::exchange(fQuadro, {});
    }
};

} // namespace

std::unique_ptr<TCortadorQuadros> TFormatoHidPos::NovoCortador() const
{
    return std::make_unique<TCortadorRelatorios>();
}

TResultadoQuadro TFormatoHidPos::Decodifica(QByteArrayView quadro) const
{
    if (quadro.size() != TamanhoRelatorio)
        return TResultadoQuadro::Descarte(TMotivoDescarte::ComprimentoInvalido);
    if (quadro[0] != IdRelatorioDados)
        return TResultadoQuadro::Descarte(TMotivoDescarte::NaoEPeso);
    const auto estado = quint8(quadro[1]);
    if (estado == Falha)
        return TResultadoQuadro::Descarte(TMotivoDescarte::RespostaErro);
    if (estado < Falha || estado > PedeReZero)
        return TResultadoQuadro::Descarte(TMotivoDescarte::Lixo);
    const std::optional<TUnidade> unidade = UnidadeHid(quint8(quadro[2]));
    if (!unidade)
        return TResultadoQuadro::Descarte(TMotivoDescarte::NaoEPeso);

    // A power of ten beyond the digits of an exact weight is no scale's.
    const int byteExpoente = quint8(quadro[3]);
    const int expoente = byteExpoente >= 0x80 ? byteExpoente - 0x100 : byteExpoente;
    if (expoente < -MaximoExpoente || expoente > MaximoExpoente)
        return TResultadoQuadro::Descarte(TMotivoDescarte::Lixo);

    TLeituraBalanca leitura;
    leitura.Unidade = *unidade;
    const qint64 bruto = quint8(quadro[4]) | (quint8(quadro[5]) << 8);
    // Under zero the report carries the weight's magnitude.
    leitura.Peso = PesoEscalado(estado == AbaixoDeZero ? -bruto : bruto, expoente);
    leitura.Movimento = estado == EmMovimento;
    leitura.NoZero = estado == EstavelNoZero;
    leitura.NaoPronta = estado == PedeCalibracao || estado == PedeReZero;
    if (estado == AcimaDoLimite)
        leitura.Faixa = TFaixa::Acima;
    return TResultadoQuadro::De(leitura);
}
