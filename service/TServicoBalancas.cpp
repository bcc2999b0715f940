#include "TServicoBalancas.h"

#include "ConfigSerialIni.h"
#include "Errors.h"
#include "IniValueForms.h"
#include "MainThreadCall.h"
#include "SerialDeviceName.h"
#include "TConfiguracaoOrigemSocket.h"
#include "TConfiguracaoSerial.h"
#include "TLeSerial.h"
#include "TOrigensBalanca.h"
#include "TPesoEstavel.h"
#include "UKvLogFile.h"
#include "UKvLogManager.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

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

// A port as the operator chose it, with the device it stands for where that differs ("COM3
// (/dev/ttyS2)").
QString NomePortaTestada(const QString &APorta)
{
    const QString dispositivo = SerialDeviceName(APorta);
    return dispositivo == APorta ? APorta : APorta + QStringLiteral(" (%1)").arg(dispositivo);
}

} // namespace

QByteArray RespostaPeso(bool ATemOrigem, bool APassouZero, const QString &APeso, bool AInteira)
{
    if (!ATemOrigem)
        return QByteArrayLiteral("S000000000\r000000000\r000000000\r000000000\r000000000");
    QByteArray peso = APeso.toLatin1();
    if (AInteira) {
        if (const std::optional<TPesoDecimal> decimal = LePesoDecimal(peso))
            peso = QByteArray::number(decimal->Mantissa);
    }
    QByteArray resposta;
    resposta.reserve(peso.size() + 1);
    resposta += APassouZero ? 'S' : 'N';
    resposta += peso;
    return resposta;
}

QString NomeEstado(TEstadoBalanca AEstado)
{
    switch (AEstado) {
    case TEstadoBalanca::Nenhum:
        return QStringLiteral("none");
    case TEstadoBalanca::Parado:
        return QStringLiteral("stopped");
    case TEstadoBalanca::Lendo:
        return QStringLiteral("reading");
    case TEstadoBalanca::EmMovimento:
        return QStringLiteral("in motion");
    case TEstadoBalanca::Ilegivel:
        return QStringLiteral("unreadable");
    case TEstadoBalanca::Silencioso:
        return QStringLiteral("silent");
    case TEstadoBalanca::Falhou:
        return QStringLiteral("failed");
    case TEstadoBalanca::Reconectando:
        return QStringLiteral("reconnecting");
    }
    return QString();
}

TServicoBalancas::TServicoBalancas(TSaidaServico &ASaida, TFonteConfiguracoes &AFonte,
    TServidorConsultas &AServidor, QObject *parent)
    : QObject(parent)
    , FSaida(ASaida)
    , FFonte(AFonte)
    , FServidor(AServidor)
    , FBalancas(MaximoBalancas)
{
    for (int balanca = 1; balanca <= QuantidadeSlots(); ++balanca)
        Controle(balanca).Publicado = Instantaneo(balanca);
    PublicaRespostas();
    // Log files that cannot go next to the program go to the user's own directory; the
    // operator is told where.
    KvSetLogDirectoryNotice([this](const QString &ADiretorio) {
        AdicionaLinha(
            QStringLiteral("Archivos de registro en ") + QDir::toNativeSeparators(ADiretorio));
    });
}

TServicoBalancas::~TServicoBalancas()
{
    KvSetLogDirectoryNotice({});
    EncerraLeitores();
    for (int balanca = 1; balanca <= QuantidadeSlots(); ++balanca)
        DescartaLeitorNaoIniciado(balanca);
}

bool TServicoBalancas::TemOrigem(int ABalanca) const
{
    const TBalancaServico &b = Balanca(ABalanca);
    return b.FTcom || b.FTsok;
}

QString TServicoBalancas::NomeOrigem(int ABalanca) const
{
    const TBalancaServico &b = Balanca(ABalanca);
    if (b.FTcom)
        return b.FTcom->Port();
    return b.FTsok->Nome();
}

void TServicoBalancas::AdicionaLinha(const QString &line)
{
    FSaida.AdicionaLinha(line);
}

void TServicoBalancas::MostraMensagem(const QString &text)
{
    FSaida.MostraMensagem(text, TituloAplicacao, TIconeMensagem::Nenhum);
}

void TServicoBalancas::SetNBalanca(int AValor)
{
    FValores.Geral.NBalanca = AValor;
    PublicaRespostas();
}

