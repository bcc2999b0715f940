/*
 * Builds the bytes of a ticket for an ESC/POS receipt printer. It sends a reset and the PC850 page
 * selection, then a bold centred title and the optional notice in bold reverse. Each label and
 * value line is fitted to ColunasEscPos columns, then the notice comes again, and the ticket ends
 * with a feed and cut. Every text goes through TextoPc850, which keeps printable ASCII and maps
 * other characters through a fixed table, turning any it lacks into '?'.
 */
#include "TBilheteEscPos.h"

#include <QHash>

namespace
{

const QByteArray Reinicia = QByteArrayLiteral("\x1b\x40");
const QByteArray PaginaPc850 = QByteArrayLiteral("\x1b\x74\x02");
const QByteArray Esquerda = QByteArrayLiteral("\x1b\x61\x00");
const QByteArray Centro = QByteArrayLiteral("\x1b\x61\x01");
const QByteArray NegritoLiga = QByteArrayLiteral("\x1b\x45\x01");
const QByteArray NegritoDesliga = QByteArrayLiteral("\x1b\x45\x00");
const QByteArray InversoLiga = QByteArrayLiteral("\x1d\x42\x01");
const QByteArray InversoDesliga = QByteArrayLiteral("\x1d\x42\x00");
// Feeds four lines, then a partial cut after feeding the paper to the cutter.
const QByteArray AvancaECorta = QByteArrayLiteral("\x1b\x64\x04\x1d\x56\x42\x00");

// The characters of the ticket's texts outside ASCII that PC850 holds.
const QHash<char16_t, char> &Pc850()
{
    // Built once, on the first call. Characters absent from it, including control characters such
    // as tab, print as '?'.
    static const QHash<char16_t, char> tabela {
        { u'Ç', '\x80' },
        { u'ü', '\x81' },
        { u'é', '\x82' },
        { u'â', '\x83' },
        { u'ä', '\x84' },
        { u'à', '\x85' },
        { u'ç', '\x87' },
        { u'ê', '\x88' },
        { u'è', '\x8a' },
        { u'ï', '\x8b' },
        { u'î', '\x8c' },
        { u'ì', '\x8d' },
        { u'Ä', '\x8e' },
        { u'É', '\x90' },
        { u'ô', '\x93' },
        { u'ö', '\x94' },
        { u'ò', '\x95' },
        { u'û', '\x96' },
        { u'ù', '\x97' },
        { u'Ö', '\x99' },
        { u'Ü', '\x9a' },
        { u'á', '\xa0' },
        { u'í', '\xa1' },
        { u'ó', '\xa2' },
        { u'ú', '\xa3' },
        { u'ñ', '\xa4' },
        { u'Ñ', '\xa5' },
        { u'ª', '\xa6' },
        { u'º', '\xa7' },
        { u'¿', '\xa8' },
        { u'¡', '\xad' },
        { u'Á', '\xb5' },
        { u'Â', '\xb6' },
        { u'À', '\xb7' },
        { u'ã', '\xc6' },
        { u'Ã', '\xc7' },
        { u'Ê', '\xd2' },
        { u'Í', '\xd6' },
        { u'Ó', '\xe0' },
        { u'Ô', '\xe2' },
        { u'õ', '\xe4' },
        { u'Õ', '\xe5' },
        { u'Ú', '\xe9' },
        { u'°', '\xf8' },
        { u'—', '-' },
    };
    return tabela;
}

QByteArray Linha(const QString &ATexto)
{
    // The newline is appended after conversion because TextoPc850 would turn it into '?'.
    return TextoPc850(ATexto) + '\n';
}

// A value too long for its label's line: on lines of its own, right-aligned when it fits one.
QByteArray ValorSozinho(const QString &AValor)
{
    QByteArray linhas;
    // Cuts the value into chunks of ColunasEscPos characters, each right-justified. Only the last
    // chunk can be short, so a value one and a half lines long prints a full line and then its
    // rest pushed to the right edge.
    for (qsizetype i = 0; i < AValor.size(); i += ColunasEscPos)
        linhas += Linha(AValor.mid(i, ColunasEscPos).rightJustified(ColunasEscPos));
    return linhas;
}

QByteArray LinhaBilhete(const TLinhaBilhete &ALinha)
{
    // espaco is what the line leaves after the label and one space, and the value is padded on the
    // left to fill it. A label as wide as the line or wider leaves it zero or negative, so any
    // non-empty value then goes to its own lines; the label itself is never cut.
    const qsizetype espaco = ColunasEscPos - ALinha.Rotulo.size() - 1;
    if (ALinha.Valor.size() <= espaco)
        return Linha(ALinha.Rotulo + QLatin1Char(' ') + ALinha.Valor.rightJustified(espaco));
    return Linha(ALinha.Rotulo) + ValorSozinho(ALinha.Valor);
}

QByteArray Aviso(const QString &AAviso)
{
    // An empty notice adds no bytes, so a ticket without one has no blank highlighted line.
    if (AAviso.isEmpty())
        return {};
    // Bold and reverse are switched off and alignment returns to the left, so the following lines
    // print plainly.
    return Centro + NegritoLiga + InversoLiga + Linha(AAviso) + InversoDesliga + NegritoDesliga
        + Esquerda;
}

} // namespace

QByteArray TextoPc850(const QString &ATexto)
{
    QByteArray bytes;
    bytes.reserve(ATexto.size());
    for (const QChar c : ATexto) {
        // Each UTF-16 unit yields exactly one byte, which is why one byte per character is
        // reserved. A character outside the Basic Multilingual Plane becomes two '?'.
        if (c.unicode() >= 0x20 && c.unicode() < 0x7f)
            bytes += char(c.unicode());
        else
            bytes += Pc850().value(c.unicode(), '?');
    }
    return bytes;
}

QByteArray BilheteEscPos(const TConteudoBilhete &c)
{
    // The notice is placed both after the title and after the lines, so it shows at the top and
    // the bottom of the ticket.
    QByteArray bytes = Reinicia + PaginaPc850 + Centro + NegritoLiga + Linha(c.Titulo)
        + NegritoDesliga + Esquerda + Aviso(c.Aviso);
    for (const TLinhaBilhete &linha : c.Linhas)
        bytes += LinhaBilhete(linha);
    return bytes + Aviso(c.Aviso) + AvancaECorta;
}
