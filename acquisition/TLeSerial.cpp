#include "TLeSerial.h"

#include "Errors.h"
#include "MainThreadCall.h"
#include "UKvLogManager.h"

#include <algorithm>
#include <cctype>
#include <chrono>

const QString TLeSerial::LeituraPadrao
    = QStringLiteral("000000000\r000000000\r000000000\r000000000\r000000000");

namespace
{

// The other side of a link ended it (a peer that closed, a device unplugged): a failure of the
// link when it is to be opened again.
struct TEnlaceFechado {
};

const QString ConselhoPortas
    = QStringLiteral("Por favor, revise la configuración de los puertos serial");

} // namespace

TLeSerial::TLeSerial(std::shared_ptr<TConfiguracaoSerial> APort,
    std::shared_ptr<TEnlaceBalanca> ASocket, std::shared_ptr<TPesoEstavel> *APesoEstavel,
    qint32 ArefreshRate, TStatusSink *Memo)
    : FComPort(std::move(APort))
    , FSocket(std::move(ASocket))
    , FPesoEstavel(APesoEstavel)
    , FTempo(ArefreshRate)
    , FPTTcxMemo(Memo)
{
    connect(this, &QThread::finished, this, &QObject::deleteLater);
    if (!FComPort)
        return;
    FComDataPacket.SetStartString(FComPort->startString());
    FComDataPacket.SetStopString(FComPort->stopString());
    // The connections end with this object, so no packet reaches an ended reader.
    connect(FComPort.get(), &QIODevice::readyRead, this, [this] { RecebeDados(); });
    connect(FComPort.get(), &TConfiguracaoSerial::FalhaDaPorta, this, [this] {
        {
            std::lock_guard guard(FLock);
            FFonteFalhou = true;
        }
        FAcorda.notify_all();
    });
}

// The lock orders everything the body did before this object goes away on the main thread.
TLeSerial::~TLeSerial()
{
    std::lock_guard guard(FLock);
}

void TLeSerial::SetFormato(std::shared_ptr<const TFormatoBalanca> AFormato, QByteArray APedido)
{
    FFormato = std::move(AFormato);
    FPedido = std::move(APedido);
}

namespace
{

// Adds a chunk's frames to those collected, keeping only the newest of a cycle's worth; returns
// how many of the oldest were dropped.
qsizetype GuardaQuadros(QList<QByteArray> &AColetados, const QList<QByteArray> &ANovos)
{
    AColetados.append(ANovos);
    const qsizetype excesso = qMax<qsizetype>(0, AColetados.size() - TLeSerial::MaxQuadrosCiclo);
    AColetados.remove(0, excesso);
    return excesso;
}

int MilissegundosAte(std::chrono::steady_clock::time_point AInstante)
{
    const auto resta = std::chrono::ceil<std::chrono::milliseconds>(
        AInstante - std::chrono::steady_clock::now());
    return int(qMax<qint64>(0, resta.count()));
}

} // namespace

bool TLeSerial::Terminou() const
{
    std::lock_guard guard(FLock);
    return FTerminou;
}

void TLeSerial::DoTerminate()
{
    {
        // Under the lock, so that a reader about to wait for its next try sees it.
        std::lock_guard guard(FLock);
        continuaExecutando = false;
    }
    FAcorda.notify_all();
    if (FComPort && FComPort->isOpen()) {
        FComPort->clear(QSerialPort::AllDirections);
        FComPort->Close();
    }
    // Also ends a connect still in progress, which does not count as connected yet.
    if (FSocket)
        FSocket->Close();
}

void TLeSerial::EndNow()
{
    {
        std::lock_guard guard(FLock);
        FFimImediato = true;
    }
    FAcorda.notify_all();
    DoTerminate();
}

void TLeSerial::run()
{
    Execute();
    {
        std::lock_guard guard(FLock);
        FTerminou = true;
    }
    WakeMainThreadWait();
}

