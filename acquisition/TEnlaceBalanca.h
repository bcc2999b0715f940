#pragma once

#include <QByteArray>
#include <QChar>
#include <QString>

// What the faces show of a scale's source: its kind's letter (the value of
// TipoLeituraOrigem_BLn) and name, and the device, or (PorRede) the host and port, it reaches.
struct TIdentificacaoOrigem {
    QChar Tipo;
    QString NomeTipo;
    bool PorRede = false;
    QString Dispositivo;
    QString Host;
    int Porta = 0;
};

// A scale's link read on the reader's thread: opened, received from and written to there,
// closed or interrupted from any thread. The TCP client and the USB scale are its kinds; the
// reader, the service and the faces see only this.
class TEnlaceBalanca
{
public:
    virtual ~TEnlaceBalanca() = default;

    // Opens the link, waiting until it is; throws EInOutError on failure or when Close() ends
    // the wait. Called again after a failure: each opening looks for its device anew.
    virtual void Open() = 0;
    virtual void Close() = 0;
    virtual bool Active() const = 0;
    // Open and not ended by the other side (a peer that closed, a device unplugged).
    virtual bool Connected() const = 0;
    // Bytes waiting to be received, 0 when not connected or not known.
    virtual int ReceiveLength() = 0;
    // Receives at most size bytes, waiting at most waitMs milliseconds (-1: without limit).
    // Returns 0 when nothing came, when not connected, when the other side ended the link or
    // when Close() or Interrupt() ended the wait; throws EInOutError on any other failure.
    virtual int ReceiveBuf(char *buffer, int size, int waitMs = -1) = 0;
    // Ends a receive's wait under way on another thread at once (else the next one's).
    virtual void Interrupt() = 0;
    // Sends a request or a command without waiting; false when the link did not take it all
    // (a link that only reads takes nothing).
    virtual bool SendBuf(const QByteArray &bytes) = 0;

    // The source as the status lines name it ("Reconectada la puerta <Nome>").
    virtual QString Nome() const = 0;
    // What a failed opening names ("Error al conectar la puerta <Destino>").
    virtual QString Destino() const = 0;
    virtual TIdentificacaoOrigem Identificacao() const = 0;
};
