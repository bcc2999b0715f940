#include "TEstadoPesagem.h"

namespace
{

QString Origem(const TInstantaneoBalanca &i)
{
    if (!i.TemOrigem())
        return QString();
    if (!i.PorRede)
        return i.NomeTipo + QLatin1Char(':') + i.Dispositivo;
    return QStringLiteral("%1:%2:%3").arg(i.NomeTipo, i.Host).arg(i.PortaEthernet);
}

TFaixaPeso Faixa(const TLeituraBalanca &ALeitura)
{
    if (ALeitura.Faixa == TFaixa::Acima)
        return TFaixaPeso::Acima;
    if (ALeitura.Faixa == TFaixa::Abaixo)
        return TFaixaPeso::Abaixo;
    return TFaixaPeso::Dentro;
}

// A scale with a format of its own tells what its stable reading was and what it shows now.
void LeFormato(const TInstantaneoBalanca &i, TEstadoPesagem &e)
{
    e.Formato = i.Formato;
    if (const std::optional<TLeituraBalanca> &estavel = i.LeituraEstavel) {
        e.Unidade = NomeUnidade(estavel->Unidade);
        if (estavel->BrutoLiquido != TBrutoLiquido::Nenhum)
            e.BrutoLiquido = NomeBrutoLiquido(estavel->BrutoLiquido);
        if (estavel->Tara)
            e.Tara = estavel->Tara->Texto();
    }
    if (const std::optional<TLeituraBalanca> &viva = i.LeituraViva) {
        e.EmMovimento = viva->Movimento || viva->NaoPronta;
        e.Faixa = Faixa(*viva);
    }
}

} // namespace

TEstadoPesagem EstadoPesagem(const TInstantaneoBalanca &i)
{
    TEstadoPesagem e;
    e.Balanca = i.Balanca;
    e.Estado = i.Estado;
    e.TemPesoEstavel = i.EstavelEm.isValid();
    e.Visor = i.PesoEstavel;
    e.Peso = i.PesoEstavel.trimmed();
    e.Formato = FormatoDigitos;
    e.Origem = Origem(i);
    e.UtilizaPassaZero = i.UtilizaPassaZero;
    e.PassouZero = i.PassouZero;
    if (!i.Formato.isEmpty())
        LeFormato(i, e);
    return e;
}
