#pragma once

#include "InterruptibleSocket.h"
#include "TEnlaceBalanca.h"

#include <QString>

// The Ethernet source of a scale: a TCP client whose connect and receive wait on the calling
// thread. Close() may come from any thread and ends such a wait at once.
class TConfiguracaoOrigemSocket : public TEnlaceBalanca
{
public:
    enum TClientType { ctNonBlocking, ctBlocking };

    void SetClientType(TClientType value) { fClientType = value; }
    TClientType ClientType() const { return fClientType; }
    QString Host() const { return fHost; }
    void SetHost(const QString &value) { fHost = value; }
    QString Address() const { return fAddress; }
    void SetAddress(const QString &value) { fAddress = value; }
    int Port() const { return fPort; }
    void SetPort(int value) { fPort = value; }

    // Connects to the address (the host when the address is empty) and port, waiting for
    // the connection; throws EInOutError on failure or when Close() interrupts it.
    void Open() override;
    void Close() override { fLigacao.Close(); }
    bool Active() const override { return fLigacao.IsOpen(); }
    bool Connected() const override { return fLigacao.IsConnected(); }
    // Bytes waiting to be received, 0 when not connected.
    int ReceiveLength() override { return fLigacao.BytesAvailable(); }
    // Receives at most size bytes, waiting when none are waiting, at most waitMs milliseconds
    // (-1: without limit). Returns 0 when nothing came in that time, when not connected, when
    // the peer closed the link or when Close() ended the wait; throws EInOutError (after
    // closing) on any other failure, a peer found dead by the keep-alive probes included.
    int ReceiveBuf(char *buffer, int size, int waitMs = -1) override
    {
        return fLigacao.Receive(buffer, size, waitMs);
    }
    // Ends a receive's wait under way on another thread at once (else the next one's), as if
    // nothing had come; the link stays open.
    void Interrupt() override { fLigacao.Interrupt(); }
    // Sends a request to the scale without waiting; false when the link did not take it all.
    bool SendBuf(const QByteArray &bytes) override
    {
        return fLigacao.Send(bytes.constData(), bytes.size()) == bytes.size();
    }
    // "address:port"; a failed connect names the host.
    QString Nome() const override { return fAddress + QLatin1Char(':') + QString::number(fPort); }
    QString Destino() const override { return fHost; }
    TIdentificacaoOrigem Identificacao() const override
    {
        return { u'E', QStringLiteral("ethernet"), true, {}, fAddress, fPort };
    }

private:
    TClientType fClientType = ctBlocking;
    QString fHost;
    QString fAddress;
    int fPort = 0;
    TInterruptibleSocket fLigacao;
};