void TServicoBalancas::CarregaConfiguracoes()
{
    AplicaConfiguracoes(FFonte.LeConfiguracoes());
}

void TServicoBalancas::AplicaConfiguracoes(const TLeituraConfigSerial &ALeitura)
{
    AvisaArquivoIlegivel();
    AvisaValoresIlegiveis(ALeitura);
    for (TBalancaServico &b : FBalancas) {
        b.FTcom.reset();
        b.FTsok.reset();
    }
    FValores = ALeitura.Valores;
    // A scale beyond the count keeps no source: it is announced as having none.
    for (int balanca = 1; balanca <= QuantidadeSlots(); ++balanca) {
        if (balanca <= QuantidadeBalancas())
            ConstroiOrigens(balanca);
        else
            Publica(balanca);
    }
    // The count of scales, their sources and the form of their replies may have changed.
    PublicaRespostas();
    emit ConfiguracoesCarregadas();
}

// A settings file that is there but holds no settings (random bytes, NUL bytes, a folder)
// reads as all defaults; the operator is told, and the file is left as it is.
void TServicoBalancas::AvisaArquivoIlegivel()
{
    const QString arquivo = ConfigSerialFileName();
    if (const std::optional<QString> problema = ProblemaArquivoConfigSerial(arquivo))
        AdicionaLinha(QStringLiteral("No se pudo leer %1 como configuración (%2): se usan los "
                                     "valores predeterminados")
                          .arg(QFileInfo(arquivo).fileName(), *problema));
}

// A stored number that does not read keeps the value that stood before, which is named; the
// window's save leaves the stored text as it is until the operator changes the field.
void TServicoBalancas::AvisaValoresIlegiveis(const TLeituraConfigSerial &ALeitura)
{
    const QString arquivo = QFileInfo(ConfigSerialFileName()).fileName();
    for (const TValorIlegivel &ilegivel : ALeitura.Ilegiveis)
        AdicionaLinha(QStringLiteral("No se pudo leer %1=%2 de %3 como número: se usa %4")
                          .arg(ilegivel.Chave, ilegivel.Texto, arquivo,
                              TextoValorReal(ALeitura.Valores, ilegivel.Chave)));
}

// A source is built only for the kind the scale is set to; an Ethernet port that does not
// convert is reported, and the source is kept with port 0.
void TServicoBalancas::ConstroiOrigens(int ABalanca)
{
    const TOrigemBalanca origem = ConstroiOrigem(FValores, ABalanca);
    Balanca(ABalanca).FTcom = origem.Porta;
    Balanca(ABalanca).FTsok = origem.Enlace;
    if (!origem.Valida)
        FSaida.MostraMensagem(QStringLiteral("Asegúrese de que el IP del bascula está configurado"),
            QStringLiteral("Error de configuración"), TIconeMensagem::Erro);
    Publica(ABalanca);
}

void TServicoBalancas::ConstroiEstabilizador(int ABalanca)
{
    const TValoresGerais &g = FValores.Geral;
    auto peso = std::make_shared<TPesoEstavel>(
        QStringLiteral("Bascula%1").arg(ABalanca), g.PassaZero, g.ExpRegular);
    // The change itself is announced by the reader's event that follows every reading: the
    // stabiliser notifies before it sets the flag of a stable step.
    // A stable step of a reading the server made up is echoed like any other, but it is no
    // stable step of the scale: it has no time and is not counted.
    peso->SetOnNovoPeso([this, ABalanca](TPesoEstavel *Sender) {
        if (Sender->PesoDaBalanca()) {
            Controle(ABalanca).EstavelEm = QDateTime::currentDateTimeUtc();
            ++Controle(ABalanca).Contadores.PassosEstaveis;
        }
        emit NovoPeso(ABalanca, Sender->PesoEstavel());
    });
    TBalancaServico &b = Balanca(ABalanca);
    const TValoresBalanca &valores = FValores.Balanca(ABalanca);
    b.FFormato = ConstroiFormato(valores, ABalanca);
    peso->SetFormato(b.FFormato);
    peso->SetTolerancia(g.UtilizaTolerancia);
    peso->SetPosicaoInicial(valores.PosicaoInicial);
    peso->SetTamanhoString(valores.TamanhoString);
    b.FPesoB = std::move(peso);
    b.Controle.EstavelEm = QDateTime();
}

