#include "EscapesPedido.h"

namespace
{

int ValorHexadecimal(QChar c)
{
    if (c >= u'0' && c <= u'9')
        return c.unicode() - u'0';
    if (c >= u'a' && c <= u'f')
        return c.unicode() - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c.unicode() - u'A' + 10;
    return -1;
}

TPedidoLido Erro(const QString &AMotivo, qsizetype APosicao)
{
    return { {}, QStringLiteral("%1 en la posición %2").arg(AMotivo).arg(APosicao + 1) };
}

} // namespace

TPedidoLido LeEscapesPedido(const QString &ATexto)
{
    QByteArray bytes;
    for (qsizetype i = 0; i < ATexto.size(); ++i) {
        const QChar c = ATexto.at(i);
        if (c != u'\\') {
            if (c.unicode() > 0xFF)
                return Erro(QStringLiteral("Carácter \"%1\" fuera de un byte").arg(c), i);
            bytes += char(c.unicode());
            continue;
        }
        if (i + 1 >= ATexto.size())
            return Erro(QStringLiteral("Barra invertida sin secuencia"), i);
        const QChar escape = ATexto.at(++i);
        if (escape == u'r') {
            bytes += '\r';
        } else if (escape == u'n') {
            bytes += '\n';
        } else if (escape == u't') {
            bytes += '\t';
        } else if (escape == u'\\') {
            bytes += '\\';
        } else if (escape == u'x') {
            const int alto = i + 1 < ATexto.size() ? ValorHexadecimal(ATexto.at(i + 1)) : -1;
            const int baixo = i + 2 < ATexto.size() ? ValorHexadecimal(ATexto.at(i + 2)) : -1;
            if (alto < 0 || baixo < 0)
                return Erro(QStringLiteral("\"\\x\" sin dos dígitos hexadecimales"), i - 1);
            bytes += char(alto * 16 + baixo);
            i += 2;
        } else {
            return Erro(QStringLiteral("Secuencia \"\\%1\" desconocida").arg(escape), i - 1);
        }
    }
    return { bytes, {} };
}

QString EscreveEscapes(QByteArrayView ABytes)
{
    static const char Hexadecimais[] = "0123456789ABCDEF";
    QString texto;
    texto.reserve(ABytes.size());
    for (const char c : ABytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\r')
            texto += QStringLiteral("\\r");
        else if (c == '\n')
            texto += QStringLiteral("\\n");
        else if (c == '\t')
            texto += QStringLiteral("\\t");
        else if (c == '\\')
            texto += QStringLiteral("\\\\");
        else if (byte < 0x20 || byte > 0x7E)
            texto += QStringLiteral("\\x") + QLatin1Char(Hexadecimais[byte >> 4])
                + QLatin1Char(Hexadecimais[byte & 0x0F]);
        else
            texto += QLatin1Char(c);
    }
    return texto;
}
