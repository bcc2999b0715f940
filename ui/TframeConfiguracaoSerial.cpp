#include "TframeConfiguracaoSerial.h"

#include "ConfigSerialIni.h"
#include "TIniFile.h"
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
    using namespace ConfigSerialIni;
    const TIniFile ini(ConfigSerialFileName());

    // A stored port that the list does not offer is added, so it is shown and saved back.
    const QString porta = ini.ReadString(ABalanca, KeyPort, ui->cbPort->currentText());
    if (ui->cbPort->findText(porta, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0)
        ui->cbPort->addItem(porta);
    EscolheItem(ui->cbPort, porta);

    EscolheItem(
        ui->cbBaudRate, ini.ReadString(ABalanca, KeyBaudRate, ui->cbBaudRate->currentText()));
    EscolheItem(
        ui->cbDataBits, ini.ReadString(ABalanca, KeyDataBits, ui->cbDataBits->currentText()));
    EscolheItem(
        ui->cbStopBits, ini.ReadString(ABalanca, KeyStopBits, ui->cbStopBits->currentText()));
    EscolheItem(ui->cbParity, ini.ReadString(ABalanca, KeyParity, ui->cbParity->currentText()));
    EscolheItem(ui->cbFlowControl,
        ini.ReadString(ABalanca, KeyFlowControl, ui->cbFlowControl->currentText()));
    ui->edtStartString->setText(
        ini.ReadString(ABalanca, KeyStartString, ui->edtStartString->text()));
    ui->edtStopString->setText(ini.ReadString(ABalanca, KeyStopString, ui->edtStopString->text()));
}

void TframeConfiguracaoSerial::Gravar()
{
    using namespace ConfigSerialIni;
    const QString secao = objectName();
    TIniFile ini(ConfigSerialFileName());
    ini.WriteString(secao, KeyPort, ui->cbPort->currentText());
    ini.WriteString(secao, KeyBaudRate, ui->cbBaudRate->currentText());
    ini.WriteString(secao, KeyDataBits, ui->cbDataBits->currentText());
    ini.WriteString(secao, KeyStopBits, ui->cbStopBits->currentText());
    ini.WriteString(secao, KeyParity, ui->cbParity->currentText());
    ini.WriteString(secao, KeyFlowControl, ui->cbFlowControl->currentText());
    ini.WriteString(secao, KeyStartString, ui->edtStartString->text());
    ini.WriteString(secao, KeyStopString, ui->edtStopString->text());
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
    auto porta = std::make_shared<TConfiguracaoSerial>();
    porta->SetPort(ui->cbPort->currentText());
    porta->setBaudRate(TConfiguracaoSerial::parseBaudRate(ui->cbBaudRate->currentIndex()));
    porta->setDataBits(TConfiguracaoSerial::parseDataBits(ui->cbDataBits->currentIndex()));
    porta->setStopBits(TConfiguracaoSerial::parseStopBits(ui->cbStopBits->currentIndex()));
    porta->setParity(TConfiguracaoSerial::parseParity(ui->cbParity->currentIndex()));
    porta->SetFlowControlSettings(
        TConfiguracaoSerial::parseFlowControl(ui->cbFlowControl->currentIndex()));
    porta->SetstartString(ui->edtStartString->text());
    porta->SetstopString(ui->edtStopString->text());
    return porta;
}
