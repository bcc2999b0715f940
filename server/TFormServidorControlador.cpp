// The controller side of the main form: building the scale slots, starting and stopping the
// service, the serial port test and the end of the program.
#include "TFormServidor.h"
#include "ui_TFormServidor.h"

#include "Errors.h"
#include "IniValueForms.h"
#include "MainThreadCall.h"
#include "TConfiguracaoOrigemSocket.h"
#include "TConfiguracaoSerial.h"
#include "TLeSerial.h"
#include "TPesoEstavel.h"
#include "UKvLogManager.h"

#include <QCoreApplication>
#include <QTcpServer>
#include <algorithm>
#include <atomic>

namespace
{

const QString SegundaLinhaFalha
    = QStringLiteral("Por favor, revise la configuración de los puertos serial");

// Decimal text as the settings hold it; a text that is not an integer is an error.
int ConverteInteiro(const QString &ATexto)
{
    const std::optional<int> valor = IniTextToInteger(ATexto);
    if (!valor)
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(ATexto));
    return *valor;
}

// The reading interval; a negative one would make a reader sleep for ever.
qint32 ConverteIntervalo(const QString &ATexto)
{
    const int valor = ConverteInteiro(ATexto);
    if (valor < 0)
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(ATexto));
    return valor;
}

// The server port: an integer as the settings hold it, within the TCP port range. The error
// names the text as read, which is what the operator finds in the file.
quint16 ConvertePorta(const QString &ATexto)
{
    const int valor = ConverteInteiro(ATexto);
    if (valor < 0 || valor > 65535)
        throw EInOutError(QStringLiteral("'%1' is not a valid port number").arg(ATexto));
    return quint16(valor);
}

QString NomeOrigem(const std::shared_ptr<TConfiguracaoSerial> &ASerial,
    const std::shared_ptr<TConfiguracaoOrigemSocket> &ASocket)
{
    if (ASerial)
        return ASerial->Port();
    return ASocket->Address() + QLatin1Char(':') + QString::number(ASocket->Port());
}

} // namespace

void TFormServidor::FormCreate()
{
    FIniciado = false;
    CarregaConfiguracoes();
    if (ui->chbIniAutoSerial->isChecked()) {
        IniciaServidor();
        OcultaNaBandeja();
    }
    AtualizaBotaoServidor();
    AtualizaAbaConfiguracao();
}

void TFormServidor::inicializaBasculas()
{
    CarregaConfiguracoes();

    const bool passaZero = ui->chbPassaZero->isChecked();
    const QString expReg = ui->txtEpxReg->text();
    FPesoB2 = std::make_shared<TPesoEstavel>(QStringLiteral("Bascula2"), passaZero, expReg);
    FPesoB1 = std::make_shared<TPesoEstavel>(QStringLiteral("Bascula1"), passaZero, expReg);
    const auto eco = [this](TPesoEstavel *Sender) { AtualizaTelaOnAtualizaPeso(Sender); };
    FPesoB1->SetOnNovoPeso(eco);
    FPesoB2->SetOnNovoPeso(eco);
    FPesoB1->SetTolerancia(ui->edTolerancia->value());
    FPesoB2->SetTolerancia(ui->edTolerancia->value());
    FPesoB1->SetPosicaoInicial(ui->edPosInicial_b1->value());
    FPesoB2->SetPosicaoInicial(ui->edPosInicial_b2->value());
    FPesoB1->SetTamanhoString(ui->edTamanhoString_b1->value());
    FPesoB2->SetTamanhoString(ui->edTamanhoString_b2->value());

    DescartaLeitorNaoIniciado(BalancaB1, FB1Iniciado);
    DescartaLeitorNaoIniciado(BalancaB2, FB2Iniciado);
    FB1Iniciado = FB2Iniciado = FB1Ativo = FB2Ativo = false;
    BalancaB1 = new TLeSerial(
        FTcom1, FTsok1, &FPesoB1, ConverteIntervalo(ui->edTempoLeitura->text()), this);
    BalancaB2 = new TLeSerial(
        FTcom2, FTsok2, &FPesoB2, ConverteIntervalo(ui->edTempoLeitura->text()), this);
}

void TFormServidor::IniciaServidor()
{
    // Readers still running from an earlier start would keep their ports or links; they end
    // and are joined first, so that the new readers can open the same sources.
    EncerraLeitores();
    try {
        TKvLogger::getLogger(QStringLiteral("STARTUP"))
            ->log(TKvLogLevel::INFO(), QStringLiteral("TFormServidor"),
                QStringLiteral("IniciaServidor"), QStringLiteral("Iniciando Servidor..."),
                QVariantList());
        inicializaBasculas();

        if (FTcom1 || FTsok1) {
            IniciaLeitor(BalancaB1, FB1Iniciado, FB1Ativo);
            AdicionaLinha(QStringLiteral("Lease puerta ") + NomeOrigem(FTcom1, FTsok1));
        }
        // Only a serial source has a port to test; an Ethernet source reports its own failure.
        if (NBalanca() == 2 && (FTsok2 || (FTcom2 && TestaSerial(1, true)))) {
            IniciaLeitor(BalancaB2, FB2Iniciado, FB2Ativo);
            AdicionaLinha(QStringLiteral("Lease puerta ") + NomeOrigem(FTcom2, FTsok2));
        }

        if (!S_Server->isListening()) {
            AtivaServidor(ConvertePorta(ui->edPortaHost->text()));
            AdicionaLinha(QStringLiteral("Servidor ::> Servidor Activado!"));
            ui->btnServidor->setText(QStringLiteral("Parar Servidor"));
            FIniciado = true;
            SetImagemBandeja(0);
        }
    } catch (const std::exception &e) {
        AdicionaLinha(QStringLiteral("Error de inicialización del Servidor "));
        SetImagemBandeja(1);
        // Readers started by this start are told to end, so none keeps its port or link.
        TerminaLeitor(BalancaB1, FB1Ativo);
        TerminaLeitor(BalancaB2, FB2Ativo);
        MostraMensagem(QStringLiteral("Error de inicialización del Servidor ") + ErrorMessage(e));
    }
}

