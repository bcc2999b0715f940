#include "TLeSerial.h"

#include "Errors.h"
#include "MainThreadCall.h"

#include <cctype>
#include <chrono>

const QString TLeSerial::LeituraPadrao =
    QStringLiteral("000000000\r000000000\r000000000\r000000000\r000000000");

namespace {

const QString ConselhoPortas = QStringLiteral("Por favor, revise la configuración de los puertos serial");

} // namespace

TLeSerial::TLeSerial(std::shared_ptr<TConfiguracaoSerial> APort,
                     std::shared_ptr<TConfiguracaoOrigemSocket> ASocket,
                     std::shared_ptr<TPesoEstavel> *APesoEstavel, qint32 ArefreshRate,
                     TStatusSink *Memo)
    : FComPort(std::move(APort)), FSocket(std::move(ASocket)), FPesoEstavel(APesoEstavel),
      FTempo(ArefreshRate), FPTTcxMemo(Memo)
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

TLeSerial::~TLeSerial() = default;

void TLeSerial::DoTerminate()
{
    continuaExecutando = false;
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
}

void TLeSerial::Execute()
{
    try {
        AbreFontes();
        while (Continua()) {
            LePeso();
            Dorme(FTempo);
        }
    } catch (...) {
        ReportaFalha();
    }
    FechaFontes();
}

void TLeSerial::AbreFontes()
{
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
        FSocket->SetClientType(TConfiguracaoOrigemSocket::ctBlocking);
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
    if (FComPort) {
        qint32 tamanho = 0;
        RunOnMainThread([this, &tamanho] {
            if (FPesoEstavel && *FPesoEstavel)
                tamanho = (*FPesoEstavel)->TamanhoString();
        });
        EsperaColeta(tamanho);
    }
    if (FPeso.isEmpty())
        FPeso = LeituraPadrao;

    if (FComPort) {
        RunOnMainThread([this] {
            if (FComPort->isOpen())
                EntregaPeso();
            else if (FComPort->Falhou())
                throw EInOutError(QStringLiteral("Serial device failed: ") + FComPort->Port());
        });
    }
    if (FSocket && FSocket->Active()) {
        LeSocket();
        if (FLiberaInicioLeitura) {
            Dorme(AtrasoPrimeiraLeitura);
            FLiberaInicioLeitura = false;
        }
        // A receive ended by the stop request brought no reading.
        if (FSocket->Active())
            RunOnMainThread([this] { EntregaPeso(); });
    }

    std::lock_guard guard(FLock);
    FLastPeso.clear();
    FTamanhoColetado = 0;
}

// Waits until the collected text reaches the stabiliser's substring length, at most
// EsperaMaxima; packets and a failing port wake the wait. Takes the collected text newest first.
void TLeSerial::EsperaColeta(qint32 tamanho)
{
    std::unique_lock lock(FLock);
    const auto limite = std::chrono::steady_clock::now() + std::chrono::milliseconds(EsperaMaxima);
    FAcorda.wait_until(lock, limite, [&] {
        return FTamanhoColetado >= tamanho || FFimImediato || FFonteFalhou;
    });
    FPeso.reserve(FTamanhoColetado);
    for (auto packet = FLastPeso.crbegin(); packet != FLastPeso.crend(); ++packet)
        FPeso += *packet;
}

// The reading of an Ethernet link is what one receive brings, one character per byte. When
// more than TamanhoLeituraSocket bytes piled up, only the newest are kept, starting after their
// first non-digit so that no cut-off number leads the reading.
void TLeSerial::LeSocket()
{
    const int esperando = FSocket->ReceiveLength();
    QByteArray recebidos;
    if (esperando <= TamanhoLeituraSocket) {
        recebidos.resize(TamanhoLeituraSocket);
        const int lidos =
            FSocket->ReceiveBuf(recebidos.data(), esperando > 0 ? esperando : TamanhoLeituraSocket);
        recebidos.truncate(qMax(lidos, 0));
    } else {
        QByteArray bloco(4096, '\0');
        int restante = esperando;
        while (restante > 0) {
            const int lidos = FSocket->ReceiveBuf(bloco.data(), qMin(restante, int(bloco.size())));
            if (lidos <= 0)
                break;
            recebidos.append(bloco.constData(), lidos);
            recebidos = recebidos.right(TamanhoLeituraSocket);
            restante -= lidos;
        }
        qsizetype inicio = 0;
        while (inicio < recebidos.size() && std::isdigit(uchar(recebidos.at(inicio))))
            ++inicio;
        recebidos = recebidos.mid(inicio + 1);
    }
    if (!recebidos.isEmpty())
        FPeso = QString::fromLatin1(recebidos);
}

void TLeSerial::RecebeDados()
{
    const QByteArray dados = FComPort->readAll();
    for (const QString &packet : FComDataPacket.AddData(QString::fromLatin1(dados)))
        RecebePacote(packet);
}

void TLeSerial::RecebePacote(const QString &packet)
{
    if (packet.isEmpty())
        return;
    {
        std::lock_guard guard(FLock);
        FLastPeso.append(packet);
        FTamanhoColetado += packet.size();
    }
    FAcorda.notify_all();
}

void TLeSerial::EntregaPeso()
{
    if (FPesoEstavel && *FPesoEstavel)
        (*FPesoEstavel)->LimpaPeso(FPeso);
    if (FAoEntregar)
        FAoEntregar(!FPeso.isEmpty() && FPeso != LeituraPadrao);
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
// receiving the last weight as current, then writes the failure line.
void TLeSerial::ReportaFalha()
{
    try {
        RunOnMainThread([this] {
            if (!FPesoEstavel || !*FPesoEstavel)
                return;
            TPesoEstavel &peso = **FPesoEstavel;
            if (peso.UtilizaPassaZero())
                peso.SetPassouZero(true);
            peso.SetPesoEstavel(QStringLiteral("0"));
        });
    } catch (...) {
    }
    try {
        if (FComPort)
            AdicionaStatus(QStringLiteral("Error al abrir la puerta ") + FComPort->Port()
                           + QStringLiteral("\r\n") + ConselhoPortas);
        if (FSocket)
            AdicionaStatus(QStringLiteral("Error al conectar la puerta ") + FSocket->Host()
                           + QStringLiteral("\r\n") + ConselhoPortas);
    } catch (...) {
    }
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
    if (milliseconds <= 0)
        return;
    std::unique_lock lock(FLock);
    FAcorda.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return FFimImediato; });
}
