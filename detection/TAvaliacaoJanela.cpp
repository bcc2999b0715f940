#include "TAvaliacaoJanela.h"

#include "PalavrasQuadro.h"

#include <algorithm>
#include <bit>

namespace
{

constexpr qsizetype MaximoGuardado = 16384;
constexpr qsizetype TamanhoInicio = 64;
constexpr double ConfiancaMinima = 0.75;

std::unique_ptr<TCortadorQuadros> NovoCortadorDeLinhas()
{
    return std::make_unique<TCortadorDelimitado>(TCortadorDelimitado::TDelimitadores {
        std::nullopt, QByteArrayLiteral("\r\n\x03"), 256, false });
}

} // namespace

TAvaliacaoJanela::TAvaliacaoJanela(bool ADescartaPrimeiro)
    : fLinhas(NovoCortadorDeLinhas())
    , fDescartaPrimeiro(ADescartaPrimeiro)
{
    for (const QString &nome : NomesFormatosBalanca()) {
        std::shared_ptr<const TFormatoBalanca> formato = CriaFormatoBalanca(nome);
        if (!formato)
            continue;
        TFormatoNaJanela f;
        f.Cortador = formato->NovoCortador();
        f.Leitura.Formato = nome;
        f.Formato = std::move(formato);
        fFormatos.push_back(std::move(f));
    }
}

QList<QByteArray> TAvaliacaoJanela::SemPrimeiro(
    QList<QByteArray> quadros, bool &primeiroVisto) const
{
    if (fDescartaPrimeiro && !primeiroVisto && !quadros.isEmpty()) {
        quadros.removeFirst();
        primeiroVisto = true;
    }
    return quadros;
}

QList<TQuadroVisto> TAvaliacaoJanela::Adiciona(QByteArrayView ABytes)
{
    fTotal += ABytes.size();
    if (fInicio.size() < TamanhoInicio)
        fInicio.append(ABytes.first(qMin(ABytes.size(), TamanhoInicio - fInicio.size())));
    if (fTodos.size() < MaximoGuardado)
        fTodos.append(ABytes.first(qMin(ABytes.size(), MaximoGuardado - fTodos.size())));

    QList<QList<TQuadroVisto>> novos;
    for (TFormatoNaJanela &f : fFormatos) {
        QList<TQuadroVisto> vistos;
        for (const QByteArray &quadro :
            SemPrimeiro(f.Cortador->Adiciona(ABytes), f.PrimeiroVisto)) {
            ++f.Leitura.Quadros;
            const TResultadoQuadro resultado = f.Formato->Decodifica(quadro);
            // The formats read a 7-bit line with parity at 8 bits too, leaving bit 7 out; the
            // detection looks for the line's own setting, so such frames do not match this one
            // (ParidadeDeSeteBits then points at the 7-bit setting).
            const bool lido
                = resultado.Leitura && resultado.Leitura->Peso && !TemBitParidade(quadro);
            if (lido) {
                ++f.Leitura.Lidos;
                f.Leitura.Amostra = resultado.Leitura;
                f.Leitura.QuadroAmostra = quadro;
            }
            vistos.append({ quadro, lido ? f.Leitura.Formato : QString() });
        }
        novos.append(vistos);
    }
    QList<TQuadroVisto> linhas;
    for (const QByteArray &quadro : SemPrimeiro(fLinhas->Adiciona(ABytes), fPrimeiraLinhaVista)) {
        if (fQuadrosDeLinha.size() < MaximoGuardado / 16)
            fQuadrosDeLinha.append(quadro);
        linhas.append({ quadro, QString() });
    }

    const QString lider = Lider();
    for (std::size_t i = 0; i < fFormatos.size(); ++i)
        if (!lider.isEmpty() && fFormatos[i].Leitura.Formato == lider)
            return novos.at(qsizetype(i));
    return linhas;
}

QString TAvaliacaoJanela::Lider() const
{
    const TFormatoNaJanela *lider = nullptr;
    for (const TFormatoNaJanela &f : fFormatos)
        if (f.Leitura.Lidos > 0 && (!lider || f.Leitura.Lidos > lider->Leitura.Lidos))
            lider = &f;
    return lider ? lider->Leitura.Formato : QString();
}

TLeituraFormato TAvaliacaoJanela::Leitura(const QString &AFormato) const
{
    if (AFormato.isEmpty()) {
        TLeituraFormato leitura;
        leitura.Quadros = fQuadrosDeLinha.size();
        leitura.Numeros = PropoeNumeros(fQuadrosDeLinha, 1);
        if (leitura.Numeros) {
            leitura.Lidos = leitura.Numeros->Lidos;
            leitura.QuadroAmostra = fQuadrosDeLinha.constLast();
        }
        return leitura;
    }
    for (const TFormatoNaJanela &f : fFormatos)
        if (f.Leitura.Formato == AFormato)
            return f.Leitura;
    return {};
}

std::optional<TLeituraFormato> TAvaliacaoJanela::Reconhecida(qsizetype AMinimo) const
{
    const TFormatoNaJanela *melhor = nullptr;
    for (const TFormatoNaJanela &f : fFormatos) {
        if (f.Leitura.Lidos < AMinimo || f.Leitura.Confianca() < ConfiancaMinima)
            continue;
        if (!melhor || f.Leitura.Lidos > melhor->Leitura.Lidos)
            melhor = &f;
    }
    if (melhor)
        return melhor->Leitura;
    if (fQuadrosDeLinha.size() < AMinimo || Lider() != QString())
        return std::nullopt;
    TLeituraFormato numeros = Leitura(QString());
    if (!numeros.Numeros)
        return std::nullopt;
    return numeros;
}

std::optional<char> TAvaliacaoJanela::ParidadeDeSeteBits(qsizetype AMinimo) const
{
    const bool oitavoBit
        = std::any_of(fTodos.cbegin(), fTodos.cend(), [](char c) { return (c & 0x80) != 0; });
    if (!oitavoBit)
        return std::nullopt;
    TAvaliacaoJanela seteBits(fDescartaPrimeiro);
    QByteArray mascarados = fTodos;
    for (char &c : mascarados)
        c = char(c & 0x7f);
    seteBits.Adiciona(mascarados);
    if (!seteBits.Reconhecida(AMinimo))
        return std::nullopt;
    qsizetype par = 0;
    for (const char c : std::as_const(fTodos)) {
        const auto u = static_cast<unsigned char>(c);
        const bool bitDeParidade = (u & 0x80) != 0;
        const bool umsImpares = (std::popcount(unsigned(u & 0x7f)) & 1) != 0;
        par += bitDeParidade == umsImpares;
    }
    // A few bytes may be cut where the window began.
    const qsizetype folga = fTodos.size() / 50 + 1;
    if (par >= fTodos.size() - folga)
        return 'E';
    if (par <= folga)
        return 'O';
    return std::nullopt;
}
