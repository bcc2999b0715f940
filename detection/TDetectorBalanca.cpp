#include "TDetectorBalanca.h"

#include "DescritorHid.h"
#include "HidrawDevice.h"
#include "SerialDeviceName.h"

#include <QFileInfo>
#include <QRegularExpression>

using namespace std::chrono_literals;

namespace
{

// Weights a listening window needs to call the format found; request replies need fewer.
constexpr qsizetype MinimoContinuo = 4;
constexpr qsizetype MinimoPedido = 3;
constexpr qsizetype MinimoPedidoNoFim = 2;
constexpr int MaximoEnviosPorPedido = 5;
// A window that received this much without a format reading it ends early.
constexpr qsizetype BytesSemLeitura = 600;
constexpr qsizetype MaximoVistos = 8;
// The first listen, which tells a line that sends by itself from a silent one.
constexpr auto PrimeiraEscuta = 1000ms;
constexpr auto EscutaTcp = 2000ms;
constexpr auto PedidoTcp = 1000ms;

// Long enough for six frames of about twenty characters at the setting's speed.
std::chrono::milliseconds JanelaContinua(const TAjusteLinha &AAjuste)
{
    const auto caracteres = std::chrono::milliseconds(120 * 10 * 1000 / AAjuste.Velocidade);
    return std::max<std::chrono::milliseconds>(600ms, caracteres);
}

// "HOST:PORT" (an IPv6 host in brackets), or nothing for a device name.
std::optional<std::pair<QString, quint16>> EnderecoTcp(const QString &AAlvo)
{
    static const QRegularExpression padrao(QStringLiteral("^\\[?([^\\]/]+?)\\]?:(\\d{1,5})$"));
    if (AAlvo.startsWith(u'/'))
        return std::nullopt;
    const QRegularExpressionMatch m = padrao.match(AAlvo);
    if (!m.hasMatch())
        return std::nullopt;
    const uint porta = m.captured(2).toUInt();
    if (porta == 0 || porta > 65535)
        return std::nullopt;
    return std::make_pair(m.captured(1), quint16(porta));
}

} // namespace

TDetectorBalanca::TDetectorBalanca(QObject *parent)
    : QObject(parent)
{
    fTimerJanela.setSingleShot(true);
    fTimerLimite.setSingleShot(true);
    connect(&fTimerJanela, &QTimer::timeout, this, &TDetectorBalanca::FimJanela);
    connect(&fTimerLimite, &QTimer::timeout, this,
        [this] { Termina(TResultadoDeteccao::TEstado::NaoEncontrada); });
    for (const QString &nome : NomesFormatosBalanca()) {
        std::shared_ptr<const TFormatoBalanca> formato = CriaFormatoBalanca(nome);
        if (formato && !formato->Pedido().isEmpty())
            fFormatosPorPedido.append(std::move(formato));
    }
}

TDetectorBalanca::~TDetectorBalanca() = default;

void TDetectorBalanca::Inicia(const QString &AAlvo, std::chrono::milliseconds ALimite)
{
    if (fAtiva)
        return;
    fAtiva = true;
    fResultado = {};
    fResultado.Alvo = AAlvo;
    fNumeros.reset();
    fConfirmacoesNumeros = 0;
    fModo = TModo::Escuta;
    fProgresso = 0;
    fRelogio.start();
    fTimerLimite.start(ALimite);
    if (const auto endereco = EnderecoTcp(AAlvo)) {
        fResultado.Tcp = true;
        IniciaTcp(endereco->first, endereco->second);
    } else if (QFileInfo(AAlvo).fileName().startsWith(QStringLiteral("hidraw"))) {
        IniciaHid();
    } else {
        IniciaSerial();
    }
}

void TDetectorBalanca::Cancela()
{
    if (fAtiva)
        Termina(TResultadoDeteccao::TEstado::Cancelada);
}

