#include "TConfiguracaoOrigemUsb.h"

#include "Errors.h"

#include <QRegularExpression>
#include <chrono>
#include <cstring>

TConfiguracaoOrigemUsb::TConfiguracaoOrigemUsb(
    QString ADispositivo, QString ARaizSys, QString ARaizDev)
    : FDispositivo(std::move(ADispositivo))
    , FRaizSys(std::move(ARaizSys))
    , FRaizDev(std::move(ARaizDev))
{
}

QString TConfiguracaoOrigemUsb::Caminho() const
{
    static const QRegularExpression ids(QStringLiteral("^([0-9A-Fa-f]{4}):([0-9A-Fa-f]{4})$"));
    QString texto = FDispositivo.trimmed();
    const QRegularExpressionMatch m = ids.match(texto);
    if (!m.hasMatch())
        return texto;
    const std::optional<QString> nome = FindHidrawDevice(FRaizSys,
        quint16(m.captured(1).toUInt(nullptr, 16)), quint16(m.captured(2).toUInt(nullptr, 16)));
    if (!nome)
        throw EInOutError(QStringLiteral("No hidraw device has the ids ") + texto);
    return FRaizDev + QLatin1Char('/') + *nome;
}

void TConfiguracaoOrigemUsb::Open()
{
    FUltimoRelatorio.clear();
    FDevice.Open(Caminho());
}

int TConfiguracaoOrigemUsb::ReceiveBuf(char *buffer, int size, int waitMs)
{
    const int espera = FUltimoRelatorio.isEmpty() ? waitMs
        : waitMs < 0                              ? RepeticaoRelatorio
                                                  : qMin(waitMs, RepeticaoRelatorio);
    const auto inicio = std::chrono::steady_clock::now();
    char relatorio[TamanhoMaximoRelatorio];
    int lidos = FDevice.Read(relatorio, int(sizeof relatorio), espera);
    bool novo = false;
    while (lidos > 0) {
        FUltimoRelatorio = QByteArray(relatorio, lidos);
        novo = true;
        lidos = FDevice.Read(relatorio, int(sizeof relatorio), 0);
    }
    // Only a wait that ran its course gives the held report: one ended by Close() or
    // Interrupt(), or by the device going away, brings nothing.
    const bool esperou = espera >= 0
        && std::chrono::steady_clock::now() - inicio >= std::chrono::milliseconds(espera);
    if (!FDevice.IsConnected() || FUltimoRelatorio.isEmpty() || (!novo && !esperou))
        return 0;
    const int tamanho = int(qMin<qsizetype>(size, FUltimoRelatorio.size()));
    std::memcpy(buffer, FUltimoRelatorio.constData(), size_t(tamanho));
    return tamanho;
}

TIdentificacaoOrigem TConfiguracaoOrigemUsb::Identificacao() const
{
    return { u'U', QStringLiteral("usb"), false, FDispositivo, {}, 0 };
}
