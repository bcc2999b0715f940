#include "TFormatoToledo.h"

#include "PalavrasQuadro.h"

#include <utility>

namespace
{

// Status word A, bits 0-2: where the decimal point stands in the six digits. Codes 0 and 1 are
// the "x100" and "x10" displays, whose digits are scaled up; 2 is a whole number; 3 to 7 put
// 1 to 5 digits after the point. Leading blanks (suppressed zeros) count as zeros.
TPesoDecimal PesoDosDigitos(QByteArrayView digitos, int codigoPonto)
{
    TPesoDecimal peso;
    for (const char c : digitos) {
        if (c != ' ')
            peso.Mantissa = peso.Mantissa * 10 + (c - '0');
    }
    if (codigoPonto == 0)
        peso.Mantissa *= 100;
    else if (codigoPonto == 1)
        peso.Mantissa *= 10;
    else
        peso.Decimais = codigoPonto - 2;
    return peso;
}

// The blanks that stand for the leading zeros of a field whose indicator suppresses them.
qsizetype BrancosIniciais(QByteArrayView campo)
{
    qsizetype brancos = 0;
    while (brancos < campo.size() && campo[brancos] == ' ')
        ++brancos;
    return brancos;
}

// A six-digit field: digits, the leading ones possibly blanks, at least one digit. The short
// frame's missing tare is an empty field.
bool CampoDeDigitos(QByteArrayView campo)
{
    if (campo.isEmpty())
        return true;
    const QByteArrayView digitos = campo.sliced(BrancosIniciais(campo));
    if (digitos.isEmpty())
        return false;
    for (const char c : digitos) {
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

// Waits for STX and takes the frame up to its CR. Whether a checksum follows the CR is told by
// the byte after it, frame by frame: the next frame's STX means none, any other byte is the
// checksum. A checksum may itself be STX (0x02); then the frame is handed on without it (it
// matched, so nothing is lost) and a second STX right after it begins the next frame. While the
// last frame came without a checksum, a frame is handed on at its CR; a byte other than STX
// right after it shows that the scale now sends one.
class TCortadorToledo : public TCortadorQuadros
{
private:
    enum class TDepoisDoCr { Nada, Checksum, QuadroEntregue };

    void Byte(char c, QList<QByteArray> &quadros) override
    {
        const char b = SemParidade(c);
        const TDepoisDoCr depois = std::exchange(fDepoisDoCr, TDepoisDoCr::Nada);
        if (depois == TDepoisDoCr::Checksum && ByteDepoisDoCr(c, quadros))
            return;
        if (depois == TDepoisDoCr::QuadroEntregue && b != TFormatoToledo::Stx) {
            fSemChecksum = false;
            return;
        }
        if (fQuadro.isEmpty()) {
            if (b == TFormatoToledo::Stx)
                fQuadro.append(c);
            return;
        }
        if (b == TFormatoToledo::Stx) {
            // Status words and digits are never STX: the frame was cut, a new one begins. A
            // lone STX before it was a checksum of 0x02.
            if (fQuadro.size() > 1)
                ContaDescarte();
            fQuadro.clear();
        }
        fQuadro.append(c);
        if (b == TFormatoToledo::Cr) {
            FimDeQuadro(quadros);
        } else if (fQuadro.size() >= TFormatoToledo::TamanhoLongo) {
            // No CR where the longest frame ends: a cut or garbled frame.
            ContaDescarte();
            fQuadro.clear();
        }
    }

    void FimDeQuadro(QList<QByteArray> &quadros)
    {
        if (!fSemChecksum) {
            fDepoisDoCr = TDepoisDoCr::Checksum;
            return;
        }
        quadros.append(std::exchange(fQuadro, {}));
        fDepoisDoCr = TDepoisDoCr::QuadroEntregue;
    }

    // The byte after a frame's CR; true when it was the frame's checksum.
    bool ByteDepoisDoCr(char c, QList<QByteArray> &quadros)
    {
        if (SemParidade(c) == TFormatoToledo::Stx) {
            if (TFormatoToledo::Checksum(fQuadro) != TFormatoToledo::Stx)
                fSemChecksum = true;
            quadros.append(std::exchange(fQuadro, {}));
            return false;
        }
        fSemChecksum = false;
        fQuadro.append(c);
        quadros.append(std::exchange(fQuadro, {}));
        return true;
    }

    TDepoisDoCr fDepoisDoCr = TDepoisDoCr::Nada;
    // The last frame showed no checksum after its CR.
    bool fSemChecksum = false;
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

TResultadoQuadro TFormatoToledo::Decodifica(QByteArrayView recebido) const
{
    const QByteArray quadro = SemParidade(recebido);
    qsizetype tamanho = quadro.size();
    const bool comChecksum = tamanho == TamanhoCurto + 1 || tamanho == TamanhoLongo + 1;
    if (comChecksum)
        --tamanho;
    if (tamanho != TamanhoCurto && tamanho != TamanhoLongo)
        return TResultadoQuadro::Descarte(TMotivoDescarte::ComprimentoInvalido);
    if (quadro.front() != Stx || quadro[tamanho - 1] != Cr)
        return TResultadoQuadro::Descarte(TMotivoDescarte::Lixo);
    if (comChecksum && quadro.back() != Checksum(quadro.first(tamanho)))
        return TResultadoQuadro::Descarte(TMotivoDescarte::ChecksumInvalido);
    const QByteArrayView peso = QByteArrayView(quadro).sliced(4, 6);
    const QByteArrayView tara
        = tamanho == TamanhoLongo ? QByteArrayView(quadro).sliced(10, 6) : QByteArrayView();
    if (!CampoDeDigitos(peso) || !CampoDeDigitos(tara))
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
    const qsizetype brancos = BrancosIniciais(peso);
    resultado.TrechoPeso = TTrechoQuadro { 4 + brancos, 6 - brancos };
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