void TFormServidor::ParaServidor()
{
    if (FB1Ativo && (FTcom1 || FTsok1)) {
        TerminaLeitor(BalancaB1, FB1Ativo);
        AdicionaLinha(QStringLiteral("Suspendiendo puerta ") + NomeOrigem(FTcom1, FTsok1));
    }
    if (FB2Ativo && (FTcom2 || FTsok2)) {
        TerminaLeitor(BalancaB2, FB2Ativo);
        AdicionaLinha(QStringLiteral("Suspendiendo puerta ") + NomeOrigem(FTcom2, FTsok2));
    }
    if (S_Server->isListening()) {
        DesativaServidor();
        AdicionaLinha(QStringLiteral("Servidor ::> Servidor Desactivado!"));
        ui->btnServidor->setText(QStringLiteral("Iniciar Servidor"));
    }
    FIniciado = false;
    SetImagemBandeja(1);
}

bool TFormServidor::TestaSerial(int AIndice, bool ASilencioso)
{
    TframeConfiguracaoSerial *frame
        = AIndice == 0 ? ui->frameConfiguracaoSerialBL1 : ui->frameConfiguracaoSerialBL2;
    const std::shared_ptr<TConfiguracaoSerial> porta = frame->Carregar(frame->objectName());
    bool resultado = false;
    porta->Close();
    try {
        porta->Open();
        resultado = porta->Connected();
        if (!ASilencioso)
            MostraMensagem(QStringLiteral("Test ejecutado satisfactoriamente."));
    } catch (const std::exception &) {
        MostraMensagem(QStringLiteral("Error al conectar al puerto: ") + porta->Port());
        AdicionaLinha(QStringLiteral("Error al abrir la puerta ") + porta->Port()
            + QStringLiteral("\r\n") + SegundaLinhaFalha);
    }
    porta->Close();
    return resultado;
}

void TFormServidor::IniciaLeitor(QPointer<TLeSerial> &ALeitor, bool &AIniciado, bool &AAtivo)
{
    // Set on the reader's own thread as its body returns, before the reader frees itself.
    auto terminou = std::make_shared<std::atomic<bool>>(false);
    connect(
        ALeitor, &QThread::finished, ALeitor,
        [terminou] {
            *terminou = true;
            WakeMainThreadWait();
        },
        Qt::DirectConnection);
    ALeitor->start();
    AIniciado = true;
    AAtivo = true;
    FLeitoresIniciados.removeIf(
        [](const TLeitorIniciado &AAnterior) { return AAnterior.Terminou->load(); });
    FLeitoresIniciados.append({ ALeitor, terminou });
}

// Asks a started reader to end; a reader that has already ended on its own is left alone.
void TFormServidor::TerminaLeitor(QPointer<TLeSerial> &ALeitor, bool &AAtivo)
{
    if (AAtivo && ALeitor && !ALeitor->isFinished())
        ALeitor->DoTerminate();
    AAtivo = false;
}

// A reader that was never started never frees itself.
void TFormServidor::DescartaLeitorNaoIniciado(QPointer<TLeSerial> &ALeitor, bool AIniciado)
{
    if (ALeitor && !AIniciado)
        delete ALeitor.data();
    ALeitor.clear();
}

// Ends every reader that still runs and waits for all of them. A reader may be inside a
// synchronous call onto this thread: the wait runs those calls itself, without an event
// loop, which a quit asked for meanwhile would cut short and leave the wait spinning.
void TFormServidor::EncerraLeitores()
{
    QList<TLeitorIniciado> vivos;
    for (const TLeitorIniciado &iniciado : std::as_const(FLeitoresIniciados)) {
        if (!*iniciado.Terminou && iniciado.Leitor) {
            iniciado.Leitor->EndNow();
            vivos.append(iniciado);
        }
    }
    FLeitoresIniciados.clear();
    FB1Ativo = FB2Ativo = false;

    WaitServingMainThreadCalls([&vivos] {
        return std::all_of(vivos.cbegin(), vivos.cend(),
            [](const TLeitorIniciado &AIniciado) { return AIniciado.Terminou->load(); });
    });
    // Past its finished signal a reader only leaves its thread; it frees itself later, from
    // the event loop, so the pointers still hold here.
    for (const TLeitorIniciado &iniciado : std::as_const(vivos)) {
        if (iniciado.Leitor)
            iniciado.Leitor->wait();
    }
}

void TFormServidor::EncerraPrograma()
{
    if (FEncerrando)
        return;
    FEncerrando = true;
    EncerraLeitores();
    QCoreApplication::quit();
}
