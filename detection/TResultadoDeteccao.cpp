#include "TResultadoDeteccao.h"

#include "EscapesPedido.h"

namespace
{

QString DescreveAjuste(const TAjusteLinha &a)
{
    const QString paridade = a.Paridade == QSerialPort::EvenParity ? QStringLiteral("par")
        : a.Paridade == QSerialPort::OddParity                     ? QStringLiteral("impar")
                                                                   : QStringLiteral("ninguna");
    return QStringLiteral("Enlace: %1 baudios, %2 bits de datos, paridad %3, 1 bit de parada (%4)")
        .arg(a.Velocidade)
        .arg(int(a.Bits))
        .arg(paridade, a.Texto());
}

QString DescreveLeitura(const TLeituraBalanca &l)
{
    QStringList partes;
    partes << QStringLiteral("peso %1%2")
                  .arg(l.Peso ? l.Peso->Texto() : QStringLiteral("-"),
                      l.Unidade == TUnidade::Nenhuma
                          ? QString()
                          : QStringLiteral(" ") + NomeUnidade(l.Unidade));
    partes << (l.Movimento ? QStringLiteral("en movimiento") : QStringLiteral("estable"));
    if (l.BrutoLiquido != TBrutoLiquido::Nenhum)
        partes << (l.BrutoLiquido == TBrutoLiquido::Bruto ? QStringLiteral("bruto")
                                                          : QStringLiteral("neto"));
    if (l.Tara)
        partes << QStringLiteral("tara %1").arg(l.Tara->Texto());
    if (l.Faixa != TFaixa::Normal)
        partes << (l.Faixa == TFaixa::Acima ? QStringLiteral("sobre el rango")
                                            : QStringLiteral("bajo el rango"));
    return partes.join(QStringLiteral(", "));
}

QString Segundos(qint64 ms)
{
    return QString::number(double(ms) / 1000.0, 'f', 1);
}

} // namespace

QStringList DescreveDeteccao(const TResultadoDeteccao &r)
{
    using TEstado = TResultadoDeteccao::TEstado;
    QStringList linhas;
    switch (r.Estado) {
    case TEstado::Erro:
        return { QStringLiteral("No se puede detectar en %1: %2").arg(r.Alvo, r.Erro) };
    case TEstado::Cancelada:
        return { QStringLiteral("Detección cancelada en %1").arg(r.Alvo) };
    case TEstado::NaoEncontrada:
        linhas << QStringLiteral(
            "No se encontró ninguna balanza en %1 (%2 ajustes probados en %3 s)")
                      .arg(r.Alvo)
                      .arg(r.AjustesTentados)
                      .arg(Segundos(r.Milissegundos));
        if (r.Vistos.isEmpty())
            linhas << QStringLiteral("  No llegó ningún byte.");
        for (const auto &[ajuste, bytes] : r.Vistos)
            linhas << QStringLiteral("  Visto con %1: \"%2\"").arg(ajuste, EscreveEscapes(bytes));
        if (!r.Recusados.isEmpty())
            linhas << QStringLiteral("  El dispositivo rechazó %1 ajustes: %2")
                          .arg(r.Recusados.size())
                          .arg(r.Recusados.join(QStringLiteral(", ")));
        return linhas;
    case TEstado::Encontrada:
        break;
    }
    const TLeituraFormato &l = r.Leitura;
    linhas << QStringLiteral("Balanza encontrada en %1").arg(r.Alvo);
    if (r.Usb) {
        linhas << QStringLiteral("  Balanza USB de punto de venta (HID, página de uso 0x8D)");
        linhas << QStringLiteral("  Tiempo: %1 s").arg(Segundos(r.Milissegundos));
        return linhas;
    }
    if (r.Ajuste)
        linhas << QStringLiteral("  ") + DescreveAjuste(*r.Ajuste);
    if (l.Formato.isEmpty()) {
        linhas << QStringLiteral("  Formato: números sueltos (Formato vacío)");
        const TPropostaNumeros &n = *l.Numeros;
        linhas << QStringLiteral("  ExpRegular=%1 PosicaoInicial=%2 TamanhoString=%3 "
                                 "StartString=%4 StopString=%5")
                      .arg(n.ExpRegular)
                      .arg(n.PosicaoInicial)
                      .arg(n.TamanhoString)
                      .arg(n.StartString, n.StopString);
        linhas << QStringLiteral("  Muestra: peso %1").arg(n.Peso);
    } else {
        linhas << QStringLiteral("  Formato: %1 (%2)")
                      .arg(l.Formato,
                          r.PorPedido ? QStringLiteral("responde cuando se le pide")
                                      : QStringLiteral("envía sin que se le pida"));
        if (l.Amostra)
            linhas << QStringLiteral("  Muestra: ") + DescreveLeitura(*l.Amostra);
    }
    linhas << QStringLiteral("  Trama: \"%1\"").arg(EscreveEscapes(l.QuadroAmostra));
    linhas << QStringLiteral("  Confianza: %1 % (%2 de %3 tramas leídas)")
                  .arg(qRound(l.Confianca() * 100))
                  .arg(l.Lidos)
                  .arg(l.Quadros);
    linhas << QStringLiteral("  Tiempo: %1 s").arg(Segundos(r.Milissegundos));
    return linhas;
}