// A record that decodes frames as the scale's stabiliser reads them.
std::shared_ptr<TQuadrosRecentes> TServicoBalancas::NovosQuadrosRecentes(int ABalanca) const
{
    const TPesoEstavel &peso = *Balanca(ABalanca).FPesoB;
    const TValoresSerial &serial = FValores.Balanca(ABalanca).Serial;
    return std::make_shared<TQuadrosRecentes>(Balanca(ABalanca).FFormato,
        TRegraDigitos { FValores.Geral.ExpRegular, peso.PosicaoInicial(), peso.TamanhoString(),
            serial.StartString, serial.StopString });
}

void TServicoBalancas::inicializaBasculas()
{
    ConstroiSlots(FFonte.LeConfiguracoes());
}

void TServicoBalancas::ConstroiSlots(const TLeituraConfigSerial &ALeitura)
{
    AplicaConfiguracoes(ALeitura);
    // The stabilisers are built from the last scale to the first.
    for (int balanca = QuantidadeBalancas(); balanca >= 1; --balanca)
        ConstroiEstabilizador(balanca);

    for (int balanca = 1; balanca <= QuantidadeSlots(); ++balanca)
        DescartaLeitorNaoIniciado(balanca);
    for (int balanca = 1; balanca <= QuantidadeBalancas(); ++balanca) {
        TBalancaServico &b = Balanca(balanca);
        b.Controle.Iniciado = b.Controle.Ativo = false;
        b.Controle.Leitor = 0;
        TLeSerial *leitor = new TLeSerial(
            b.FTcom, b.FTsok, &b.FPesoB, ConverteIntervalo(FValores.Geral.TempoLeituraCom), this);
        leitor->SetTempoReconexao(qMax(0, FValores.Geral.TempoReconexao));
        leitor->SetFormato(
            b.FFormato, PedidoBalanca(FValores.Balanca(balanca), balanca, b.FFormato.get()));
        b.FQuadrosRecentes = NovosQuadrosRecentes(balanca);
        leitor->SetQuadrosRecentes(b.FQuadrosRecentes);
        leitor->SetOnEvento([this, balanca, leitor](TLeSerial::TEvento AEvento) {
            EventoLeitor(balanca, leitor, AEvento);
        });
        leitor->SetOnQuadros([this, balanca, leitor](const QList<QByteArray> &AQuadros) {
            if (Balanca(balanca).BalancaB == leitor)
                Balanca(balanca).Espera->Quadros(AQuadros);
        });
        b.BalancaB = leitor;
        MudaEstado(balanca, TemOrigem(balanca) ? TEstadoBalanca::Parado : TEstadoBalanca::Nenhum);
    }
}

void TServicoBalancas::IniciaServidor()
{
    bool anterioresEncerrados = false;
    try {
        TKvLogger::getLogger(QStringLiteral("STARTUP"))
            ->log(TKvLogLevel::INFO(), QStringLiteral("TFormServidor"),
                QStringLiteral("IniciaServidor"), QStringLiteral("Iniciando Servidor..."),
                QVariantList());
        const TLeituraConfigSerial leitura = FFonte.LeConfiguracoes();
        VerificaInicio(leitura.Valores);
        // Readers still running from an earlier start would keep their ports or links; they
        // end and are joined first, so that the new readers can open the same sources.
        EncerraLeitores();
        anterioresEncerrados = true;
        ConstroiSlots(leitura);

        for (int balanca = 1; balanca <= QuantidadeBalancas(); ++balanca) {
            if (DeveIniciar(balanca)) {
                IniciaLeitor(balanca);
                AdicionaLinha(QStringLiteral("Lease puerta ") + NomeOrigem(balanca));
            }
        }

        if (!FServidor.Ativo()) {
            FServidor.Ativa(ConvertePorta(FValores.Geral.PortaHost));
            AdicionaLinha(QStringLiteral("Servidor ::> Servidor Activado!"));
            FIniciado = true;
            FSaida.ServidorAtivado();
            emit Iniciou();
        }
    } catch (const std::exception &e) {
        AdicionaLinha(QStringLiteral("Error de inicialización del Servidor "));
        // A start refused on its settings left a running service as it was: it still shows
        // as started.
        if (anterioresEncerrados || !FIniciado)
            FSaida.ServicoParado();
        // Readers started by this start are told to end, so none keeps its port or link.
        if (anterioresEncerrados) {
            for (int balanca = 1; balanca <= QuantidadeSlots(); ++balanca)
                TerminaLeitor(balanca);
        }
        MostraMensagem(QStringLiteral("Error de inicialización del Servidor ") + ErrorMessage(e));
    }
}