// A source that fails is reported once, with the system's reason, its slot put back to a
// silent scale, and it is opened again every FTempoReconexao seconds until it is back or the
// reader is asked to end: a steady pace, so that a link that comes back after a long outage is
// in use as soon as after a short one. An invalid weight pattern is no failure of the link:
// the reader ends on it.
void TLeSerial::Execute()
{
    bool reconectando = false;
    for (;;) {
        bool falhou = true;
        bool enlaceFechado = false;
        bool definitiva = false;
        QString motivo;
        try {
            AbreFontes();
            if (reconectando && Continua()) {
                reconectando = false;
                AdicionaStatus(QStringLiteral("Reconectada la puerta ") + NomeFonte());
                Notifica(TEvento::Reconectado);
            }
            LeAteFalhar();
            falhou = false;
        } catch (const TEnlaceFechado &) {
            enlaceFechado = true;
        } catch (const EConvertError &e) {
            definitiva = true;
            motivo = ErrorMessage(e);
        } catch (const std::exception &e) {
            motivo = ErrorMessage(e);
        } catch (...) {
        }
        if (falhou && !reconectando)
            ReportaFalha(enlaceFechado, motivo);
        FechaFontes();
        if (definitiva || !Continua() || FTempoReconexao <= 0)
            return;
        if (!reconectando) {
            reconectando = true;
            AdicionaStatus(QStringLiteral("Reintentando la puerta %1 cada %2 s")
                               .arg(NomeFonte())
                               .arg(FTempoReconexao));
            Notifica(TEvento::Reconectando);
        }
        if (!EsperaReconexao(FTempoReconexao))
            return;
    }
}

void TLeSerial::LeAteFalhar()
{
    while (Continua()) {
        LePeso();
        PausaEntreCiclos();
    }
}

// Waits before the next try; false when the reader was asked to end meanwhile.
bool TLeSerial::EsperaReconexao(int segundos)
{
    std::unique_lock lock(FLock);
    FAcorda.wait_for(
        lock, std::chrono::seconds(segundos), [this] { return FFimImediato || !Continua(); });
    return !FFimImediato && Continua();
}

void TLeSerial::Notifica(TEvento evento)
{
    if (!FOnEvento)
        return;
    RunOnMainThread([this, evento] { FOnEvento(evento); });
}

QString TLeSerial::NomeFonte() const
{
    if (FComPort)
        return FComPort->Port();
    return FSocket->Nome();
}

void TLeSerial::AbreFontes()
{
    {
        // A port opened again starts with nothing collected and no failure.
        std::lock_guard guard(FLock);
        FFonteFalhou = false;
        FLastPeso.clear();
        FTamanhoColetado = 0;
        FQuadros.clear();
        // A command asked for on a link that failed is not sent on the next one.
        FComandoPendente.reset();
        if (FFormato)
            FCortador = FFormato->NovoCortador();
    }
    FComandoAguardado.reset();
    // A stop asked for before the port was opened leaves it closed for the next reader.
    if (FComPort)
        RunOnMainThread([this] {
            if (Continua())
                FComPort->Open();
        });
    if (FSocket) {
        // Likewise a stop asked for before the connect: the connect would not see it and
        // could wait for an unreachable host long after the stop.
        if (!Continua())
            return;
        try {
            FSocket->Open();
        } catch (...) {
            // A connect ended by the stop request is no failure of the link.
            if (!Continua())
                return;
            throw;
        }
        FLiberaInicioLeitura = true;
    }
}

void TLeSerial::LePeso()
{
    FPeso.clear();
    FQuadrosCiclo.clear();
    FInicioRespostas = 0;
    FComDados = false;
    EnviaPedido();
    const TInstante limite
        = std::chrono::steady_clock::now() + std::chrono::milliseconds(EsperaMaxima);
    bool entregue = false;
    if (FComPort) {
        qint32 tamanho = 0;
        if (!FFormato)
            RunOnMainThread([this, &tamanho] {
                if (FPesoEstavel && *FPesoEstavel)
                    tamanho = (*FPesoEstavel)->TamanhoString();
            });
        // Without a pause between cycles, a cycle waits for at least one packet (or frame), so
        // that a silent scale does not make the reader spin through empty readings; a scale that
        // was asked waits for its answer.
        entregue
            = EsperaColeta(limite, FTempo > 0 && FPedido.isEmpty() ? tamanho : qMax(tamanho, 1));
    }
    if (FPeso.isEmpty())
        FPeso = LeituraPadrao;

    if (FComPort && !entregue) {
        RunOnMainThread([this] {
            if (FComPort->isOpen())
                EntregaPeso();
            else if (FComPort->Falhou())
                throw EInOutError(QStringLiteral("Serial device failed: ") + FComPort->Port());
        });
    }
    if (FSocket && FSocket->Active()) {
        const bool recebeu = FFormato ? LeQuadrosSocket(limite) : LeSocket(limite);
        // Bytes that make no whole frame bring nothing to read, as on a serial port.
        FComDados = FFormato ? !FQuadrosCiclo.isEmpty() : recebeu;
        if (!recebeu && FTempoReconexao > 0 && FSocket->Active() && !FSocket->Connected())
            throw TEnlaceFechado();
        if (FLiberaInicioLeitura) {
            Dorme(AtrasoPrimeiraLeitura);
            FLiberaInicioLeitura = false;
        }
        // A receive ended by the stop request brought no reading.
        if (FSocket->Active()) {
            RunOnMainThread([this] { EntregaPeso(); });
            // A link whose peer has closed it returns at once; without a pause between
            // cycles the cycle waits out its cap instead of spinning.
            if (!recebeu && FTempo <= 0)
                EsperaAte(limite);
        }
    }

    EsvaziaColeta();
}

