#include "TPesoEstavel.h"

#include "Errors.h"
#include "TCicloFormato.h"
#include "UKvLogManager.h"

#include <QRegularExpression>
#include <QScopeGuard>
#include <QVariant>
#include <cmath>

namespace
{

const QString LogSource = QStringLiteral("TPesoEstavel.LimpaPeso");

void LogaPesoCru(const QString &method, const QString &msg, const QString &params)
{
    TKvLogger::getLogger(QStringLiteral("PESOCRU"))
        ->log(TKvLogLevel::INFO(), LogSource, method, msg, QVariant(params));
}

const QRegularExpression &SplitPattern()
{
    static const QRegularExpression pattern(QStringLiteral("\\D+"));
    return pattern;
}

QString TrimControls(const QString &text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text.at(first).unicode() <= 32)
        ++first;
    while (last > first && text.at(last - 1).unicode() <= 32)
        --last;
    return text.mid(first, last - first);
}

} // namespace

TPesoEstavel::TPesoEstavel(const QString &Anome, bool utilizaPassaZero, const QString &vExpReg)
    : Fnome(Anome)
    , FPeso(QStringLiteral("0"))
    , FExpRegPeso(vExpReg)
    , FRegExpr(vExpReg, QRegularExpression::DotMatchesEverythingOption)
    , FUtilizaPassaZero(utilizaPassaZero)
{
}

void TPesoEstavel::SetPesoEstavel(const QString &value)
{
    if (value.isEmpty())
        return;
    FPeso = value;
    if (FOnNovoPeso)
        FOnNovoPeso(this);
}

QString TPesoEstavel::GetPassouZero() const
{
    return FPassouZero ? QStringLiteral("S") : QStringLiteral("N");
}

QString TPesoEstavel::Janela(const QString &piece) const
{
    if (FTamanhoString <= 0)
        return piece;
    const qsizetype start = qMax(FPosInicial, 1) - 1;
    return TrimControls(piece.mid(start, FTamanhoString));
}

// An unanchored search; an empty pattern matches nothing.
bool TPesoEstavel::EncontraPeso(const QString &piece) const
{
    return !FExpRegPeso.isEmpty() && FRegExpr.match(piece).hasMatch();
}

void TPesoEstavel::LimpaPeso(const QString &APesoCru)
{
    if (!APesoCru.isEmpty()) {
        LogaPesoCru(QStringLiteral("Peso lido direto"), QStringLiteral("PesoCru"), APesoCru);
        FLeituraDividida.append(APesoCru.split(SplitPattern()));
        if (!FExpRegPeso.isEmpty() && !FRegExpr.isValid())
            throw EConvertError(QStringLiteral("Invalid weight pattern \"%1\": %2")
                                    .arg(FExpRegPeso, FRegExpr.errorString()));
        for (const QString &piece : std::as_const(FLeituraDividida)) {
            if (EncontraPeso(piece))
                FLeituraLimpa.append(Janela(piece));
        }
        QString limpa;
        for (const QString &entry : std::as_const(FLeituraLimpa))
            limpa += entry + QStringLiteral("\r\n");
        LogaPesoCru(QStringLiteral("PosRegex"), QStringLiteral("LeituraLimpa"), limpa);
        FUltimoCiclo = FLeituraLimpa.isEmpty() ? TCiclo::Ilegivel : TCiclo::Movimento;
        if (FLeituraLimpa.size() >= 3)
            ExecutaEstabilidade();
    }
    FLeituraLimpa.clear();
    FLeituraDividida.clear();
}

