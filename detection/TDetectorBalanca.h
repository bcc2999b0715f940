#pragma once

#include "TAjusteLinha.h"
#include "TAvaliacaoJanela.h"
#include "TResultadoDeteccao.h"

#include <QElapsedTimer>
#include <QObject>
#include <QSerialPort>
#include <QTcpSocket>
#include <QTimer>
#include <chrono>
#include <memory>

// Finds how a scale on a serial device or at a TCP address speaks: the link setting and the
// format. A hidraw device is told at once by its report descriptor: a USB scale or none. It listens
// first; a line that sends by itself is read under each setting in turn, a silent one is asked with
// each request format's own weight request (nothing else is ever written). Runs on the thread that
// owns it, driven by the port's and the timers' events; ends with Terminou exactly once (found, not
// found, error or cancelled).
class TDetectorBalanca : public QObject
{
    Q_OBJECT
public:
    explicit TDetectorBalanca(QObject *parent = nullptr);
    ~TDetectorBalanca() override;

    // AAlvo: a serial device ("/dev/ttyUSB0", "COM1"), a hidraw device ("/dev/hidraw0") or
    // "HOST:PORT". ALimite caps the whole
    // detection.
    void Inicia(const QString &AAlvo, std::chrono::milliseconds ALimite);
    void Cancela();
    bool Ativa() const { return fAtiva; }
    int Progresso() const { return fProgresso; }

signals:
    void ProgressoMudou(int APercentual);
    // Each frame received, as the leading format cut it, with the format that read a weight from
    // it (empty when none did).
    void QuadroVisto(const QByteArray &AQuadro, const QString &AFormato);
    void Terminou(const TResultadoDeteccao &AResultado);

private:
    enum class TModo { Escuta, Continuo, PorPedido };

    void IniciaSerial();
    void IniciaHid();
    void IniciaTcp(const QString &AHost, quint16 APorta);
    void ProximoAjuste();
    void IniciaEscuta(std::chrono::milliseconds ADuracao);
    void IniciaPedidos();
    void EnviaPedido();
    void Recebe();
    void FimJanela();
    void GuardaVisto();
    bool AvaliaNumeros();
    void Encontrou(const TLeituraFormato &ALeitura, bool APorPedido);
    void Termina(TResultadoDeteccao::TEstado AEstado, const QString &AErro = {});
    void MudaProgresso(int APercentual);
    std::chrono::milliseconds JanelaPedido() const;

    std::unique_ptr<QSerialPort> fSerial;
    std::unique_ptr<QTcpSocket> fTcp;
    QIODevice *fLinha = nullptr;
    QList<TAjusteLinha> fFila;
    std::optional<TAjusteLinha> fAjuste;
    qsizetype fTotalAjustes = 0;
    TModo fModo = TModo::Escuta;
    std::unique_ptr<TAvaliacaoJanela> fJanela;
    QList<std::shared_ptr<const TFormatoBalanca>> fFormatosPorPedido;
    qsizetype fIndicePedido = -1;
    qsizetype fQuadrosDoPedido = 0;
    int fEnviosDoPedido = 0;
    // Bare numbers read under a setting; the same speed's other framings are tried before one
    // is taken, since a wrong framing drops characters and may still leave digits.
    struct TCandidatoNumeros {
        TAjusteLinha Ajuste;
        // Bytes received per second of the window.
        double Taxa = 0;
        TLeituraFormato Leitura;
    };
    std::optional<TCandidatoNumeros> fNumeros;
    int fConfirmacoesNumeros = 0;
    QTimer fTimerJanela;
    QTimer fTimerLimite;
    QElapsedTimer fRelogio;
    QElapsedTimer fRelogioJanela;
    TResultadoDeteccao fResultado;
    bool fAtiva = false;
    int fProgresso = 0;
};
