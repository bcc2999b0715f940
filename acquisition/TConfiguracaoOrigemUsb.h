#pragma once

#include "HidrawDevice.h"
#include "TEnlaceBalanca.h"

#include <QString>

// The USB source of a scale: a HID point-of-sale scale read through Linux's hidraw. The device
// is a path ("/dev/hidraw2") or the scale's vendor and product ids in hexadecimal
// ("0922:8003"), looked up at every opening among the hidraw devices under the sysfs root (and
// opened under the device root), so that a scale plugged in again under another number is found
// by the reconnection. It is only read: it takes no request and no command.
//
// A HID report is a state that holds until the next one, and many scales report only when their
// weight or status changes. So a receive gives the newest report the scale sent (those that
// piled up before it are dropped), and once a report came, a receive that waits
// RepeticaoRelatorio without a new one gives it again: a quiet scale reads as its last report,
// as a scale that streams would, not as a silent scale.
class TConfiguracaoOrigemUsb : public TEnlaceBalanca
{
public:
    // More than any scale's input report (hidraw hands a report whole or cut to the buffer).
    static constexpr int TamanhoMaximoRelatorio = 4096;
    // Milliseconds after which the held report counts as sent again.
    static constexpr int RepeticaoRelatorio = 500;

    explicit TConfiguracaoOrigemUsb(QString ADispositivo, QString ARaizSys = QStringLiteral("/sys"),
        QString ARaizDev = QStringLiteral("/dev"));

    QString Dispositivo() const { return FDispositivo; }
    // The hidraw path the device text names; throws EInOutError when vendor and product ids
    // match no device (or the text is neither form).
    QString Caminho() const;

    void Open() override;
    void Close() override { FDevice.Close(); }
    bool Active() const override { return FDevice.IsOpen(); }
    bool Connected() const override { return FDevice.IsConnected(); }
    int ReceiveLength() override { return FDevice.BytesAvailable(); }
    int ReceiveBuf(char *buffer, int size, int waitMs = -1) override;
    void Interrupt() override { FDevice.Interrupt(); }
    bool SendBuf(const QByteArray &) override { return false; }
    QString Nome() const override { return FDispositivo; }
    QString Destino() const override { return FDispositivo; }
    TIdentificacaoOrigem Identificacao() const override;

private:
    QString FDispositivo;
    QString FRaizSys;
    QString FRaizDev;
    THidrawDevice FDevice;
    // The newest report of this opening.
    QByteArray FUltimoRelatorio;
};