void TDetectorBalanca::IniciaSerial()
{
    fSerial = std::make_unique<QSerialPort>();
    fSerial->setPortName(SerialDeviceName(fResultado.Alvo));
    if (!fSerial->open(QIODevice::ReadWrite)) {
        // The port's lock file and exclusive mode make a port that another program holds (the
        // running server among them) refuse to open.
        const QString motivo = fSerial->error() == QSerialPort::PermissionError
            ? QStringLiteral("el puerto está en uso por otro programa o no hay permiso (%1)")
                  .arg(fSerial->errorString())
            : fSerial->errorString();
        Termina(TResultadoDeteccao::TEstado::Erro, motivo);
        return;
    }
    fLinha = fSerial.get();
    connect(fSerial.get(), &QIODevice::readyRead, this, &TDetectorBalanca::Recebe);
    fFila = AjustesLinhaEmOrdem();
    fTotalAjustes = fFila.size();
    ProximoAjuste();
}

// A hidraw device is never opened as a serial port: its report descriptor says at once whether
// it is a scale. The end is queued, as every other end comes from the event loop.
void TDetectorBalanca::IniciaHid()
{
    const std::optional<QByteArray> descritor = ReadHidReportDescriptor(fResultado.Alvo);
    fResultado.Usb = descritor && DescritorDeBalanca(*descritor);
    QMetaObject::invokeMethod(
        this,
        [this, lido = descritor.has_value()] {
            if (fResultado.Usb)
                Termina(TResultadoDeteccao::TEstado::Encontrada);
            else if (lido)
                Termina(TResultadoDeteccao::TEstado::Erro,
                    QStringLiteral("el dispositivo HID no es una balanza (página de uso 0x8D)"));
            else
                Termina(TResultadoDeteccao::TEstado::Erro,
                    QStringLiteral("no se pudo leer el descriptor HID del dispositivo"));
        },
        Qt::QueuedConnection);
}

void TDetectorBalanca::IniciaTcp(const QString &AHost, quint16 APorta)
{
    fTcp = std::make_unique<QTcpSocket>();
    fLinha = fTcp.get();
    connect(fTcp.get(), &QIODevice::readyRead, this, &TDetectorBalanca::Recebe);
    connect(fTcp.get(), &QAbstractSocket::connected, this, [this] {
        MudaProgresso(10);
        IniciaEscuta(EscutaTcp);
    });
    connect(fTcp.get(), &QAbstractSocket::errorOccurred, this, [this] {
        if (!fAtiva)
            return;
        if (fTcp->state() != QAbstractSocket::ConnectedState && fJanela == nullptr)
            Termina(TResultadoDeteccao::TEstado::Erro, fTcp->errorString());
        else
            Termina(TResultadoDeteccao::TEstado::NaoEncontrada);
    });
    fTcp->connectToHost(AHost, APorta);
}

void TDetectorBalanca::ProximoAjuste()
{
    if (fFila.isEmpty()) {
        Termina(TResultadoDeteccao::TEstado::NaoEncontrada);
        return;
    }
    fAjuste = fFila.takeFirst();
    ++fResultado.AjustesTentados;
    MudaProgresso(
        int(100 * (fTotalAjustes - fFila.size() - 1) / qMax<qsizetype>(fTotalAjustes, 1)));
    // A setting the device cannot take is skipped, not fatal: the others may still find it.
    if (!fAjuste->Aplica(*fSerial)) {
        fResultado.Recusados.append(fAjuste->Texto());
        fSerial->clearError();
        QTimer::singleShot(0, this, [this] {
            if (fAtiva)
                ProximoAjuste();
        });
        return;
    }
    fSerial->clear(QSerialPort::Input);
    if (fModo == TModo::PorPedido)
        IniciaPedidos();
    else
        IniciaEscuta(fModo == TModo::Escuta ? PrimeiraEscuta : JanelaContinua(*fAjuste));
}

void TDetectorBalanca::IniciaEscuta(std::chrono::milliseconds ADuracao)
{
    fIndicePedido = -1;
    fJanela = std::make_unique<TAvaliacaoJanela>(true);
    fRelogioJanela.start();
    fTimerJanela.start(ADuracao);
}

