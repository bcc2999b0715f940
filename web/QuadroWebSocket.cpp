#include "QuadroWebSocket.h"

#include <QtEndian>

namespace
{

constexpr char BitFinal = char(0x80);
constexpr qsizetype MaiorComprimentoCurto = 125;
constexpr quint8 Comprimento16 = 126;
constexpr quint8 Comprimento64 = 127;

} // namespace

QByteArray QuadroWebSocket(char AOpcode, const QByteArray &ACarga)
{
    const auto comprimento = quint64(ACarga.size());
    QByteArray quadro;
    quadro.reserve(ACarga.size() + 10);
    quadro.append(char(BitFinal | AOpcode));
    if (ACarga.size() <= MaiorComprimentoCurto) {
        quadro.append(char(comprimento));
    } else if (comprimento <= 0xffff) {
        char bytes[2];
        qToBigEndian(quint16(comprimento), bytes);
        quadro.append(char(Comprimento16)).append(bytes, sizeof bytes);
    } else {
        char bytes[8];
        qToBigEndian(comprimento, bytes);
        quadro.append(char(Comprimento64)).append(bytes, sizeof bytes);
    }
    quadro.append(ACarga);
    return quadro;
}

QByteArray QuadroFechamentoWebSocket(quint16 AStatus)
{
    char status[2];
    qToBigEndian(AStatus, status);
    return QuadroWebSocket(OpcodeFechamento, QByteArray(status, sizeof status));
}
