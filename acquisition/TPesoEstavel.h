#pragma once

#include "TFormatoBalanca.h"

#include <QByteArray>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

// Turns the raw text of one scale reading into a stable weight and keeps the
// pass-through-zero flag. A scale with a format of its own (SetFormato) hands whole frames
// instead, and the scale's own stability decides the stable steps: the weight is then written
// as the scale shows it ("12.50", "-0.35"). Used on the main thread only.
class TPesoEstavel
{
public:
    using TNotificacao = std::function<void(TPesoEstavel *Sender)>;
    // What the newest reading brought: nothing (a silent cycle, or a reset), a stable step,
    // readings without one (digit runs that do not agree; frames in motion, out of range or not
    // ready), or data of which nothing could be read (no digit run the pattern takes, no frame
    // that decodes).
    enum class TCiclo { Vazio, Estavel, Movimento, Ilegivel };

    TPesoEstavel(const QString &Anome, bool utilizaPassaZero, const QString &vExpReg);

    QString Nome() const { return Fnome; }
    void SetNome(const QString &value) { Fnome = value; }
    QString PesoEstavel() const { return FPeso; }
    // Stores a non-empty weight and notifies, also when the weight did not change.
    void SetPesoEstavel(const QString &value);
    // Puts the stable weight back to "0" without notifying: a reset is no reading to echo.
    void ZeraPeso()
    {
        FPeso = QStringLiteral("0");
        FPesoDaBalanca = false;
        FLeituraEstavel.reset();
        FLeituraViva.reset();
        FUltimoCiclo = TCiclo::Vazio;
    }
    // Whether the stable weight came from a stable step of data the scale sent (false at
    // creation, after a reset and after a reading the server made up).
    bool PesoDaBalanca() const { return FPesoDaBalanca; }
    bool UtilizaPassaZero() const { return FUtilizaPassaZero; }
    void SetUtilizaPassaZero(bool value) { FUtilizaPassaZero = value; }
    bool PassouZero() const { return FPassouZero; }
    void SetPassouZero(bool value) { FPassouZero = value; }
    double Tolerancia() const { return FTolerancia; }
    void SetTolerancia(double value) { FTolerancia = value; }
    qint32 PosicaoInicial() const { return FPosInicial; }
    void SetPosicaoInicial(qint32 value) { FPosInicial = value; }
    qint32 TamanhoString() const { return FTamanhoString; }
    void SetTamanhoString(qint32 value) { FTamanhoString = value; }
    void SetOnNovoPeso(TNotificacao value) { FOnNovoPeso = std::move(value); }

    // Processes one raw reading; an invalid weight pattern or a failing log record raises.
    void LimpaPeso(const QString &APesoCru);
    // Processes a reading the server made up because the scale sent nothing (the default
    // reading of a silent cycle): the same steps and records, but its stable step leaves the
    // pass-through-zero flag as it is, since no zero was seen.
    void LimpaPesoInventado(const QString &APesoCru);
    // "S" when the flag is set, "N" otherwise.
    QString GetPassouZero() const;
    // What the newest reading (or cycle of frames) brought; the stable weight stays that of the
    // last stable step whatever came since.
    TCiclo UltimoCiclo() const { return FUltimoCiclo; }

    // The scale's format; null (the default) reads digit runs from raw readings.
    void SetFormato(std::shared_ptr<const TFormatoBalanca> AFormato)
    {
        FFormato = std::move(AFormato);
    }
    const TFormatoBalanca *Formato() const { return FFormato.get(); }
    // Processes the frames of one cycle of a scale with a format: the newest frame that decodes
    // sets the live reading (none decodes: there is none); marked stable and in range, it makes
    // the stable step. The flag is decided on the gross weight. No frame at all is a silent cycle
    // (LimpaPesoInventado).
    void RecebeQuadros(const QList<QByteArray> &AQuadros);
    // The reading of the last stable step and the newest cycle's reading, whatever its state;
    // none for digit runs, before the first frame, after a reset and (the newest) after a cycle
    // whose frames gave none.
    const std::optional<TLeituraBalanca> &LeituraEstavel() const { return FLeituraEstavel; }
    const std::optional<TLeituraBalanca> &LeituraViva() const { return FLeituraViva; }
    // Frames skipped because they did not decode.
    quint64 QuadrosDescartados() const { return FQuadrosDescartados; }

private:
    QString Janela(const QString &piece) const;
    bool EncontraPeso(const QString &piece) const;
    void ExecutaEstabilidade();
    void PassoEstavel(const QString &valor);
    void PassoFormato(const TLeituraBalanca &ALeitura);
    void LogaQuadros(const QList<QByteArray> &AQuadros) const;

    QString Fnome;
    QString FPeso;
    QString FExpRegPeso;
    // The weight pattern's engine; Qt compiles it at its first use and keeps it compiled.
    QRegularExpression FRegExpr;
    TNotificacao FOnNovoPeso;
    QStringList FLeituraDividida;
    QStringList FLeituraLimpa;
    double FTolerancia = 0;
    bool FUtilizaPassaZero;
    bool FPassouZero = true;
    bool FPesoDaBalanca = false;
    // The reading being processed was made up by the server.
    bool FInventado = false;
    std::shared_ptr<const TFormatoBalanca> FFormato;
    std::optional<TLeituraBalanca> FLeituraEstavel;
    std::optional<TLeituraBalanca> FLeituraViva;
    quint64 FQuadrosDescartados = 0;
    TCiclo FUltimoCiclo = TCiclo::Vazio;
    qint32 FPosInicial = 0;
    qint32 FTamanhoString = 0;
};
