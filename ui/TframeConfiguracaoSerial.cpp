#include "TframeConfiguracaoSerial.h"

#include "ConfigSerialIni.h"
#include "TCampoUmaLinha.h"
#include "TDialogoDeteccao.h"
#include "TListaTextoGuardado.h"
#include "TOrigensBalanca.h"
#include "ui_TframeConfiguracaoSerial.h"

#include <QPushButton>
#include <QSerialPortInfo>

namespace
{

constexpr int NumeroPortasCom = 17;

} // namespace

TframeConfiguracaoSerial::TframeConfiguracaoSerial(QWidget *parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::TframeConfiguracaoSerial>())
{
    ui->setupUi(this);
    PreenchePortas();
    TCampoUmaLinha::Aplica(ui->edtStartString);
    TCampoUmaLinha::Aplica(ui->edtStopString);
    ui->layoutConfiguracaoSerial->addWidget(
        NovoBotaoDetectar(
            this, [this] { return TextoLista(ui->cbPort); },
            [this](const TResultadoDeteccao &r) { AplicaDeteccao(r); }),
        ui->layoutConfiguracaoSerial->rowCount(), 0);
}

// The link setting found, without flow control as it was found; the start and stop strings of
// bare numbers.
void TframeConfiguracaoSerial::AplicaDeteccao(const TResultadoDeteccao &AResultado)
{
    TValoresSerial valores = Valores();
    const TAjusteLinha &ajuste = *AResultado.Ajuste;
    valores.BaudRate = QString::number(ajuste.Velocidade);
    valores.DataBits = QString::number(int(ajuste.Bits));
    valores.StopBits = QStringLiteral("1");
    valores.Parity = ajuste.TextoParidade();
    valores.FlowControl = QStringLiteral("None");
    if (const auto &numeros = AResultado.Leitura.Numeros) {
        valores.StartString = numeros->StartString;
        valores.StopString = numeros->StopString;
    }
    MostraValores(valores);
    emit DeteccaoAceita(AResultado);
}

TframeConfiguracaoSerial::~TframeConfiguracaoSerial() = default;

// "COM1" to "COM17", then the serial ports this machine has, by their device names.
void TframeConfiguracaoSerial::PreenchePortas()
{
    for (int n = 1; n <= NumeroPortasCom; ++n)
        ui->cbPort->addItem(QStringLiteral("COM%1").arg(n));
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts()) {
        if (ui->cbPort->findText(info.systemLocation()) < 0)
            ui->cbPort->addItem(info.systemLocation());
    }
    ui->cbPort->setCurrentIndex(0);
}

std::shared_ptr<TConfiguracaoSerial> TframeConfiguracaoSerial::Carregar(const QString &ABalanca)
{
    CarregaConfiguracao(ABalanca);
    return ConfiguracaoPorta();
}

void TframeConfiguracaoSerial::CarregaConfiguracao(const QString &ABalanca)
{
    MostraValores(LeSecaoSerial(ConfigSerialFileName(), ABalanca, Valores()));
}

// A stored port that the list does not offer is added as one item of its own, which the next
// load replaces, so it is shown, can be chosen again and is saved back. An empty stored port
// chooses no item.
void TframeConfiguracaoSerial::PoeDispositivo(const QString &ADispositivo)
{
    if (!FDispositivoAcrescentado.isEmpty()) {
        ui->cbPort->removeItem(ui->cbPort->findText(
            FDispositivoAcrescentado, Qt::MatchExactly | Qt::MatchCaseSensitive));
        FDispositivoAcrescentado.clear();
    }
    if (!ADispositivo.isEmpty()
        && ui->cbPort->findText(ADispositivo, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0) {
        ui->cbPort->addItem(ADispositivo);
        FDispositivoAcrescentado = ADispositivo;
    }
    PoeTextoLista(ui->cbPort, ADispositivo);
}

void TframeConfiguracaoSerial::Gravar()
{
    GravaSecaoSerial(ConfigSerialFileName(), objectName(), Valores());
}

TValoresSerial TframeConfiguracaoSerial::Valores() const
{
    return { TextoLista(ui->cbPort), TextoLista(ui->cbBaudRate), TextoLista(ui->cbDataBits),
        TextoLista(ui->cbStopBits), TextoLista(ui->cbParity), TextoLista(ui->cbFlowControl),
        ui->edtStartString->text(), ui->edtStopString->text() };
}

void TframeConfiguracaoSerial::MostraValores(const TValoresSerial &AValores)
{
    PoeDispositivo(AValores.Port);
    PoeTextoLista(ui->cbBaudRate, AValores.BaudRate);
    PoeTextoLista(ui->cbDataBits, AValores.DataBits);
    PoeTextoLista(ui->cbStopBits, AValores.StopBits);
    PoeTextoLista(ui->cbParity, AValores.Parity);
    PoeTextoLista(ui->cbFlowControl, AValores.FlowControl);
    ui->edtStartString->setText(AValores.StartString);
    ui->edtStopString->setText(AValores.StopString);
}

void TframeConfiguracaoSerial::RefreshComponents(bool AValor)
{
    const QList<QWidget *> controles { ui->cbPort, ui->cbBaudRate, ui->cbDataBits, ui->cbStopBits,
        ui->cbParity, ui->cbFlowControl, ui->edtStartString, ui->edtStopString };
    for (QWidget *controle : controles)
        controle->setEnabled(AValor);
}

std::shared_ptr<TConfiguracaoSerial> TframeConfiguracaoSerial::ConfiguracaoPorta() const
{
    return ConstroiOrigemSerial(Valores());
}
