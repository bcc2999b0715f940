#pragma once

#include "TComDataPacket.h"
#include "TConfiguracaoOrigemSocket.h"
#include "TConfiguracaoSerial.h"
#include "TPesoEstavel.h"
#include "TStatusSink.h"

#include <QString>
#include <QStringList>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <functional>
#include <mutex>

// The reader of one scale: a thread that opens the scale's source and, cycle after cycle,
// hands one reading to the stabiliser that the slot holds at that moment. The stabiliser, the
// status log and the serial port are reached only on the main thread. Built not started;
// frees itself when its body returns, so holders keep a QPointer to it.
class TLeSerial : public QThread {
public:
    // The reading of a cycle in which nothing arrived.
    static const QString LeituraPadrao;
    // Longest wait of a cycle for the collected text, in milliseconds.
    static constexpr int EsperaMaxima = 7000;
    // Pause before handing over the first reading of an Ethernet link, in milliseconds.
    static constexpr int AtrasoPrimeiraLeitura = 700;
    // Most bytes of an Ethernet link that make one reading.
    static constexpr int TamanhoLeituraSocket = 500;

    TLeSerial(std::shared_ptr<TConfiguracaoSerial> APort,
              std::shared_ptr<TConfiguracaoOrigemSocket> ASocket,
              std::shared_ptr<TPesoEstavel> *APesoEstavel, qint32 ArefreshRate, TStatusSink *Memo);
    ~TLeSerial() override;

    // The stop request (main thread): clears the run flag and closes the sources; the reader
    // ends after its current cycle and sleep. Never waits for the reader.
    void DoTerminate();
    // Program exit (main thread): like DoTerminate, and also ends the cycle's wait and the
    // sleep at once, so the thread can be joined (while events are processed).
    void EndNow();
    // Called on the main thread after each reading is handed to the stabiliser, with whether
    // the scale sent anything in that cycle. Set before the reader starts.
    void SetAoEntregar(std::function<void(bool)> AAoEntregar) { FAoEntregar = std::move(AAoEntregar); }

protected:
    void run() override;

private:
    void Execute();
    void AbreFontes();
    void LePeso();
    void EsperaColeta(qint32 tamanho);
    void LeSocket();
    void RecebePacote(const QString &packet);
    void RecebeDados();
    void EntregaPeso();
    void AdicionaStatus(const QString &text);
    void ReportaFalha();
    void FechaFontes();
    void Dorme(int milliseconds);
    bool Continua() const { return continuaExecutando.load(); }

    std::shared_ptr<TConfiguracaoSerial> FComPort;
    TComDataPacket FComDataPacket;
    std::shared_ptr<TConfiguracaoOrigemSocket> FSocket;
    std::shared_ptr<TPesoEstavel> *FPesoEstavel;
    qint32 FTempo;
    QString FPeso;
    // The collected text, packets in order of arrival (the reading joins them newest first).
    QStringList FLastPeso;
    qsizetype FTamanhoColetado = 0;
    std::atomic<bool> continuaExecutando{true};
    TStatusSink *FPTTcxMemo;
    QString FMsgTexto;
    bool FLiberaInicioLeitura = false;
    std::function<void(bool)> FAoEntregar;

    std::mutex FLock;
    std::condition_variable FAcorda;
    bool FFimImediato = false;
    bool FFonteFalhou = false;
};
