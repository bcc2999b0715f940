#pragma once

#include "TComDataPacket.h"
#include "TConfiguracaoSerial.h"
#include "TCortadorQuadros.h"
#include "TEnlaceBalanca.h"
#include "TFormatoBalanca.h"
#include "TPesoEstavel.h"
#include "TQuadrosRecentes.h"
#include "TStatusSink.h"

#include <QString>
#include <QStringList>
#include <QThread>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// The reader of one scale: a thread that opens the scale's source (its serial port, or a link of
// any kind, TEnlaceBalanca) and, cycle after cycle, hands one reading to the stabiliser that the
// slot holds at that moment. The stabiliser, the
// status log and the serial port are reached only on the main thread. Built not started;
// frees itself when its body returns, so holders keep a QPointer to it.
class TLeSerial : public QThread
{
public:
    // The reading of a cycle in which nothing arrived.
    static const QString LeituraPadrao;
    // Longest wait of a cycle for the collected text, in milliseconds.
    static constexpr int EsperaMaxima = 7000;
    // Pause before handing over the first reading of a link, in milliseconds.
    static constexpr int AtrasoPrimeiraLeitura = 700;
    // Most bytes of a link that make one reading.
    static constexpr int TamanhoLeituraSocket = 500;
    // Most frames of a scale with a format kept for one cycle, the newest.
    static constexpr int MaxQuadrosCiclo = 64;
    // Longest time a link is read for the answer to a command, in milliseconds.
    static constexpr int EsperaResposta = 2000;

    // What the reader tells its holder, on the main thread: a reading was handed over with
    // data or without (a silent cycle), a failed source put its slot back to a silent scale's
    // weight (before the failure is reported), the source failed and will be opened again, the
    // source is back after such a failure.
    enum class TEvento { ComDados, SemDados, ZerouFalha, Reconectando, Reconectado };
    using TNotificacao = std::function<void(TEvento)>;
    using TObservadorQuadros = std::function<void(const QList<QByteArray> &)>;

    TLeSerial(std::shared_ptr<TConfiguracaoSerial> APort, std::shared_ptr<TEnlaceBalanca> ASocket,
        std::shared_ptr<TPesoEstavel> *APesoEstavel, qint32 ArefreshRate, TStatusSink *Memo);
    ~TLeSerial() override;

    // The stop request (main thread): clears the run flag and closes the sources; the reader
    // ends after its current cycle and sleep. Never waits for the reader.
    void DoTerminate();
    // Program exit (main thread): like DoTerminate, and also ends the cycle's wait and the
    // sleep at once, so the thread can be joined (while events are processed).
    void EndNow();

    // Set before the reader starts. A source that fails is opened again every ASegundos while
    // it keeps failing; 0 never tries again.
    void SetTempoReconexao(int ASegundos) { FTempoReconexao = ASegundos; }
    void SetOnEvento(TNotificacao AOnEvento) { FOnEvento = std::move(AOnEvento); }
    // Set before the reader starts. A scale with a format has its bytes cut into the format's
    // frames, which the cycle hands over whole; null keeps the digit runs of the raw reading.
    // A request (none: empty) is sent to the scale at the start of every cycle.
    void SetFormato(std::shared_ptr<const TFormatoBalanca> AFormato, QByteArray APedido);
    // Set before the reader starts. A scale with a format shows its holder every frame it
    // sends, on the main thread: a serial scale's as they arrive, a linked scale's at the
    // end of the cycle that received them.
    void SetOnQuadros(TObservadorQuadros AOnQuadros) { FOnQuadros = std::move(AOnQuadros); }
    // Main thread: sends the format's command to the scale on its link at once; false when the
    // link is not open or the format has no such command. A serial port writes it here. A
    // link's command goes out on the reader's thread, which is woken for it (in a
    // receive or in the pause between cycles): what the link holds before the send is read
    // first, as frames that do not answer it, and the link is then read until a frame answers it
    // or EsperaResposta has passed, whatever the reading interval. Only the frames received after
    // the send are shown (SetOnQuadros) at the end of that cycle.
    bool EnviaComando(TComandoBalanca AComando);
    // Set before the reader starts. Every frame (every packet of digit runs) is recorded there
    // as it arrives, on the main thread: a serial port's when its bytes are read, a link's when
    // its cycle is handed over (a link's digit runs: the reading of each receive).
    void SetQuadrosRecentes(std::shared_ptr<TQuadrosRecentes> AQuadros)
    {
        FQuadrosRecentes = std::move(AQuadros);
    }