void TLeSerial::EsvaziaColeta()
{
    std::lock_guard guard(FLock);
    FLastPeso.clear();
    FTamanhoColetado = 0;
    FQuadros.clear();
}

// A scale that answers only when asked gets its request at the start of every cycle; what it
// sent before is no answer to it and is dropped.
void TLeSerial::EnviaPedido()
{
    if (FPedido.isEmpty())
        return;
    if (FComPort)
        RunOnMainThread([this] {
            if (!FComPort->isOpen())
                return;
            EsvaziaColeta();
            FComPort->write(FPedido);
        });
    if (FSocket && FSocket->Connected())
        FSocket->SendBuf(FPedido);
}

bool TLeSerial::EnviaComando(TComandoBalanca AComando)
{
    const QByteArray bytes = FFormato ? FFormato->Comando(AComando) : QByteArray();
    if (bytes.isEmpty())
        return false;
    if (FComPort)
        return FComPort->isOpen() && FComPort->write(bytes) == bytes.size();
    if (!FSocket || !FSocket->Connected())
        return false;
    {
        std::lock_guard guard(FLock);
        FComandoPendente = AComando;
        FComandoEnviado = true;
    }
    FAcorda.notify_all();
    FSocket->Interrupt();
    return true;
}

// Waits until the collected text reaches the given length, at most until the cycle's limit;
// packets and a failing port wake the wait. Returns true when the main thread handed the
// cycle's reading over meanwhile (what that raised is raised here); otherwise takes what was
// collected, for the reader to hand over.
bool TLeSerial::EsperaColeta(TInstante limite, qint32 tamanho)
{
    std::unique_lock lock(FLock);
    FTamanhoEsperado = tamanho;
    if (tamanho > 0)
        FEntrega = TEntrega::Aguardando;
    FAcorda.wait_until(lock, limite, [&] {
        return FEntrega == TEntrega::Feita
            || (FEntrega != TEntrega::EmCurso
                && (FTamanhoColetado >= tamanho || FFimImediato || FFonteFalhou));
    });
    // A hand-over under way when the wait ran out is let to finish.
    FAcorda.wait(lock, [this] { return FEntrega != TEntrega::EmCurso; });
    if (std::exchange(FEntrega, TEntrega::Nenhuma) == TEntrega::Feita) {
        if (FErroEntrega)
            std::rethrow_exception(std::exchange(FErroEntrega, nullptr));
        return true;
    }
    TomaColeta();
    return false;
}

// Under the lock: the cycle's reading from what was collected, the frames of a format or the
// packets of digit runs joined newest first.
void TLeSerial::TomaColeta()
{
    if (FFormato)
        FQuadrosCiclo = std::exchange(FQuadros, {});
    else {
        FPeso.reserve(FTamanhoColetado);
        for (auto packet = FLastPeso.crbegin(); packet != FLastPeso.crend(); ++packet)
            FPeso += *packet;
    }
    FComDados = !FPeso.isEmpty() || !FQuadrosCiclo.isEmpty();
}

// Main thread, after bytes of the serial port were collected: when they complete the reading
// the reader waits for, the reading is handed over here and now, one hand-over earlier than
// the reader could (the weight reaches every face within the pass that received it).
void TLeSerial::EntregaSeCompleta()
{
    {
        std::lock_guard guard(FLock);
        if (FEntrega != TEntrega::Aguardando || FTamanhoColetado < FTamanhoEsperado)
            return;
        FEntrega = TEntrega::EmCurso;
        TomaColeta();
    }
    try {
        EntregaPeso();
    } catch (...) {
        FErroEntrega = std::current_exception();
    }
    {
        std::lock_guard guard(FLock);
        FEntrega = TEntrega::Feita;
    }
    FAcorda.notify_all();
}

