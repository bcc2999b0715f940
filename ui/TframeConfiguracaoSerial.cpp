#include "TframeConfiguracaoSerial.h"

#include "ConfigSerialIni.h"
#include "TCampoUmaLinha.h"
#include "TIniFile.h"
#include "TListaTextoGuardado.h"
#include "ui_TframeConfiguracaoSerial.h"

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

    PoePorta(ini.ReadString(ABalanca, KeyPort, TextoLista(ui->cbPort)));
    PoeTextoLista(
        ui->cbBaudRate, ini.ReadString(ABalanca, KeyBaudRate, TextoLista(ui->cbBaudRate)));
    PoeTextoLista(
        ui->cbDataBits, ini.ReadString(ABalanca, KeyDataBits, TextoLista(ui->cbDataBits)));
    PoeTextoLista(
        ui->cbStopBits, ini.ReadString(ABalanca, KeyStopBits, TextoLista(ui->cbStopBits)));
    PoeTextoLista(ui->cbParity, ini.ReadString(ABalanca, KeyParity, TextoLista(ui->cbParity)));
    PoeTextoLista(
        ui->cbFlowControl, ini.ReadString(ABalanca, KeyFlowControl, TextoLista(ui->cbFlowControl)));
    ui->edtStartString->setText(
        ini.ReadString(ABalanca, KeyStartString, ui->edtStartString->text()));
    ui->edtStopString->setText(ini.ReadString(ABalanca, KeyStopString, ui->edtStopString->text()));
}

// A stored port that the list does not offer is added as one item of its own, which the next
// load replaces, so it is shown, can be chosen again and is saved back. An empty stored port
// chooses no item.
void TframeConfiguracaoSerial::PoePorta(const QString &APorta)
{
    if (!FPortaAcrescentada.isEmpty()) {
        ui->cbPort->removeItem(
            ui->cbPort->findText(FPortaAcrescentada, Qt::MatchExactly | Qt::MatchCaseSensitive));
        FPortaAcrescentada.clear();
    }
    if (!APorta.isEmpty()
        && ui->cbPort->findText(APorta, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0) {
        ui->cbPort->addItem(APorta);
        FPortaAcrescentada = APorta;
    }
    PoeTextoLista(ui->cbPort, APorta);
}

void TframeConfiguracaoSerial::Gravar()
{
    using namespace ConfigSerialIni;
    const QString secao = objectName();
    TIniFile ini(ConfigSerialFileName());
    ini.WriteString(secao, KeyPort, TextoLista(ui->cbPort));
    ini.WriteString(secao, KeyBaudRate, TextoLista(ui->cbBaudRate));
    ini.WriteString(secao, KeyDataBits, TextoLista(ui->cbDataBits));
    ini.WriteString(secao, KeyStopBits, TextoLista(ui->cbStopBits));
    ini.WriteString(secao, KeyParity, TextoLista(ui->cbParity));
    ini.WriteString(secao, KeyFlowControl, TextoLista(ui->cbFlowControl));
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
    porta->SetPort(TextoLista(ui->cbPort));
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
