#include "DescritorHid.h"

namespace
{

// A short item's prefix: bits 0-1 the data size (3 means 4 bytes), bits 2-3 the type, bits 4-7
// the tag. Usage Page is the global item with tag 0; 0xFE begins a long item.
constexpr quint8 PrefixoItemLongo = 0xFE;
constexpr quint8 MascaraTagTipo = 0xFC;
constexpr quint8 ItemPaginaUso = 0x04;

qsizetype TamanhoDados(quint8 prefixo)
{
    const int codigo = prefixo & 0x03;
    return codigo == 3 ? 4 : codigo;
}

quint32 ValorLittleEndian(QByteArrayView dados)
{
    quint32 valor = 0;
    for (qsizetype i = dados.size() - 1; i >= 0; --i)
        valor = (valor << 8) | quint8(dados[i]);
    return valor;
}

} // namespace

bool DescritorDeBalanca(QByteArrayView ADescritor)
{
    qsizetype i = 0;
    while (i < ADescritor.size()) {
        const auto prefixo = quint8(ADescritor[i]);
        if (prefixo == PrefixoItemLongo) {
            if (i + 1 >= ADescritor.size())
                return false;
            i += 3 + quint8(ADescritor[i + 1]);
            continue;
        }
        const qsizetype tamanho = TamanhoDados(prefixo);
        if (i + 1 + tamanho > ADescritor.size())
            return false;
        if ((prefixo & MascaraTagTipo) == ItemPaginaUso
            && ValorLittleEndian(ADescritor.sliced(i + 1, tamanho)) == PaginaUsoBalancas)
            return true;
        i += 1 + tamanho;
    }
    return false;
}