void TDetectorBalanca::IniciaPedidos()
{
    fIndicePedido = 0;
    EnviaPedido();
}

std::chrono::milliseconds TDetectorBalanca::JanelaPedido() const
{
    if (fTcp)
        return PedidoTcp;
    // The request and a reply, some thirty characters in all, and the scale's own delay.
    return 150ms + std::chrono::milliseconds(32 * 10 * 1000 / fAjuste->Velocidade);
}

void TDetectorBalanca::EnviaPedido()
{
    if (fIndicePedido >= fFormatosPorPedido.size()) {
        GuardaVisto();
        if (fTcp)
            Termina(TResultadoDeteccao::TEstado::NaoEncontrada);
        else
            ProximoAjuste();
        return;
    }
    fJanela = std::make_unique<TAvaliacaoJanela>(false);
    fQuadrosDoPedido = 0;
    fEnviosDoPedido = 1;
    fLinha->write(fFormatosPorPedido.at(fIndicePedido)->Pedido());
    fTimerJanela.start(JanelaPedido());
}

void TDetectorBalanca::Recebe()
{
    const QByteArray bytes = fLinha->readAll();
    if (!fAtiva || !fJanela || bytes.isEmpty())
        return;
    for (const TQuadroVisto &quadro : fJanela->Adiciona(bytes))
        emit QuadroVisto(quadro.Bytes, quadro.Formato);
    if (fModo == TModo::Escuta)
        fModo = TModo::Continuo;
    if (fIndicePedido < 0) {
        const auto leitura = fJanela->Reconhecida(MinimoContinuo);
        // Bare numbers are judged at the window's end, against the other framings.
        if (leitura && !leitura->Formato.isEmpty())
            Encontrou(*leitura, false);
        else if (!leitura && fJanela->Bytes() > BytesSemLeitura)
            FimJanela();
        return;
    }
    const TLeituraFormato leitura = fJanela->Leitura(fFormatosPorPedido.at(fIndicePedido)->Nome());
    if (leitura.Quadros == fQuadrosDoPedido)
        return;
    fQuadrosDoPedido = leitura.Quadros;
    if (leitura.Lidos >= MinimoPedido) {
        Encontrou(leitura, true);
        return;
    }
    // A reply: ask again, for a few readings to trust (a first reply may be an error for bytes
    // the scale held from before).
    if (fEnviosDoPedido >= MaximoEnviosPorPedido)
        return;
    ++fEnviosDoPedido;
    fLinha->write(fFormatosPorPedido.at(fIndicePedido)->Pedido());
    fTimerJanela.start(JanelaPedido());
}

void TDetectorBalanca::FimJanela()
{
    fTimerJanela.stop();
    if (!fAtiva)
        return;
    if (fIndicePedido >= 0) {
        const TLeituraFormato leitura
            = fJanela->Leitura(fFormatosPorPedido.at(fIndicePedido)->Nome());
        if (leitura.Lidos >= MinimoPedidoNoFim) {
            Encontrou(leitura, true);
            return;
        }
        ++fIndicePedido;
        EnviaPedido();
        return;
    }
    GuardaVisto();
    if (fModo == TModo::Escuta) {
        // Nothing came by itself: the scale speaks only when asked, from the first setting on.
        fModo = TModo::PorPedido;
        if (fTcp) {
            MudaProgresso(40);
            IniciaPedidos();
            return;
        }
        fFila.prepend(*fAjuste);
        --fResultado.AjustesTentados;
        ProximoAjuste();
        return;
    }
    if (fTcp) {
        // A TCP link has no framing to get wrong: bare numbers are taken as they read.
        if (const auto leitura = fJanela->Reconhecida(MinimoContinuo))
            Encontrou(*leitura, false);
        else
            Termina(TResultadoDeteccao::TEstado::NaoEncontrada);
        return;
    }
    if (AvaliaNumeros())
        return;
    // Seven data bits read as eight show their parity in the eighth bit: that setting next.
    if (fAjuste->Bits == QSerialPort::Data8 && fAjuste->Paridade == QSerialPort::NoParity) {
        if (const auto paridade = fJanela->ParidadeDeSeteBits(MinimoContinuo)) {
            const TAjusteLinha seteBits { fAjuste->Velocidade, QSerialPort::Data7,
                *paridade == 'E' ? QSerialPort::EvenParity : QSerialPort::OddParity };
            fFila.removeAll(seteBits);
            fFila.prepend(seteBits);
        }
    }
    ProximoAjuste();
}

