#include "TCicloFormato.h"

#include <cmath>

namespace
{

double Valor(const TPesoDecimal &APeso)
{
    return double(APeso.Mantissa) / std::pow(10.0, APeso.Decimais);
}

} // namespace

bool LeituraEstavel(const TLeituraBalanca &ALeitura)
{
    return ALeitura.Peso && !ALeitura.Movimento && ALeitura.Faixa == TFaixa::Normal
        && !ALeitura.NaoPronta;
}

double PesoBruto(const TLeituraBalanca &ALeitura)
{
    double bruto = ALeitura.Peso ? Valor(*ALeitura.Peso) : 0;
    if (ALeitura.BrutoLiquido == TBrutoLiquido::Liquido && ALeitura.Tara)
        bruto += Valor(*ALeitura.Tara);
    return bruto;
}

TCicloFormato AvaliaCiclo(const TFormatoBalanca &AFormato, const QList<QByteArray> &AQuadros)
{
    TCicloFormato ciclo;
    for (const QByteArray &quadro : AQuadros) {
        const TResultadoQuadro resultado = AFormato.Decodifica(quadro);
        if (resultado.Leitura)
            ciclo.Viva = resultado.Leitura;
        else if (resultado.Motivo != TMotivoDescarte::NaoEPeso)
            ++ciclo.Descartados;
    }
    if (ciclo.Viva && LeituraEstavel(*ciclo.Viva))
        ciclo.Estavel = ciclo.Viva;
    return ciclo;
}