// Scale 1 starts whenever it has a source, whatever the number of scales. A later scale starts
// within the number of scales, and only a serial source has a port to test first; an Ethernet
// source reports its own failure.
bool TServicoBalancas::DeveIniciar(int ABalanca)
{
    const TBalancaServico &b = Balanca(ABalanca);
    if (ABalanca == 1)
        return TemOrigem(ABalanca);
    return ABalanca <= NBalanca() && (b.FTsok || (b.FTcom && TestaSerial(ABalanca - 1, true)));
}

// What would make the start fail half-way, checked while the running readers still read.
void TServicoBalancas::VerificaInicio(const TValoresConfigSerial &AValores) const
{
    ConverteIntervalo(AValores.Geral.TempoLeituraCom);
    if (!FServidor.Ativo())
        ConvertePorta(AValores.Geral.PortaHost);
    for (int balanca = 1; balanca <= AValores.BalancasNoArquivo(); ++balanca) {
        const TValoresBalanca &valores = AValores.Balanca(balanca);
        PedidoBalanca(valores, balanca, ConstroiFormato(valores, balanca).get());
    }
    const QString &padrao = AValores.Geral.ExpRegular;
    const QRegularExpression expressao(padrao);
    if (!expressao.isValid())
        throw EConvertError(QStringLiteral("ExpRegular: '%1' is not a valid weight pattern (%2)")
                                .arg(padrao, expressao.errorString()));
}

void TServicoBalancas::ParaServidor()
{
    for (int balanca = 1; balanca <= QuantidadeSlots(); ++balanca) {
        if (Controle(balanca).Ativo && TemOrigem(balanca)) {
            TerminaLeitor(balanca);
            AdicionaLinha(QStringLiteral("Suspendiendo puerta ") + NomeOrigem(balanca));
        }
    }
    if (FServidor.Ativo()) {
        FServidor.Desativa();
        AdicionaLinha(QStringLiteral("Servidor ::> Servidor Desactivado!"));
        FSaida.ServidorDesativado();
    }
    const bool estavaIniciado = std::exchange(FIniciado, false);
    FSaida.ServicoParado();
    if (estavaIniciado)
        emit Parou();
}

