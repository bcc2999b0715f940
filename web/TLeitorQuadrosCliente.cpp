#include "TLeitorQuadrosCliente.h"

#include <QtEndian>

namespace
{

constexpr quint8 OpContinuacao = 0x0;
constexpr quint8 OpBinario = 0x2;
constexpr quint8 OpFechamento = 0x8;
constexpr quint8 OpPing = 0x9;
constexpr quint8 OpPong = 0xa;
constexpr quint8 BitFinal = 0x80;
constexpr quint8 BitsReservados = 0x70;
constexpr quint8 BitMascara = 0x80;
constexpr quint8 BitControle = 0x08;
// The longest length of the one-byte form, which is also the longest control frame.
constexpr quint64 MaiorCurto = 125;
constexpr quint16 ErroProtocolo = 1002;
constexpr quint16 MensagemGrande = 1009;

TQuadroCliente Erro(quint16 AStatus)
{
    TQuadroCliente quadro;
    quadro.Tipo = TQuadroCliente::TTipo::Erro;
    quadro.Status = AStatus;
    return quadro;
}

// The opcode, flags and mask bit of a frame's first two bytes break no rule of its own.
bool CabecaValida(quint8 APrimeiro, quint8 ASegundo)
{
    const quint8 opcode = APrimeiro & 0x0f;
    if ((APrimeiro & BitsReservados) != 0 || (ASegundo & BitMascara) == 0)
        return false;
    if ((opcode & BitControle) == 0)
        return opcode <= OpBinario;
    return opcode <= OpPong && (APrimeiro & BitFinal) != 0 && (ASegundo & 0x7f) <= MaiorCurto;
}

QByteArray Desmascara(QByteArrayView ACarga, QByteArrayView AMascara)
{
    QByteArray carga = ACarga.toByteArray();
    for (qsizetype i = 0; i < carga.size(); ++i)
        carga[i] = char(carga[i] ^ AMascara[i % 4]);
    return carga;
}

} // namespace

TQuadroCliente TLeitorQuadrosCliente::Le(QByteArrayView ADados)
{
    if (ADados.size() < 2)
        return {};
    const auto primeiro = quint8(ADados[0]);
    const auto segundo = quint8(ADados[1]);
    const quint8 opcode = primeiro & 0x0f;
    const bool controle = (opcode & BitControle) != 0;
    if (!CabecaValida(primeiro, segundo)
        || (!controle && (opcode == OpContinuacao) != (FMensagem >= 0)))
        return Erro(ErroProtocolo);

    // The length in the shortest of its three forms, as the protocol requires.
    qsizetype cabeca = 2;
    quint64 comprimento = segundo & 0x7f;
    if (comprimento == 126) {
        if (ADados.size() < 4)
            return {};
        comprimento = qFromBigEndian<quint16>(ADados.data() + 2);
        cabeca += 2;
        if (comprimento <= MaiorCurto)
            return Erro(ErroProtocolo);
    } else if (comprimento == 127) {
        if (ADados.size() < 10)
            return {};
        comprimento = qFromBigEndian<quint64>(ADados.data() + 2);
        cabeca += 8;
        if (comprimento <= 0xffff || (comprimento >> 63) != 0)
            return Erro(ErroProtocolo);
    }
    const quint64 mensagem = (controle ? 0 : quint64(qMax<qint64>(FMensagem, 0))) + comprimento;
    if (mensagem > quint64(FMaximoMensagem))
        return Erro(MensagemGrande);
    const qsizetype mascara = cabeca;
    cabeca += 4;
    if (ADados.size() < cabeca || quint64(ADados.size() - cabeca) < comprimento)
        return {};

    TQuadroCliente quadro;
    quadro.Tamanho = cabeca + qsizetype(comprimento);
    if (!controle) {
        FMensagem = (primeiro & BitFinal) != 0 ? -1 : qint64(mensagem);
        quadro.Tipo = TQuadroCliente::TTipo::Dados;
        return quadro;
    }
    quadro.Carga
        = Desmascara(ADados.sliced(cabeca, qsizetype(comprimento)), ADados.sliced(mascara, 4));
    if (opcode == OpFechamento && quadro.Carga.size() == 1)
        return Erro(ErroProtocolo);
    quadro.Tipo = opcode == OpPing ? TQuadroCliente::TTipo::Ping
        : opcode == OpPong         ? TQuadroCliente::TTipo::Pong
                                   : TQuadroCliente::TTipo::Fechamento;
    return quadro;
}