// The reading of a link is what one receive brings, one character per byte, oldest first.
// The receive waits for data at most until the cycle's limit; when nothing came the reading
// stays the default one, as for a silent serial scale. A run of digits that ends a
// receive may be a number cut in two by the link: it is held back and put in front of what
// the next receive brings, so that the stabiliser only sees whole numbers. When more than
// TamanhoLeituraSocket bytes piled up, only the newest are kept, starting after their first
// non-digit so that no cut-off number leads the reading. Returns whether any byte came.
bool TLeSerial::LeSocket(TInstante limite)
{
    const int esperando = FSocket->ReceiveLength();
    QByteArray recebidos;
    if (esperando <= TamanhoLeituraSocket) {
        const auto resta = std::chrono::ceil<std::chrono::milliseconds>(
            limite - std::chrono::steady_clock::now());
        recebidos.resize(TamanhoLeituraSocket);
        const int lidos = FSocket->ReceiveBuf(recebidos.data(),
            esperando > 0 ? esperando : TamanhoLeituraSocket, int(qMax<qint64>(0, resta.count())));
        if (lidos <= 0)
            return false;
        recebidos.truncate(lidos);
        recebidos.prepend(FRestoSocket);
    } else {
        recebidos = RecebeAcumulados(esperando);
    }
    SeparaNumeroCortado(recebidos);
    FPeso = QString::fromLatin1(recebidos);
    return true;
}

// The frames of a link with a format: the receive waits for data at most until the cycle's
// limit and goes on until a frame is complete; then what is already waiting is taken too,
// without waiting more. A command asked for meanwhile goes out between two receives (it ends
// the wait of one), and while its answer is awaited the receive goes on until a frame answers
// it or its time is up. Returns whether any byte came.
bool TLeSerial::LeQuadrosSocket(TInstante limite)
{
    char bloco[4096];
    bool recebeu = false;
    for (;;) {
        recebeu = EnviaComandoPendente() || recebeu;
        const bool aguarda = AguardaResposta();
        const bool completo = !FQuadrosCiclo.isEmpty() && !aguarda;
        if (completo && FSocket->ReceiveLength() <= 0)
            break;
        const TInstante ate = aguarda ? FRespostaAte : limite;
        const int espera = completo ? 0 : MilissegundosAte(ate);
        const int lidos = FSocket->ReceiveBuf(bloco, int(sizeof bloco), espera);
        if (lidos > 0) {
            recebeu = true;
            RecebeQuadrosSocket(bloco, lidos);
            continue;
        }
        if (!FSocket->Connected())
            break;
        // A wait ended before its time was ended for a command; an answer's time that is up
        // leaves the cycle to go on as any other.
        if ((espera > 0 && std::chrono::steady_clock::now() < ate) || aguarda)
            continue;
        break;
    }
    return recebeu;
}

// Cuts received bytes into the cycle's frames.
void TLeSerial::RecebeQuadrosSocket(const char *ABytes, int ATamanho)
{
    const qsizetype descartados
        = GuardaQuadros(FQuadrosCiclo, FCortador->Adiciona(QByteArrayView(ABytes, ATamanho)));
    FInicioRespostas = qMax<qsizetype>(0, FInicioRespostas - descartados);
}

// Reader thread: the command asked for goes out now. What the link holds before it is taken
// first, as frames of the cycle that come before the command's: only what arrives after the
// send can answer it. Returns whether bytes were taken so.
bool TLeSerial::EnviaComandoPendente()
{
    std::optional<TComandoBalanca> comando;
    {
        std::lock_guard guard(FLock);
        comando = std::exchange(FComandoPendente, std::nullopt);
    }
    if (!comando)
        return false;
    bool recebeu = false;
    char bloco[4096];
    while (FSocket->ReceiveLength() > 0) {
        const int lidos = FSocket->ReceiveBuf(bloco, int(sizeof bloco), 0);
        if (lidos <= 0)
            break;
        recebeu = true;
        RecebeQuadrosSocket(bloco, lidos);
    }
    FInicioRespostas = FQuadrosCiclo.size();
    FComandoAguardado.reset();
    if (FFormato->ComandoTemResposta(*comando)) {
        FComandoAguardado = comando;
        FRespostaAte = std::chrono::steady_clock::now() + std::chrono::milliseconds(EsperaResposta);
    }
    FSocket->SendBuf(FFormato->Comando(*comando));
    return recebeu;
}

