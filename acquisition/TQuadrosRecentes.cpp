#include "TQuadrosRecentes.h"

#include "PalavrasQuadro.h"

#include <QDateTime>

namespace
{

// More digits than this cannot be a weight's value exactly.
constexpr qsizetype MaxDigitosPeso = 18;

bool EDigito(char c)
{
    return c >= '0' && c <= '9';
}

// The end of the run of digits (with at most one inner decimal point) that begins at AInicio.
qsizetype FimDoNumero(QByteArrayView AQuadro, qsizetype AInicio, qsizetype &APonto)
{
    APonto = -1;
    qsizetype fim = AInicio;
    while (fim < AQuadro.size()) {
        const char c = AQuadro[fim];
        if (c == '.' && APonto < 0 && fim + 1 < AQuadro.size() && EDigito(AQuadro[fim + 1]))
            APonto = fim;
        else if (!EDigito(c))
            break;
        ++fim;
    }
    return fim;
}

bool MesmoValor(QByteArrayView ANumero, qsizetype APonto, const TPesoDecimal &APeso)
{
    if (APonto >= 0 && ANumero.size() - APonto - 1 != APeso.Decimais)
        return false;
    qint64 valor = 0;
    qsizetype significativos = 0;
    for (const char c : ANumero) {
        if (c == '.' || (valor == 0 && c == '0'))
            continue;
        if (++significativos > MaxDigitosPeso)
            return false;
        valor = valor * 10 + (c - '0');
    }
    return valor == (APeso.Mantissa < 0 ? -APeso.Mantissa : APeso.Mantissa);
}

// The sign that stands before a number, blanks between them allowed, or the number's start.
qsizetype InicioComSinal(QByteArrayView AQuadro, qsizetype AInicio)
{
    qsizetype anterior = AInicio - 1;
    while (anterior >= 0 && AQuadro[anterior] == ' ')
        --anterior;
    if (anterior >= 0 && (AQuadro[anterior] == '-' || AQuadro[anterior] == '+'))
        return anterior;
    return AInicio;
}

} // namespace

std::optional<TTrechoQuadro> EncontraTextoPeso(QByteArrayView AQuadro, const TPesoDecimal &APeso)
{
    qsizetype i = 0;
    while (i < AQuadro.size()) {
        if (!EDigito(AQuadro[i])) {
            ++i;
            continue;
        }
        qsizetype ponto = -1;
        const qsizetype fim = FimDoNumero(AQuadro, i, ponto);
        if (MesmoValor(AQuadro.sliced(i, fim - i), ponto < 0 ? -1 : ponto - i, APeso)) {
            const qsizetype inicio = InicioComSinal(AQuadro, i);
            return TTrechoQuadro { inicio, fim - inicio };
        }
        i = fim;
    }
    return std::nullopt;
}

TQuadrosRecentes::TQuadrosRecentes(
    std::shared_ptr<const TFormatoBalanca> AFormato, TRegraDigitos ARegra)
    : FFormato(std::move(AFormato))
    , FRegra(std::move(ARegra))
    , FPadrao(FRegra.ExpRegular, QRegularExpression::DotMatchesEverythingOption)
{
}

void TQuadrosRecentes::Registra(QByteArray AQuadro)
{
    Registra(std::move(AQuadro), QDateTime::currentMSecsSinceEpoch());
}

void TQuadrosRecentes::Registra(QByteArray AQuadro, qint64 ARecebidoEm)
{
    TRegistro &registro = FAnel[FTotal % Capacidade];
    registro.RecebidoEm = ARecebidoEm;
    registro.Bytes = std::move(AQuadro);
    ++FTotal;
}

void TQuadrosRecentes::AdicionaBytes(QByteArrayView ABytes)
{
    if (FFormato) {
        if (!FCortador)
            FCortador = FFormato->NovoCortador();
        for (QByteArray &quadro : FCortador->Adiciona(ABytes))
            Registra(std::move(quadro));
        return;
    }
    if (!FCortadorDigitos) {
        FCortadorDigitos = std::make_unique<TComDataPacket>();
        FCortadorDigitos->SetStartString(FRegra.StartString);
        FCortadorDigitos->SetStopString(FRegra.StopString);
    }
    for (const QString &pacote : FCortadorDigitos->AddData(QString::fromLatin1(ABytes))) {
        if (!pacote.isEmpty())
            Registra(pacote.toLatin1());
    }
}

QList<TQuadroRecente> TQuadrosRecentes::Quadros() const
{
    const quint64 guardados = qMin<quint64>(FTotal, Capacidade);
    QList<TQuadroRecente> quadros;
    quadros.reserve(qsizetype(guardados));
    for (quint64 i = FTotal - guardados; i < FTotal; ++i)
        quadros.append(Decodifica(FAnel[i % Capacidade]));
    return quadros;
}

TQuadroRecente TQuadrosRecentes::Decodifica(const TRegistro &ARegistro) const
{
    TQuadroRecente quadro;
    quadro.RecebidoEm = ARegistro.RecebidoEm;
    quadro.Bytes = ARegistro.Bytes;
    if (!FFormato) {
        DecodificaDigitos(quadro);
        return quadro;
    }
    quadro.BitParidade = TemBitParidade(quadro.Bytes);
    const TResultadoQuadro resultado = FFormato->Decodifica(quadro.Bytes);
    if (!resultado.Leitura) {
        quadro.Descarte = resultado.Motivo;
        return quadro;
    }
    quadro.Leitura = resultado.Leitura;
    std::optional<TTrechoQuadro> trecho = resultado.TrechoPeso;
    if (!trecho && resultado.Leitura->Peso)
        trecho = EncontraTextoPeso(SemParidade(quadro.Bytes), *resultado.Leitura->Peso);
    if (trecho)
        quadro.TrechosPeso.append(*trecho);
    return quadro;
}

// As the stabiliser reads a packet: each run of digits that the pattern matches gives the
// window of PosicaoInicial and TamanhoString (the whole run without a length).
void TQuadrosRecentes::DecodificaDigitos(TQuadroRecente &AQuadro) const
{
    if (FRegra.ExpRegular.isEmpty() || !FPadrao.isValid())
        return;
    const QByteArray &bytes = AQuadro.Bytes;
    qsizetype i = 0;
    while (i < bytes.size()) {
        if (!EDigito(bytes[i])) {
            ++i;
            continue;
        }
        qsizetype fim = i;
        while (fim < bytes.size() && EDigito(bytes[fim]))
            ++fim;
        const QString run = QString::fromLatin1(bytes.sliced(i, fim - i));
        qsizetype inicio = 0;
        qsizetype tamanho = run.size();
        if (FRegra.TamanhoString > 0) {
            inicio = qMax(FRegra.PosicaoInicial, 1) - 1;
            tamanho = qMin<qsizetype>(FRegra.TamanhoString, run.size() - inicio);
        }
        if (tamanho > 0 && FPadrao.match(run).hasMatch()) {
            AQuadro.Tomados.append(run.mid(inicio, tamanho));
            AQuadro.TrechosPeso.append(TTrechoQuadro { i + inicio, tamanho });
        }
        i = fim;
    }
}
