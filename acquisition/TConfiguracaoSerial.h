#pragma once

#include <QSerialPort>
#include <QString>

// The line controls of a serial port's flow control, as the settings describe them.
struct TFlowControlSettings {
    enum TDTRFlowControl { dtrDisable, dtrEnable, dtrHandshake };
    enum TRTSFlowControl { rtsDisable, rtsEnable, rtsHandshake, rtsToggle };

    bool OutCTSFlow = false;
    bool OutDSRFlow = false;
    TDTRFlowControl ControlDTR = dtrDisable;
    TRTSFlowControl ControlRTS = rtsDisable;
    bool XonXoffOut = false;
    bool XonXoffIn = false;
    bool DSRSensitivity = false;
    bool TxContinueOnXoff = false;
    char XonChar = 17;
    char XoffChar = 19;

    bool operator==(const TFlowControlSettings &) const = default;
};

// The serial source of a scale: a serial port with the start and stop strings of the
// scale's frames. Lives on the main thread. Any port error other than a time-out while the
// port is open (a device unplugged, the other end of a pseudo-terminal closed) closes the
// port, marks it failed and emits FalhaDaPorta.
class TConfiguracaoSerial : public QSerialPort
{
    Q_OBJECT
public:
    explicit TConfiguracaoSerial(QObject *parent = nullptr);

    // The name as configured ("COM1", "/dev/pts/3").
    QString Port() const { return fPort; }
    void SetPort(const QString &value) { fPort = value; }
    QString startString() const { return fStartString; }
    void SetstartString(const QString &value) { fStartString = value; }
    QString stopString() const { return fStopString; }
    void SetstopString(const QString &value) { fStopString = value; }

    void SetFlowControlSettings(const TFlowControlSettings &value) { fFlowControl = value; }
    const TFlowControlSettings &FlowControlSettings() const { return fFlowControl; }

    // Opens the device with all settings applied; throws EInOutError. Open: does nothing.
    void Open();
    // Closes an open port; a closed one is left alone. QSerialPort::close stays Qt's own.
    void Close(); // NOLINT(bugprone-virtual-near-miss)
    bool Connected() const { return isOpen(); }
    // True when the port was closed by a device error since it was last opened.
    bool Falhou() const { return fFalhou; }

    // Translations of the settings lists' selected position (-1 for none).
    static qint32 parseBaudRate(int ABaudRate);
    static QSerialPort::DataBits parseDataBits(int ADataBits);
    static QSerialPort::StopBits parseStopBits(int AStopBits);
    static QSerialPort::Parity parseParity(int AParity);
    static TFlowControlSettings parseFlowControl(int AFlowControl);

signals:
    void FalhaDaPorta();

private:
    void TrataErro(QSerialPort::SerialPortError error);
    QSerialPort::FlowControl ModoFluxo() const;

    QString fStopString;
    QString fStartString;
    QString fPort = QStringLiteral("COM1");
    TFlowControlSettings fFlowControl;
    bool fFalhou = false;
    bool fAjustandoLinhas = false;
};