    // Any thread: the reader's body has returned (the thread is about to end). A main thread
    // that waits for readers through WaitServingMainThreadCalls is woken when it becomes true.
    bool Terminou() const;

protected:
    void run() override;

private:
    void Execute();
    void LeAteFalhar();
    bool EsperaReconexao(int segundos);
    void Notifica(TEvento evento);
    QString NomeFonte() const;
    void AbreFontes();
    using TInstante = std::chrono::steady_clock::time_point;

    void LePeso();
    bool EsperaColeta(TInstante limite, qint32 tamanho);
    void TomaColeta();
    void EntregaSeCompleta();
    bool LeSocket(TInstante limite);
    bool LeQuadrosSocket(TInstante limite);
    void RecebeQuadrosSocket(const char *ABytes, int ATamanho);
    bool EnviaComandoPendente();
    bool AguardaResposta();
    void EnviaPedido();
    void EsvaziaColeta();
    QByteArray RecebeAcumulados(int esperando);
    void SeparaNumeroCortado(QByteArray &recebidos);
    void RecebePacote(const QStringList &packets);
    void RecebeDados();
    void RegistraQuadros(const QList<QByteArray> &AQuadros);
    void RegistraPacotes(const QStringList &APacotes);
    void EntregaPeso();
    void AdicionaStatus(const QString &text);
    void ReportaFalha(bool enlaceFechado, const QString &motivo);
    void ReportaMotivo(const QString &motivo);
    void FechaFontes();
    void Dorme(int milliseconds);
    void PausaEntreCiclos();
    void EsperaAte(TInstante limite);
    bool Continua() const { return continuaExecutando.load(); }

    std::shared_ptr<TConfiguracaoSerial> FComPort;
    TComDataPacket FComDataPacket;
    std::shared_ptr<TEnlaceBalanca> FSocket;
    std::shared_ptr<TPesoEstavel> *FPesoEstavel;
    qint32 FTempo;
    QString FPeso;
    // The collected text, packets in order of arrival (the reading joins them newest first).
    QStringList FLastPeso;
    qsizetype FTamanhoColetado = 0;
    std::atomic<bool> continuaExecutando { true };
    TStatusSink *FPTTcxMemo;
    QString FMsgTexto;
    bool FLiberaInicioLeitura = false;
    int FTempoReconexao = 0;
    TNotificacao FOnEvento;
    TObservadorQuadros FOnQuadros;
    // Data came in the cycle's reading (not the default reading).
    bool FComDados = false;
    // Digits that ended the previous receive of the link: a number whose rest is still to come.
    QByteArray FRestoSocket;
    std::shared_ptr<const TFormatoBalanca> FFormato;
    QByteArray FPedido;
    // The format's cutter (used on the main thread for a serial port, on the reader's for a
    // link), the frames collected since the last cycle, and those of the cycle.
    std::unique_ptr<TCortadorQuadros> FCortador;
    QList<QByteArray> FQuadros;
    QList<QByteArray> FQuadrosCiclo;
    // A link's command: the one asked for and not yet sent (under the lock); then, on
    // the reader's thread, the one whose answer is awaited, until when, and the first frame of
    // the cycle that came after its send.
    std::optional<TComandoBalanca> FComandoPendente;
    std::optional<TComandoBalanca> FComandoAguardado;
    TInstante FRespostaAte;
    qsizetype FInicioRespostas = 0;
    std::shared_ptr<TQuadrosRecentes> FQuadrosRecentes;

    // A serial cycle's reading is handed over by the main thread itself, in the pass that
    // completes it, while the reader waits for it (Aguardando): the reader then neither wakes up
    // to take it nor calls back onto the main thread. FTamanhoEsperado is what the waiting
    // reader needs.
    enum class TEntrega { Nenhuma, Aguardando, EmCurso, Feita };
    qint32 FTamanhoEsperado = 0;
    TEntrega FEntrega = TEntrega::Nenhuma;
    // What the main thread's hand-over raised, raised again on the reader.
    std::exception_ptr FErroEntrega;

    mutable std::mutex FLock;
    std::condition_variable FAcorda;
    bool FFimImediato = false;
    // A command went out on the link: the pause between cycles ends.
    bool FComandoEnviado = false;
    bool FFonteFalhou = false;
    bool FTerminou = false;
};