// Whether the command sent on the link still awaits its answer: no frame since the send answers
// it and its time is not up. Once answered or late it is awaited no more.
bool TLeSerial::AguardaResposta()
{
    if (!FComandoAguardado)
        return false;
    const bool respondida = std::any_of(FQuadrosCiclo.cbegin() + FInicioRespostas,
        FQuadrosCiclo.cend(), [this](const QByteArray &AQuadro) {
            return FFormato->DecodificaResposta(*FComandoAguardado, AQuadro)
                != TRespostaComando::Nenhuma;
        });
    if (respondida || std::chrono::steady_clock::now() >= FRespostaAte)
        FComandoAguardado.reset();
    return FComandoAguardado.has_value();
}

// Receives all the bytes that piled up and keeps the newest, from their first whole number on.
// The digits held back from the previous receive no longer join what is kept.
QByteArray TLeSerial::RecebeAcumulados(int esperando)
{
    QByteArray recebidos;
    char bloco[4096];
    int restante = esperando;
    while (restante > 0) {
        const int lidos = FSocket->ReceiveBuf(bloco, qMin(restante, int(sizeof bloco)));
        if (lidos <= 0)
            break;
        recebidos.append(bloco, lidos);
        if (recebidos.size() > TamanhoLeituraSocket)
            recebidos.remove(0, recebidos.size() - TamanhoLeituraSocket);
        restante -= lidos;
    }
    FRestoSocket.clear();
    qsizetype inicio = 0;
    while (inicio < recebidos.size() && std::isdigit(uchar(recebidos.at(inicio))))
        ++inicio;
    return recebidos.mid(inicio + 1);
}

// Moves the run of digits that ends the received text into FRestoSocket. A scale that sends
// nothing but digits never ends a number: once the held digits reach TamanhoLeituraSocket they
// are handed over whole rather than held without bound.
void TLeSerial::SeparaNumeroCortado(QByteArray &recebidos)
{
    qsizetype fim = recebidos.size();
    while (fim > 0 && std::isdigit(uchar(recebidos.at(fim - 1))))
        --fim;
    if (fim == 0 && recebidos.size() >= TamanhoLeituraSocket) {
        FRestoSocket.clear();
        return;
    }
    FRestoSocket = recebidos.mid(fim);
    recebidos.truncate(fim);
}

void TLeSerial::RecebeDados()
{
    const QByteArray dados = FComPort->readAll();
    if (!FFormato) {
        const QStringList pacotes = FComDataPacket.AddData(QString::fromLatin1(dados));
        RecebePacote(pacotes);
        RegistraPacotes(pacotes);
        EntregaSeCompleta();
        return;
    }
    QList<QByteArray> quadros;
    {
        std::lock_guard guard(FLock);
        if (!FCortador)
            return;
        quadros = FCortador->Adiciona(dados);
        GuardaQuadros(FQuadros, quadros);
        FTamanhoColetado = FQuadros.size();
    }
    FAcorda.notify_all();
    RegistraQuadros(quadros);
    if (FOnQuadros && !quadros.isEmpty())
        FOnQuadros(quadros);
    EntregaSeCompleta();
}

void TLeSerial::RegistraQuadros(const QList<QByteArray> &AQuadros)
{
    if (!FQuadrosRecentes)
        return;
    for (const QByteArray &quadro : AQuadros)
        FQuadrosRecentes->Registra(quadro);
}

void TLeSerial::RegistraPacotes(const QStringList &APacotes)
{
    if (!FQuadrosRecentes)
        return;
    for (const QString &pacote : APacotes) {
        if (!pacote.isEmpty())
            FQuadrosRecentes->Registra(pacote.toLatin1());
    }
}

// The packets completed by one chunk join the collected text together, with one wake-up:
// a reader woken by the first of them would otherwise take its reading without the others,
// which the end of its cycle then drops. Empty packets are ignored.
void TLeSerial::RecebePacote(const QStringList &packets)
{
    bool novos = false;
    {
        std::lock_guard guard(FLock);
        for (const QString &packet : packets) {
            if (packet.isEmpty())
                continue;
            FLastPeso.append(packet);
            FTamanhoColetado += packet.size();
            novos = true;
        }
    }
    if (novos)
        FAcorda.notify_all();
}

