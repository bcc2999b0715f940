#include "TCortadorQuadros.h"

#include "PalavrasQuadro.h"

TCortadorDelimitado::TCortadorDelimitado(TDelimitadores delimitadores)
    : fDelimitadores(std::move(delimitadores))
    , fNoQuadro(!fDelimitadores.Inicio)
{
    fQuadro.reserve(fDelimitadores.Maximo);
}

QList<QByteArray> TCortadorQuadros::Adiciona(QByteArrayView bytes)
{
    QList<QByteArray> quadros;
    for (const char c : bytes)
        Byte(c, quadros);
    return quadros;
}

void TCortadorDelimitado::Byte(char c, QList<QByteArray> &quadros)
{
    const char b = SemParidade(c);
    const bool inicio = fDelimitadores.Inicio && b == *fDelimitadores.Inicio;
    const bool fim = fDelimitadores.Fins.contains(b);
    if (fDescartando) {
        if (fim || inicio)
            fDescartando = false;
        if (!inicio)
            return;
    }
    if (inicio && (!fNoQuadro || fDelimitadores.ReiniciaNoInicio)) {
        if (fNoQuadro && !fQuadro.isEmpty())
            ContaDescarte();
        fQuadro.clear();
        fNoQuadro = true;
        return;
    }
    if (!fNoQuadro)
        return;
    if (fim) {
        if (!fQuadro.isEmpty() || fDelimitadores.Inicio)
            quadros.append(fQuadro);
        fQuadro.clear();
        fNoQuadro = !fDelimitadores.Inicio;
        return;
    }
    if (fQuadro.size() >= fDelimitadores.Maximo) {
        ContaDescarte();
        fQuadro.clear();
        fNoQuadro = !fDelimitadores.Inicio;
        fDescartando = true;
        return;
    }
    fQuadro.append(c);
}
