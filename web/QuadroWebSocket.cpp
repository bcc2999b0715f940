#include "QuadroWebSocket.h"

#include <QtEndian>

namespace
{

constexpr char FinalTexto = char(0x81);
constexpr qsizetype MaiorComprimentoCurto = 125;
constexpr quint8 Comprimento16 = 126;
constexpr quint8 Comprimento64 = 127;

} // namespace

QByteArray QuadroTextoWebSocket(const QByteArray &AUtf8)
{
    const auto comprimento = quint64(AUtf8.size());
    QByteArray quadro;
    quadro.reserve(AUtf8.size() + 10);
    quadro.append(FinalTexto);
    if (AUtf8.size() <= MaiorComprimentoCurto) {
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
    quadro.append(AUtf8);
    return quadro;
}
