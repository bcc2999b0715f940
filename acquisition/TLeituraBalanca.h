#pragma once

#include <QByteArrayView>
#include <QString>
#include <optional>

// A weight as the scale shows it: an exact signed decimal, never a double. 12.50 is the
// mantissa 1250 with 2 decimals, so the display keeps the scale's decimals ("12.50", "-0.35").
struct TPesoDecimal {
    qint64 Mantissa = 0;
    int Decimais = 0;

    // The weight as the scale shows it: a minus sign when negative, no plus sign, no leading
    // zeros, and as many decimals as the scale sends.
    QString Texto() const;
    friend bool operator==(const TPesoDecimal &, const TPesoDecimal &) = default;
};

// Reads a signed decimal as scales write it: blanks around, an optional sign (blanks may stand
// between the sign and the digits in fixed-width fields), digits with at most one decimal point.
// Nothing else is accepted; too many digits for an exact value is no weight either.
std::optional<TPesoDecimal> LePesoDecimal(QByteArrayView texto);

// Milligrams and carats are the units of laboratory and jewellery balances.
enum class TUnidade { Nenhuma, Kg, G, Lb, Oz, T, Mg, Ct };
enum class TBrutoLiquido { Nenhum, Bruto, Liquido };
enum class TFaixa { Normal, Acima, Abaixo };

// Reads a unit name ("kg", "g", "lb", "oz", "t", "mg", "ct", any case, blanks around); an empty
// text is no unit; any other name (pieces, percent) is not a weight unit and gives nothing.
std::optional<TUnidade> LeUnidade(QByteArrayView texto);
// "kg", "g", "lb", "oz", "t", "mg", "ct", or an empty text for no unit.
QString NomeUnidade(TUnidade unidade);
// "gross", "net", or an empty text for neither, as every face and the record name them.
QString NomeBrutoLiquido(TBrutoLiquido brutoLiquido);

// What one frame of a scale says. The weight is missing where the scale shows none (over or
// under range in formats that send bars or no value). Formats that know nothing of a field
// leave its default: no unit, neither gross nor net, no tare, stable, in range, ready.
struct TLeituraBalanca {
    std::optional<TPesoDecimal> Peso;
    TUnidade Unidade = TUnidade::Nenhuma;
    TBrutoLiquido BrutoLiquido = TBrutoLiquido::Nenhum;
    std::optional<TPesoDecimal> Tara;
    bool Movimento = false;
    TFaixa Faixa = TFaixa::Normal;
    // Power-up, initial zero not taken: the scale is not ready to weigh.
    bool NaoPronta = false;
    // Set only by formats that send a centre-of-zero mark.
    bool NoZero = false;

    friend bool operator==(const TLeituraBalanca &, const TLeituraBalanca &) = default;
};

// Why a frame gave no reading.
enum class TMotivoDescarte {
    // A frame whose check character does not match its contents.
    ChecksumInvalido,
    // A frame shorter or longer than the format allows.
    ComprimentoInvalido,
    // Characters where the format wants others.
    Lixo,
    // The scale answers with an error or with "busy".
    RespostaErro,
    // A well-formed frame that carries no weight: a command reply, a tare display, a count.
    NaoEPeso,
};

// Where a part of a frame stands, in bytes from the frame's first one.
struct TTrechoQuadro {
    qsizetype Inicio = 0;
    qsizetype Tamanho = 0;

    friend bool operator==(const TTrechoQuadro &, const TTrechoQuadro &) = default;
};

// One frame decoded: a reading, or the reason it was skipped. A format whose weight stands at a
// fixed place gives that place; the others leave it to be found in the frame's text.
struct TResultadoQuadro {
    std::optional<TLeituraBalanca> Leitura;
    TMotivoDescarte Motivo = TMotivoDescarte::Lixo;
    std::optional<TTrechoQuadro> TrechoPeso;

    static TResultadoQuadro De(const TLeituraBalanca &leitura) { return { leitura, {}, {} }; }
    static TResultadoQuadro Descarte(TMotivoDescarte motivo)
    {
        return { std::nullopt, motivo, {} };
    }
};