// Walks the neighbouring pairs of the cleaned list; four values in a row that agree within
// the tolerance make the first of them the stable weight, so the weight is always a value
// that agreed (a load still moving in the newest packet is not taken as stable). An error on
// one pair drops that pair only.
void TPesoEstavel::ExecutaEstabilidade()
{
    int concordancias = 0;
    qsizetype inicioSequencia = 0;
    for (qsizetype j = 0; j + 1 < FLeituraLimpa.size(); ++j) {
        try {
            bool okA = false;
            bool okB = false;
            const double a = FLeituraLimpa.at(j).toDouble(&okA);
            const double b = FLeituraLimpa.at(j + 1).toDouble(&okB);
            if (!okA || !okB)
                throw EConvertError(QStringLiteral("Not a number"));
            if (std::fabs(a - b) > FTolerancia) {
                concordancias = 0;
            } else {
                if (concordancias == 0)
                    inicioSequencia = j;
                ++concordancias;
            }
            if (concordancias > 2) {
                PassoEstavel(FLeituraLimpa.at(inicioSequencia));
                return;
            }
        } catch (const std::exception &) {
        }
    }
}

void TPesoEstavel::LimpaPesoInventado(const QString &APesoCru)
{
    // A scale with a format has no default reading to process: its silent cycle is the weight
    // 0, echoed like a stable step, with no reading of the scale's.
    FUltimoCiclo = TCiclo::Vazio;
    if (FFormato) {
        FLeituraEstavel.reset();
        FLeituraViva.reset();
        FPesoDaBalanca = false;
        SetPesoEstavel(QStringLiteral("0"));
        return;
    }
    FInventado = true;
    const auto fim = qScopeGuard([this] {
        FInventado = false;
        FUltimoCiclo = TCiclo::Vazio;
    });
    LimpaPeso(APesoCru);
}

void TPesoEstavel::PassoEstavel(const QString &valor)
{
    bool ok = false;
    const qint32 peso = valor.toInt(&ok, 10);
    if (!ok)
        throw EConvertError(QStringLiteral("Weight out of range"));
    FPesoDaBalanca = !FInventado;
    FUltimoCiclo = TCiclo::Estavel;
    SetPesoEstavel(QString::number(peso));
    if (FUtilizaPassaZero && !FInventado && peso <= FTolerancia)
        FPassouZero = true;
    LogaPesoCru(QStringLiteral("LeituraOK"), QStringLiteral("PesoEstavel"), FPeso);
}

void TPesoEstavel::RecebeQuadros(const QList<QByteArray> &AQuadros)
{
    if (!FFormato)
        return;
    if (AQuadros.isEmpty()) {
        LimpaPesoInventado(QString());
        return;
    }
    LogaQuadros(AQuadros);
    const TCicloFormato ciclo = AvaliaCiclo(*FFormato, AQuadros);
    FQuadrosDescartados += quint64(ciclo.Descartados);
    // Frames that give no reading leave no live one either: the last one is no longer shown.
    FUltimoCiclo = ciclo.Viva ? TCiclo::Movimento : TCiclo::Ilegivel;
    FLeituraViva = ciclo.Viva;
    if (ciclo.Estavel)
        PassoFormato(*ciclo.Estavel);
}

// The stable step of a scale with a format: its weight as the scale shows it; the flag is set
// when the gross weight is at or below the tolerance, negative weights included.
void TPesoEstavel::PassoFormato(const TLeituraBalanca &ALeitura)
{
    FLeituraEstavel = ALeitura;
    FPesoDaBalanca = true;
    FUltimoCiclo = TCiclo::Estavel;
    SetPesoEstavel(ALeitura.Peso->Texto());
    if (FUtilizaPassaZero && PesoBruto(ALeitura) <= FTolerancia)
        FPassouZero = true;
    LogaPesoCru(QStringLiteral("LeituraOK"), QStringLiteral("PesoEstavel"), FPeso);
}

// The frames of a cycle as one record, each frame on a line of its own.
void TPesoEstavel::LogaQuadros(const QList<QByteArray> &AQuadros) const
{
    QString texto;
    for (const QByteArray &quadro : AQuadros)
        texto += QString::fromLatin1(quadro) + QStringLiteral("\r\n");
    LogaPesoCru(QStringLiteral("Peso lido direto"), QStringLiteral("Quadros"), texto);
}
