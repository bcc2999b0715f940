#include "PalavrasQuadro.h"

namespace
{

bool EBranco(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool ELetra(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

} // namespace

QList<QByteArrayView> PalavrasQuadro(QByteArrayView quadro)
{
    QList<QByteArrayView> palavras;
    qsizetype inicio = -1;
    for (qsizetype i = 0; i <= quadro.size(); ++i) {
        const bool branco = i == quadro.size() || EBranco(quadro[i]);
        if (!branco && inicio < 0)
            inicio = i;
        if (branco && inicio >= 0) {
            palavras.append(quadro.sliced(inicio, i - inicio));
            inicio = -1;
        }
    }
    return palavras;
}

QList<QByteArrayView> CamposQuadro(QByteArrayView quadro, char separador)
{
    QList<QByteArrayView> campos;
    for (qsizetype fim; (fim = quadro.indexOf(separador)) >= 0; quadro = quadro.sliced(fim + 1))
        campos.append(quadro.first(fim));
    campos.append(quadro);
    return campos;
}

QByteArrayView SemBrancosQuadro(QByteArrayView quadro)
{
    while (!quadro.isEmpty() && EBranco(quadro.front()))
        quadro = quadro.sliced(1);
    while (!quadro.isEmpty() && EBranco(quadro.back()))
        quadro.chop(1);
    return quadro;
}

QByteArrayView SemUnidade(QByteArrayView texto)
{
    texto = SemBrancosQuadro(texto);
    while (!texto.isEmpty() && ELetra(texto.back()))
        texto.chop(1);
    return texto;
}

bool SoCaracter(QByteArrayView texto, char c)
{
    bool algum = false;
    for (const char x : texto) {
        if (x == c)
            algum = true;
        else if (!EBranco(x))
            return false;
    }
    return algum;
}

char SemParidade(char c)
{
    return char(c & 0x7F);
}

QByteArray SemParidade(QByteArrayView quadro)
{
    QByteArray texto(quadro.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < quadro.size(); ++i)
        texto[i] = SemParidade(quadro[i]);
    return texto;
}

bool TemBitParidade(QByteArrayView quadro)
{
    for (const char c : quadro) {
        if (c != SemParidade(c))
            return true;
    }
    return false;
}