bool TServicoBalancas::TestaSerial(int AIndice, bool ASilencioso)
{
    const std::shared_ptr<TConfiguracaoSerial> porta
        = ConstroiOrigemSerial(FFonte.LeSerial(AIndice + 1));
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

bool TServicoBalancas::TestaSerial(const TValoresSerial &AValores)
{
    const std::shared_ptr<TConfiguracaoSerial> porta = ConstroiOrigemSerial(AValores);
    const QString nome = NomePortaTestada(porta->Port());
    porta->Close();
    try {
        porta->Open();
    } catch (const std::exception &e) {
        porta->Close();
        MostraMensagem(QStringLiteral("Error al conectar al puerto: ") + nome + QLatin1Char('\n')
            + ErrorMessage(e));
        AdicionaLinha(QStringLiteral("Error al abrir la puerta ") + nome + QStringLiteral("\r\n")
            + SegundaLinhaFalha);
        AdicionaLinha(QStringLiteral("Motivo: ") + ErrorMessage(e));
        return false;
    }
    porta->Close();
    MostraMensagem(QStringLiteral("Test ejecutado satisfactoriamente.\nPuerto probado: ") + nome);
    return true;
}

void TServicoBalancas::IniciaLeitor(int ABalanca)
{
    TLeSerial *leitor = Balanca(ABalanca).BalancaB;
    TControleBalanca &controle = Controle(ABalanca);
    const quint64 numero = ++FLeitoresNumerados;
    controle.Leitor = numero;
    // The reader deletes itself once finished, possibly before this handler runs.
    connect(leitor, &QThread::finished, this,
        [this, ABalanca, numero] { LeitorTerminou(ABalanca, numero); });
    leitor->start();
    controle.Iniciado = controle.Ativo = true;
    controle.TeveDados = controle.SilencioAvisado = false;
    FLeitoresIniciados.removeIf(
        [](const QPointer<TLeSerial> &AAnterior) { return !AAnterior || AAnterior->Terminou(); });
    FLeitoresIniciados.append(leitor);
    MudaEstado(ABalanca, TEstadoBalanca::Lendo);
}

// Asks a started reader to end; a reader that has already ended on its own is left alone.
void TServicoBalancas::TerminaLeitor(int ABalanca)
{
    TControleBalanca &controle = Controle(ABalanca);
    QPointer<TLeSerial> &leitor = Balanca(ABalanca).BalancaB;
    if (controle.Ativo && leitor && !leitor->isFinished()) {
        leitor->DoTerminate();
        MudaEstado(ABalanca, TEstadoBalanca::Parado);
    }
    controle.Ativo = false;
}

// A reader that was never started never frees itself.
void TServicoBalancas::DescartaLeitorNaoIniciado(int ABalanca)
{
    QPointer<TLeSerial> &leitor = Balanca(ABalanca).BalancaB;
    if (leitor && !Controle(ABalanca).Iniciado)
        delete leitor.data();
    leitor.clear();
}

// A reader of the current build that ends without having been asked to has failed.
void TServicoBalancas::LeitorTerminou(int ABalanca, quint64 ALeitor)
{
    if (Controle(ABalanca).Leitor != ALeitor)
        return;
    const bool falhou = Controle(ABalanca).Ativo;
    Controle(ABalanca).Contadores.Falhas += falhou;
    MudaEstado(ABalanca, falhou ? TEstadoBalanca::Falhou : TEstadoBalanca::Parado);
}

// What a reader of the current build reports: its readings (with data or silent) and the
// failure and return of its source.
void TServicoBalancas::EventoLeitor(int ABalanca, TLeSerial *ALeitor, TLeSerial::TEvento AEvento)
{
    // A reader that is no longer the scale's own may still have stepped the stabiliser it
    // shares with the new one: the replies follow it, though no change is announced.
    if (Balanca(ABalanca).BalancaB != ALeitor || !Controle(ABalanca).Ativo) {
        PublicaRespostas();
        return;
    }
    TContadoresBalanca &contadores = Controle(ABalanca).Contadores;
    switch (AEvento) {
    case TLeSerial::TEvento::ComDados:
        ++contadores.Leituras;
        AvisaSilencio(ABalanca, true);
        MudaEstado(ABalanca, EstadoDaLeitura(ABalanca));
        contadores.Ilegiveis += Controle(ABalanca).Estado == TEstadoBalanca::Ilegivel;
        break;
    case TLeSerial::TEvento::SemDados:
        ++contadores.Leituras;
        AvisaSilencio(ABalanca, false);
        MudaEstado(ABalanca, TEstadoBalanca::Silencioso);
        break;
    case TLeSerial::TEvento::ZerouFalha:
        // Every face, the query protocol's published replies among them, has the zeroed weight
        // before the failure line is written.
        Publica(ABalanca);
        break;
    case TLeSerial::TEvento::Reconectando:
        ++contadores.Falhas;
        Controle(ABalanca).TeveDados = Controle(ABalanca).SilencioAvisado = false;
        MudaEstado(ABalanca, TEstadoBalanca::Reconectando);
        break;
    case TLeSerial::TEvento::Reconectado:
        ++contadores.Reconexoes;
        MudaEstado(ABalanca, TEstadoBalanca::Lendo);
        break;
    }
}

// The state a reading with data leaves, from what the stabiliser made of it: reading after a
// stable step, in motion after readings without one, unreadable when nothing could be read.
TEstadoBalanca TServicoBalancas::EstadoDaLeitura(int ABalanca) const
{
    const TPesoEstavel *peso = Balanca(ABalanca).FPesoB.get();
    if (!peso)
        return TEstadoBalanca::Lendo;
    switch (peso->UltimoCiclo()) {
    case TPesoEstavel::TCiclo::Movimento:
        return TEstadoBalanca::EmMovimento;
    case TPesoEstavel::TCiclo::Ilegivel:
        return TEstadoBalanca::Ilegivel;
    case TPesoEstavel::TCiclo::Vazio:
    case TPesoEstavel::TCiclo::Estavel:
        break;
    }
    return TEstadoBalanca::Lendo;
}

// Whether the scale's newest reading brought data: a command to a scale that sends nothing
// would wait in the link for when it is read again.
bool TServicoBalancas::SendoLida(int ABalanca) const
{
    const TEstadoBalanca estado = Balanca(ABalanca).Controle.Estado;
    return estado == TEstadoBalanca::Lendo || estado == TEstadoBalanca::EmMovimento
        || estado == TEstadoBalanca::Ilegivel;
}

// Ends every reader that still runs and waits for all of them. A reader may be inside a
// synchronous call onto this thread: the wait runs those calls itself, without an event
// loop, which a quit asked for meanwhile would cut short and leave the wait spinning.
void TServicoBalancas::EncerraLeitores()
{
    QList<QPointer<TLeSerial>> vivos;
    for (const QPointer<TLeSerial> &leitor : std::as_const(FLeitoresIniciados)) {
        if (leitor && !leitor->Terminou()) {
            leitor->EndNow();
            vivos.append(leitor);
        }
    }
    FLeitoresIniciados.clear();
    for (TBalancaServico &b : FBalancas)
        b.Controle.Ativo = false;
    // No event runs during the wait, so no reader frees itself meanwhile.
    WaitServingMainThreadCalls([&vivos] {
        return std::all_of(vivos.cbegin(), vivos.cend(),
            [](const QPointer<TLeSerial> &ALeitor) { return !ALeitor || ALeitor->Terminou(); });
    });
    // Past its body a reader only leaves its thread; it frees itself later, from the event
    // loop, so the pointers still hold here.
    for (const QPointer<TLeSerial> &leitor : std::as_const(vivos)) {
        if (leitor)
            leitor->wait();
    }
}

QByteArray TServicoBalancas::RespostaPeso(int ABalanca) const
{
    // A scale with a source that has not been started yet answers as its object shows it.
    const TPesoEstavel *peso = Balanca(ABalanca).FPesoB.get();
    const bool inteira = FValores.Balanca(ABalanca).RespostaInteira;
    if (!peso)
        return ::RespostaPeso(TemOrigem(ABalanca), true, QStringLiteral("0"), inteira);
    return ::RespostaPeso(TemOrigem(ABalanca), peso->PassouZero(), peso->PesoEstavel(), inteira);
}

void TServicoBalancas::LimpaPassouZero(int ABalanca)
{
    TPesoEstavel *peso = Balanca(ABalanca).FPesoB.get();
    if (!peso || !peso->UtilizaPassaZero())
        return;
    peso->SetPassouZero(false);
    Publica(ABalanca);
}

std::optional<TConclusaoComando> TServicoBalancas::ComandaBalanca(
    int ABalanca, TComandoBalanca AComando, TAoConcluirComando AAoConcluir, bool ADoPosto)
{
    if (!FValores.Geral.ComandosBalanca && !ADoPosto)
        return TConclusaoComando { TResultadoComando::NaoPermitido,
            QStringLiteral("commands to the scales are off (ComandosBalanca=0)") };
    TBalancaServico &b = Balanca(ABalanca);
    if (!TemOrigem(ABalanca) || !b.Controle.Ativo || !b.BalancaB || !SendoLida(ABalanca))
        return TConclusaoComando { TResultadoComando::SemEnlace,
            QStringLiteral("scale %1 is not being read").arg(ABalanca) };
    const QByteArray bytes = b.FFormato ? b.FFormato->Comando(AComando) : QByteArray();
    if (bytes.isEmpty())
        return TConclusaoComando { TResultadoComando::SemComando,
            QStringLiteral("the format of scale %1 has no %2 command")
                .arg(ABalanca)
                .arg(NomeComando(AComando)) };
    if (b.Espera->Esperando())
        return TConclusaoComando { TResultadoComando::Ocupada,
            QStringLiteral("the previous command to scale %1 is still in flight").arg(ABalanca) };
    if (!b.BalancaB->EnviaComando(AComando))
        return TConclusaoComando { TResultadoComando::SemEnlace,
            QStringLiteral("the link to scale %1 is not open").arg(ABalanca) };
    if (!b.FFormato->ComandoTemResposta(AComando)) {
        b.Espera->IniciaSemResposta();
        return TConclusaoComando { TResultadoComando::Enviado, QString() };
    }
    b.Espera->Inicia(b.FFormato, AComando, std::move(AAoConcluir));
    return std::nullopt;
}

TInstantaneoBalanca TServicoBalancas::Instantaneo(int ABalanca) const
{
    TInstantaneoBalanca i;
    i.Balanca = ABalanca;
    const TBalancaServico &b = Balanca(ABalanca);
    if (b.FTcom) {
        i.Tipo = u'S';
        i.NomeTipo = QStringLiteral("serial");
        i.Dispositivo = b.FTcom->Port();
    } else if (b.FTsok) {
        const TIdentificacaoOrigem origem = b.FTsok->Identificacao();
        i.Tipo = origem.Tipo;
        i.NomeTipo = origem.NomeTipo;
        i.PorRede = origem.PorRede;
        i.Dispositivo = origem.Dispositivo;
        i.Host = origem.Host;
        i.PortaEthernet = origem.Porta;
    }
    i.RespostaInteira = FValores.Balanca(ABalanca).RespostaInteira;
    const TPesoEstavel *peso = b.FPesoB.get();
    if (peso) {
        i.PesoEstavel = peso->PesoEstavel();
        i.PassouZero = peso->PassouZero();
        i.UtilizaPassaZero = peso->UtilizaPassaZero();
        if (peso->Formato()) {
            i.Formato = peso->Formato()->Nome();
            i.LeituraEstavel = peso->LeituraEstavel();
            i.LeituraViva = peso->LeituraViva();
        }
    } else {
        i.UtilizaPassaZero = FValores.Geral.PassaZero;
    }
    const TControleBalanca &controle = b.Controle;
    i.Estado = i.TemOrigem() ? controle.Estado : TEstadoBalanca::Nenhum;
    if (peso && peso->PesoDaBalanca())
        i.EstavelEm = controle.EstavelEm;
    i.AlteradoEm = controle.AlteradoEm;
    i.EstadoDesde = controle.EstadoDesde;
    i.Sequencia = controle.Sequencia;
    return i;
}

void TServicoBalancas::MudaEstado(int ABalanca, TEstadoBalanca AEstado)
{
    TControleBalanca &controle = Controle(ABalanca);
    if (controle.Estado != AEstado || !controle.EstadoDesde.isValid())
        controle.EstadoDesde = QDateTime::currentDateTimeUtc();
    controle.Estado = AEstado;
    Publica(ABalanca);
}

// One status line when a scale that brought data goes silent, and one when it speaks again. A
// scale silent from its start has no line: its state says it.
void TServicoBalancas::AvisaSilencio(int ABalanca, bool AComDados)
{
    TControleBalanca &controle = Controle(ABalanca);
    if (AComDados && controle.SilencioAvisado)
        AdicionaLinha(QStringLiteral("Datos de nuevo de la puerta ") + NomeOrigem(ABalanca));
    else if (!AComDados && controle.TeveDados && !controle.SilencioAvisado)
        AdicionaLinha(QStringLiteral("Sin datos de la puerta ") + NomeOrigem(ABalanca));
    controle.SilencioAvisado = !AComDados && controle.TeveDados;
    controle.TeveDados = controle.TeveDados || AComDados;
}

// Announces a change of weight, flag, source or state; the times alone are no change. Each
// announced change takes the next sequence number.
void TServicoBalancas::Publica(int ABalanca)
{
    PublicaRespostas();
    TControleBalanca &controle = Controle(ABalanca);
    TInstantaneoBalanca atual = Instantaneo(ABalanca);
    atual.EstavelEm = atual.AlteradoEm = atual.EstadoDesde = QDateTime();
    atual.Sequencia = controle.Publicado.Sequencia;
    if (atual == controle.Publicado)
        return;
    controle.Publicado = atual;
    controle.Publicado.Sequencia = ++controle.Sequencia;
    controle.AlteradoEm = QDateTime::currentDateTimeUtc();
    emit BalancaMudou(ABalanca);
}

// Every change of a stabiliser, a source or the settings ends here, so the query protocol's
// replies are never older than the event that changed them.
void TServicoBalancas::PublicaRespostas()
{
    std::array<QByteArray, MaximoBalancas> peso;
    for (int balanca = 1; balanca <= QuantidadeBalancas(); ++balanca)
        peso[size_t(balanca - 1)] = RespostaPeso(balanca);
    FRespostas.Publica(peso, QuantidadeBalancas(), QByteArray::number(NBalanca()));
}
