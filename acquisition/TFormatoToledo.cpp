#include "TFormatoToledo.h"

namespace
{

// Status word A, bits 0-2: where the decimal point stands in the six digits. Codes 0 and 1 are
// the "x100" and "x10" displays, whose digits are scaled up; 2 is a whole number; 3 to 7 put
// 1 to 5 digits after the point.
TPesoDecimal PesoDosDigitos(QByteArrayView digitos, int codigoPonto)
{
    TPesoDecimal peso;
    for (const char c : digitos)
        peso.Mantissa = peso.Mantissa * 10 + (c - '0');
    if (codigoPonto == 0)
        peso.Mantissa *= 100;
    else if (codigoPonto == 1)
        peso.Mantissa *= 10;
    else
        peso.Decimais = codigoPonto - 2;
    return peso;
}

bool SoDigitos(QByteArrayView texto)
{
    for (const char c : texto) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

// Status word B gives kg or lb. Some indicators put other units in status word C, bits 0-2
// (1 grams, 2 tonnes, 3 ounces, 7 none); plain Toledo output keeps those bits at 0.
TUnidade Unidade(char palavraB, char palavraC)
{
    switch (palavraC & 0x07) {
    case 1:
        return TUnidade::G;
    case 2:
        return TUnidade::T;
    case 3:
        return TUnidade::Oz;
    case 7:
        return TUnidade::Nenhuma;
    default:
        return (palavraB & 0x10) ? TUnidade::Kg : TUnidade::Lb;
    }
}

// Waits for STX, takes the frame up to its CR, and finds out from the scale itself
// whether a checksum follows the CR: a byte after the CR that is not the next STX (or that is
// the right check character) is one. Until that is known, a frame waits for the byte after its
// CR; afterwards a frame without checksum is handed on at its CR.
class TCortadorToledo : public TCortadorQuadros
{
public:
    QList<QByteArray> Adiciona(QByteArrayView bytes) override
    {
        QList<QByteArray> quadros;
        for (const char c : bytes)
            Byte(c, quadros);
        return quadros;
    }
    qsizetype Retidos() const override { return fQuadro.size(); }

private:
    enum class TChecksum { Desconhecido, Presente, Ausente };

    void Byte(char c, QList<QByteArray> &quadros)
    {
        if (fEsperaChecksum) {
            fEsperaChecksum = false;
            if (fChecksum == TChecksum::Desconhecido) {
                const bool confere = c == TFormatoToledo::Checksum(fQuadro);
                fChecksum = (c == TFormatoToledo::Stx && !confere) ? TChecksum::Ausente
                                                                   : TChecksum::Presente;
            }
            if (fChecksum == TChecksum::Presente) {
                fQuadro.append(c);
                quadros.append(fQuadro);
                fQuadro.clear();
                return;
            }
            quadros.append(fQuadro);
            fQuadro.clear();
        }
        if (fQuadro.isEmpty()) {
            if (c == TFormatoToledo::Stx)
                fQuadro.append(c);
            return;
        }
        if (c == TFormatoToledo::Stx) {
            // Status words and digits are never STX: the frame was cut, a new one begins.
            ContaDescarte();
            fQuadro.clear();
        }
        fQuadro.append(c);
        if (c == TFormatoToledo::Cr) {
            FimDeQuadro(quadros);
        } else if (fQuadro.size() >= TFormatoToledo::TamanhoLongo) {
            // No CR where the longest frame ends: a cut or garbled frame.
            ContaDescarte();
            fQuadro.clear();
        }
    }

    void FimDeQuadro(QList<QByteArray> &quadros)
    {
        if (fChecksum == TChecksum::Ausente) {
            quadros.append(fQuadro);
            fQuadro.clear();
        } else {
            fEsperaChecksum = true;
        }
    }

    QByteArray fQuadro;
    TChecksum fChecksum = TChecksum::Desconhecido;
    bool fEsperaChecksum = false;
};

} // namespace

char TFormatoToledo::Checksum(QByteArrayView bytes)
{
    unsigned soma = 0;
    for (const char c : bytes)
        soma += static_cast<unsigned char>(c) & 0x7F;
    return static_cast<char>((0x80 - (soma & 0x7F)) & 0x7F);
}

std::unique_ptr<TCortadorQuadros> TFormatoToledo::NovoCortador() const
{
    return std::make_unique<TCortadorToledo>();
}

TResultadoQuadro TFormatoToledo::Decodifica(QByteArrayView quadro) const
{
    qsizetype tamanho = quadro.size();
    const bool comChecksum = tamanho == TamanhoCurto + 1 || tamanho == TamanhoLongo + 1;
    if (comChecksum)
        --tamanho;
    if (tamanho != TamanhoCurto && tamanho != TamanhoLongo)
        return TResultadoQuadro::Descarte(TMotivoDescarte::ComprimentoInvalido);
    if (quadro.front() != Stx || quadro[tamanho - 1] != Cr)
        return TResultadoQuadro::Descarte(TMotivoDescarte::Lixo);
    if (comChecksum && (quadro.back() & 0x7F) != Checksum(quadro.first(tamanho)))
        return TResultadoQuadro::Descarte(TMotivoDescarte::ChecksumInvalido);
    const QByteArrayView peso = quadro.sliced(4, 6);
    const QByteArrayView tara = tamanho == TamanhoLongo ? quadro.sliced(10, 6) : QByteArrayView();
    if (!SoDigitos(peso) || !SoDigitos(tara))
        return TResultadoQuadro::Descarte(TMotivoDescarte::Lixo);

    const char palavraA = quadro[1];
    const char palavraB = quadro[2];
    const char palavraC = quadro[3];
    const int codigoPonto = palavraA & 0x07;
    const bool negativo = palavraB & 0x02;
    TLeituraBalanca leitura;
    leitura.Peso = PesoDosDigitos(peso, codigoPonto);
    if (negativo)
        leitura.Peso->Mantissa = -leitura.Peso->Mantissa;
    if (!tara.isEmpty())
        leitura.Tara = PesoDosDigitos(tara, codigoPonto);
    leitura.BrutoLiquido = (palavraB & 0x01) ? TBrutoLiquido::Liquido : TBrutoLiquido::Bruto;
    // One bit says "out of range" for both ends; the sign tells which.
    if (palavraB & 0x04)
        leitura.Faixa = negativo ? TFaixa::Abaixo : TFaixa::Acima;
    leitura.Movimento = palavraB & 0x08;
    leitura.Unidade = Unidade(palavraB, palavraC);
    leitura.NaoPronta = palavraB & 0x40;
    TResultadoQuadro resultado = TResultadoQuadro::De(leitura);
    // The status words may be digits themselves: the weight is where the frame puts it.
    resultado.TrechoPeso = TTrechoQuadro { 4, 6 };
    return resultado;
}

QByteArray TFormatoToledo::Comando(TComandoBalanca comando) const
{
    switch (comando) {
    case TComandoBalanca::Zero:
        return QByteArrayLiteral("Z\r\n");
    case TComandoBalanca::Tara:
        return QByteArrayLiteral("T\r\n");
    case TComandoBalanca::LimpaTara:
        return QByteArrayLiteral("C\r\n");
    }
    return {};
}