// The default reading of a silent cycle is the server's, not the scale's: it gives the weight 0
// but never counts as a passage through zero.
void TLeSerial::EntregaPeso()
{
    if (FSocket && FQuadrosRecentes) {
        if (FFormato)
            RegistraQuadros(FQuadrosCiclo);
        else if (FComDados)
            FQuadrosRecentes->Registra(FPeso.toLatin1());
    }
    if (FPesoEstavel && *FPesoEstavel) {
        TPesoEstavel &peso = **FPesoEstavel;
        if (!FFormato) {
            if (FComDados)
                peso.LimpaPeso(FPeso);
            else
                peso.LimpaPesoInventado(FPeso);
        } else {
            peso.RecebeQuadros(FQuadrosCiclo);
        }
    }
    // A link's frames that came before a command sent in this cycle answer nothing.
    if (FSocket && FOnQuadros && FInicioRespostas < FQuadrosCiclo.size())
        FOnQuadros(FQuadrosCiclo.mid(FInicioRespostas));
    if (FOnEvento)
        FOnEvento(FComDados ? TEvento::ComDados : TEvento::SemDados);
}

void TLeSerial::AdicionaStatus(const QString &text)
{
    FMsgTexto = text;
    RunOnMainThread([this] {
        if (FPTTcxMemo)
            FPTTcxMemo->AdicionaLinha(FMsgTexto);
    });
}

// A failed source leaves its slot as a silent scale would, so that no client goes on
// receiving the last weight as current; the pass-through-zero flag stays as it was, since no
// zero was seen. Then the failure line, and the system's reason on a line of its own (also to
// the log "LEITOR"); a link that its peer closed says so.
void TLeSerial::ReportaFalha(bool enlaceFechado, const QString &motivo)
{
    try {
        RunOnMainThread([this] {
            if (FPesoEstavel && *FPesoEstavel)
                (*FPesoEstavel)->ZeraPeso();
            if (FOnEvento)
                FOnEvento(TEvento::ZerouFalha);
        });
    } catch (...) {
    }
    try {
        if (FComPort)
            AdicionaStatus(QStringLiteral("Error al abrir la puerta ") + FComPort->Port()
                + QStringLiteral("\r\n") + ConselhoPortas);
        if (FSocket && enlaceFechado)
            AdicionaStatus(QStringLiteral("Conexión cerrada por la puerta ") + NomeFonte());
        else if (FSocket)
            AdicionaStatus(QStringLiteral("Error al conectar la puerta ") + FSocket->Destino()
                + QStringLiteral("\r\n") + ConselhoPortas);
        if (!motivo.isEmpty())
            ReportaMotivo(motivo);
    } catch (...) {
    }
}

void TLeSerial::ReportaMotivo(const QString &motivo)
{
    AdicionaStatus(QStringLiteral("Motivo: ") + motivo);
    const QString fonte = NomeFonte();
    RunOnMainThread([&] {
        TKvLogger::getLogger(QStringLiteral("LEITOR"))
            ->log(TKvLogLevel::WARNING(), QStringLiteral("TLeSerial"), QStringLiteral("Execute"),
                QStringLiteral("Falha da fonte ") + fonte, QVariant(motivo));
    });
}

// Whatever ended the body, the sources are closed so that a later reader can open them again.
void TLeSerial::FechaFontes()
{
    if (FSocket)
        FSocket->Close();
    if (!FComPort)
        return;
    try {
        RunOnMainThread([this] { FComPort->Close(); });
    } catch (...) {
    }
}

void TLeSerial::Dorme(int milliseconds)
{
    if (milliseconds > 0)
        EsperaAte(std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds));
}

// The pause between cycles; program exit ends it, and so does a command sent on the link.
void TLeSerial::PausaEntreCiclos()
{
    std::unique_lock lock(FLock);
    if (FTempo > 0)
        FAcorda.wait_for(lock, std::chrono::milliseconds(FTempo),
            [this] { return FFimImediato || FComandoEnviado; });
    FComandoEnviado = false;
}

// Sleeps until the given time; program exit (EndNow) ends the sleep at once.
void TLeSerial::EsperaAte(TInstante limite)
{
    std::unique_lock lock(FLock);
    FAcorda.wait_until(lock, limite, [this] { return FFimImediato; });
}
