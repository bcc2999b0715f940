#include "TframeConfiguracaoSerial.h"

#include "ConfigSerialIni.h"
#include "TOrigensBalanca.h"
#include "ui_TframeConfiguracaoSerial.h"

#include <QSerialPortInfo>

namespace
{

constexpr int NumeroPortasCom = 17;

// Chooses the item with exactly that text; no item is chosen when the text is not one of them.
void EscolheItem(QComboBox *lista, const QString &texto)
{
    lista->setCurrentIndex(lista->findText(texto, Qt::MatchExactly | Qt::MatchCaseSensitive));
}

} // namespace

TframeConfiguracaoSerial::TframeConfiguracaoSerial(QWidget *parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::TframeConfiguracaoSerial>())
{
    ui->setupUi(this);
    PreenchePortas();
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

void TframeConfiguracaoSerial::Gravar()
{
    GravaSecaoSerial(ConfigSerialFileName(), objectName(), Valores());
}

TValoresSerial TframeConfiguracaoSerial::Valores() const
{
    return { ui->cbPort->currentText(), ui->cbBaudRate->currentText(),
        ui->cbDataBits->currentText(), ui->cbStopBits->currentText(), ui->cbParity->currentText(),
        ui->cbFlowControl->currentText(), ui->edtStartString->text(), ui->edtStopString->text() };
}

void TframeConfiguracaoSerial::MostraValores(const TValoresSerial &AValores)
{
    // A stored port that the list does not offer is added, so it is shown and saved back.
    if (ui->cbPort->findText(AValores.Port, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0)
        ui->cbPort->addItem(AValores.Port);
    EscolheItem(ui->cbPort, AValores.Port);
    EscolheItem(ui->cbBaudRate, AValores.BaudRate);
    EscolheItem(ui->cbDataBits, AValores.DataBits);
    EscolheItem(ui->cbStopBits, AValores.StopBits);
    EscolheItem(ui->cbParity, AValores.Parity);
    EscolheItem(ui->cbFlowControl, AValores.FlowControl);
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
