#include "TConfiguracaoSerial.h"

#include "Errors.h"
#include "SerialDeviceName.h"

TConfiguracaoSerial::TConfiguracaoSerial(QObject *parent)
    : QSerialPort(parent)
{
    connect(this, &QSerialPort::errorOccurred, this, &TConfiguracaoSerial::TrataErro);
}

void TConfiguracaoSerial::Open()
{
    if (isOpen())
        return;
    setPortName(SerialDeviceName(fPort));
    setFlowControl(ModoFluxo());
    fFalhou = false;
    if (!open(QIODevice::ReadWrite))
        throw EInOutError(errorString());
    // The DTR line stays low, and so does RTS unless the hardware handshake drives it (the
    // system raises both when a port opens). A pseudo-terminal rejects these requests
    // ("Inappropriate ioctl"), which says nothing about the port's ability to receive, so
    // they are not failures.
    fAjustandoLinhas = true;
    setDataTerminalReady(fFlowControl.ControlDTR != TFlowControlSettings::dtrDisable);
    if (fFlowControl.ControlRTS == TFlowControlSettings::rtsDisable
        || fFlowControl.ControlRTS == TFlowControlSettings::rtsEnable)
        setRequestToSend(fFlowControl.ControlRTS == TFlowControlSettings::rtsEnable);
    fAjustandoLinhas = false;
    clearError();
}

void TConfiguracaoSerial::Close() // NOLINT(bugprone-virtual-near-miss): see the declaration
{
    if (isOpen())
        close();
}

void TConfiguracaoSerial::TrataErro(QSerialPort::SerialPortError error)
{
    switch (error) {
    case QSerialPort::NoError:
    case QSerialPort::TimeoutError:
    case QSerialPort::NotOpenError:
    case QSerialPort::UnsupportedOperationError:
        return;
    default:
        break;
    }
    if (fAjustandoLinhas || !isOpen())
        return;
    // A device that went away keeps reporting errors in a tight loop while open; closing
    // it stops that, and the source counts as failed.
    close();
    fFalhou = true;
    emit FalhaDaPorta();
}

QSerialPort::FlowControl TConfiguracaoSerial::ModoFluxo() const
{
    if (fFlowControl.OutCTSFlow || fFlowControl.ControlRTS == TFlowControlSettings::rtsHandshake)
        return QSerialPort::HardwareControl;
    if (fFlowControl.XonXoffIn || fFlowControl.XonXoffOut)
        return QSerialPort::SoftwareControl;
    return QSerialPort::NoFlowControl;
}

qint32 TConfiguracaoSerial::parseBaudRate(int ABaudRate)
{
    static const qint32 rates[]
        = { 1200, 2400, 4800, 9600, 14400, 19200, 38400, 56000, 57600, 115200, 128000, 256000 };
    if (ABaudRate < 0 || ABaudRate >= int(std::size(rates)))
        return 9600;
    return rates[ABaudRate];
}

QSerialPort::DataBits TConfiguracaoSerial::parseDataBits(int ADataBits)
{
    static const QSerialPort::DataBits bits[]
        = { QSerialPort::Data5, QSerialPort::Data6, QSerialPort::Data7, QSerialPort::Data8 };
    if (ADataBits < 0 || ADataBits >= int(std::size(bits)))
        return QSerialPort::Data8;
    return bits[ADataBits];
}

QSerialPort::StopBits TConfiguracaoSerial::parseStopBits(int AStopBits)
{
    static const QSerialPort::StopBits bits[]
        = { QSerialPort::OneStop, QSerialPort::OneAndHalfStop, QSerialPort::TwoStop };
    if (AStopBits < 0 || AStopBits >= int(std::size(bits)))
        return QSerialPort::OneStop;
    return bits[AStopBits];
}

QSerialPort::Parity TConfiguracaoSerial::parseParity(int AParity)
{
    static const QSerialPort::Parity parities[] = { QSerialPort::NoParity, QSerialPort::OddParity,
        QSerialPort::EvenParity, QSerialPort::MarkParity, QSerialPort::SpaceParity };
    if (AParity < 0 || AParity >= int(std::size(parities)))
        return QSerialPort::NoParity;
    return parities[AParity];
}

TFlowControlSettings TConfiguracaoSerial::parseFlowControl(int AFlowControl)
{
    // Every entry starts from all controls off; "Custom" and no selection stay there.
    TFlowControlSettings settings;
    if (AFlowControl == 0) {
        settings.OutCTSFlow = true;
        settings.ControlRTS = TFlowControlSettings::rtsHandshake;
    } else if (AFlowControl == 1) {
        settings.XonXoffIn = true;
        settings.XonXoffOut = true;
    }
    return settings;
}