// Bare numbers read in this window: the other framings of the same speed are tried next, and
// the one that received clearly more bytes a second is taken: a wrong
// framing loses a large share of the characters, while a 7-bit reading of 8-bit text loses
// none, and frames that happen to fall into one window or the next differ by far less. So a
// near tie keeps the first, commoner setting.
// True when the detection ended.
bool TDetectorBalanca::AvaliaNumeros()
{
    const auto leitura = fJanela->Reconhecida(MinimoContinuo);
    const bool numeros = leitura && leitura->Formato.isEmpty();
    const double taxa
        = double(fJanela->Bytes()) * 1000.0 / double(qMax<qint64>(fRelogioJanela.elapsed(), 1));
    if (numeros && (!fNumeros || taxa > fNumeros->Taxa * 1.25))
        fNumeros = TCandidatoNumeros { *fAjuste, taxa, *leitura };
    if (numeros && fConfirmacoesNumeros == 0 && fNumeros->Ajuste == *fAjuste) {
        for (const TAjusteLinha &a : AjustesLinhaEmOrdem()) {
            if (a.Velocidade == fAjuste->Velocidade && !(a == *fAjuste) && fFila.contains(a)) {
                fFila.removeAll(a);
                fFila.prepend(a);
                ++fConfirmacoesNumeros;
            }
        }
        if (fConfirmacoesNumeros > 0)
            return false;
    }
    if (!fNumeros)
        return false;
    if (fConfirmacoesNumeros > 0 && --fConfirmacoesNumeros > 0)
        return false;
    fAjuste = fNumeros->Ajuste;
    Encontrou(fNumeros->Leitura, false);
    return true;
}

void TDetectorBalanca::GuardaVisto()
{
    if (fJanela && fJanela->Bytes() > 0 && fResultado.Vistos.size() < MaximoVistos)
        fResultado.Vistos.append(
            { fAjuste ? fAjuste->Texto() : fResultado.Alvo, fJanela->Inicio() });
}

void TDetectorBalanca::Encontrou(const TLeituraFormato &ALeitura, bool APorPedido)
{
    fResultado.Leitura = ALeitura;
    fResultado.PorPedido = APorPedido;
    fResultado.Ajuste = fAjuste;
    Termina(TResultadoDeteccao::TEstado::Encontrada);
}

void TDetectorBalanca::Termina(TResultadoDeteccao::TEstado AEstado, const QString &AErro)
{
    if (!fAtiva)
        return;
    fAtiva = false;
    fTimerJanela.stop();
    fTimerLimite.stop();
    fResultado.Estado = AEstado;
    fResultado.Erro = AErro;
    fResultado.Milissegundos = fRelogio.elapsed();
    if (AEstado != TResultadoDeteccao::TEstado::Encontrada)
        fResultado.Ajuste.reset();
    fJanela.reset();
    fLinha = nullptr;
    // The port and socket are closed later: this may run inside one of their own signals.
    if (fSerial) {
        fSerial->close();
        fSerial.release()->deleteLater();
    }
    if (fTcp) {
        fTcp->disconnect(this);
        fTcp->abort();
        fTcp.release()->deleteLater();
    }
    MudaProgresso(100);
    emit Terminou(fResultado);
}

void TDetectorBalanca::MudaProgresso(int APercentual)
{
    if (APercentual == fProgresso)
        return;
    fProgresso = APercentual;
    emit ProgressoMudou(APercentual);
}
