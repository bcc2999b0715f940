#pragma once

#include "TValoresConfigSerial.h"

#include <QByteArray>
#include <array>
#include <mutex>

// The replies of the query protocol's reading commands as the core last published them: "PSB<n>"
// (each scale's flag and stable weight) and "CFGB" (the number of scales). The core
// publishes them on the main thread at every change; the query protocol's own thread reads
// them, so that a reply never waits for the main thread.
class TRespostasConsulta
{
public:
    // How many scales there are: the scales a reading command may name.
    int Quantidade() const
    {
        const std::lock_guard trava(FTrava);
        return FQuantidade;
    }
    // The reply of "PSB<n>" for scale ABalanca (n).
    QByteArray Peso(int ABalanca) const
    {
        const std::lock_guard trava(FTrava);
        return FPeso[size_t(ABalanca - 1)];
    }
    QByteArray NumeroBalancas() const
    {
        const std::lock_guard trava(FTrava);
        return FNumeroBalancas;
    }

    // Replaces every reply at once: a reader sees all of them from one moment.
    void Publica(const std::array<QByteArray, MaximoBalancas> &APeso, int AQuantidade,
        const QByteArray &ANumero)
    {
        const std::lock_guard trava(FTrava);
        FPeso = APeso;
        FQuantidade = AQuantidade;
        FNumeroBalancas = ANumero;
    }

private:
    // Held only to copy the replies, which share their bytes: never while anything is computed.
    mutable std::mutex FTrava;
    std::array<QByteArray, MaximoBalancas> FPeso;
    int FQuantidade = 0;
    QByteArray FNumeroBalancas;
};
