// The main form's settings load and save: the section GERAL of ConfigSerial.ini goes to and
// from the window's controls, and the four settings frames load and save their own sections.
#include "TFormServidor.h"
#include "ui_TFormServidor.h"

#include "ConfigSerialIni.h"
#include "TIniFile.h"

#include <utility>

using namespace ConfigSerialIni;

namespace
{

// Runs a socket frame's load without its message box: the frame of the kind not in use is
// loaded only so that the next save writes back what the file holds.
void CarregaSocketSemMensagem(TframeConfiguracaoSocket *AFrame)
{
    auto mensagem
        = std::exchange(AFrame->MessageBoxFunction, [](const QString &, const QString &) {});
    try {
        AFrame->Carregar(AFrame->objectName());
    } catch (...) {
        AFrame->MessageBoxFunction = std::move(mensagem);
        throw;
    }
    AFrame->MessageBoxFunction = std::move(mensagem);
}

} // namespace

int TFormServidor::NBalanca() const
{
    return ui->cbBalancas->currentData().toInt();
}

QString TFormServidor::ValorTipoLeitura(int ABalanca) const
{
    const QComboBox *tipo = ABalanca == 1 ? ui->cboTipoLeituraBl1 : ui->cboTipoLeituraBl2;
    if (tipo->currentIndex() < 0)
        return ABalanca == 1 ? FTipoForaDaListaBL1 : FTipoForaDaListaBL2;
    return tipo->currentData().toString();
}

// A value that is none of the items leaves the combo with no item chosen; the combo still
// holds that value. It is kept before the index changes, since the change handler reads it.
void TFormServidor::PoeTipoLeitura(int ABalanca, const QString &AValor)
{
    QComboBox *tipo = ABalanca == 1 ? ui->cboTipoLeituraBl1 : ui->cboTipoLeituraBl2;
    const int item = tipo->findData(AValor);
    (ABalanca == 1 ? FTipoForaDaListaBL1 : FTipoForaDaListaBL2) = item < 0 ? AValor : QString();
    tipo->setCurrentIndex(item);
}

void TFormServidor::RefreshFramesBalanca(int ABalanca)
{
    const QString valor = ValorTipoLeitura(ABalanca);
    auto *socket = ABalanca == 1 ? ui->frameConfiguracaoSocketBl1 : ui->frameConfiguracaoSocketBl2;
    auto *serial = ABalanca == 1 ? ui->frameConfiguracaoSerialBL1 : ui->frameConfiguracaoSerialBL2;
    socket->RefreshComponents(valor == QLatin1String("E"));
    serial->RefreshComponents(valor == QLatin1String("S"));
}

// Both frames of a scale are filled from the file, so that a save writes back the stored
// settings of the kind not in use; a source is built only for the kind in use.
void TFormServidor::CarregaFramesBalanca(int ABalanca, const QString &ATipo)
{
    auto *socket = ABalanca == 1 ? ui->frameConfiguracaoSocketBl1 : ui->frameConfiguracaoSocketBl2;
    auto *serial = ABalanca == 1 ? ui->frameConfiguracaoSerialBL1 : ui->frameConfiguracaoSerialBL2;
    auto &fonteSocket = ABalanca == 1 ? FTsok1 : FTsok2;
    auto &fonteSerial = ABalanca == 1 ? FTcom1 : FTcom2;
    const QChar tipo = ATipo.isEmpty() ? QChar() : ATipo.at(0);

    if (tipo == QLatin1Char('E'))
        fonteSocket = socket->Carregar(socket->objectName());
    else
        CarregaSocketSemMensagem(socket);

    if (tipo == QLatin1Char('S'))
        fonteSerial = serial->Carregar(serial->objectName());
    else
        serial->CarregaConfiguracao(serial->objectName());
}

void TFormServidor::CarregaConfiguracoes()
{
    FTcom1.reset();
    FTcom2.reset();
    FTsok1.reset();
    FTsok2.reset();

    const TIniFile ini(ConfigSerialFileName());
    const QString &g = SectionGeral;
    ui->chbIniAutoSerial->setChecked(
        ini.ReadBool(g, KeyInicializar, ui->chbIniAutoSerial->isChecked()));
    ui->edPortaHost->setText(ini.ReadString(g, KeyPortaHost, ui->edPortaHost->text()));
    ui->txtEpxReg->setText(ini.ReadString(g, KeyExpRegular, ui->txtEpxReg->text()));
    ui->edTempoLeitura->setText(ini.ReadString(g, KeyTempoLeituraCom, ui->edTempoLeitura->text()));
    const int balancas = ini.ReadInteger(g, KeyNBalanca, NBalanca());
    if (const int item = ui->cbBalancas->findData(balancas); item >= 0)
        ui->cbBalancas->setCurrentIndex(item);
    ui->chbVisualizarLeituras->setChecked(
        ini.ReadBool(g, KeyVisualizarLeituras, ui->chbVisualizarLeituras->isChecked()));
    ui->edTolerancia->setValue(ini.ReadFloat(g, KeyUtilizaTolerancia, ui->edTolerancia->value()));
    ui->chbPassaZero->setChecked(ini.ReadBool(g, KeyPassaZero, ui->chbPassaZero->isChecked()));
    FTipoLeituraBL1 = ini.ReadString(g, KeyTipoLeituraOrigem_BL1, FTipoLeituraBL1);
    FTipoLeituraBL2 = ini.ReadString(g, KeyTipoLeituraOrigem_BL2, FTipoLeituraBL2);
    ui->edPosInicial_b1->setValue(
        ini.ReadInteger(g, KeyPosicaoInicial_BL1, ui->edPosInicial_b1->value()));
    ui->edTamanhoString_b1->setValue(
        ini.ReadInteger(g, KeyTamanhoString_BL1, ui->edTamanhoString_b1->value()));
    ui->edPosInicial_b2->setValue(
        ini.ReadInteger(g, KeyPosicaoInicial_BL2, ui->edPosInicial_b2->value()));
    ui->edTamanhoString_b2->setValue(
        ini.ReadInteger(g, KeyTamanhoString_BL2, ui->edTamanhoString_b2->value()));

    PoeTipoLeitura(1, FTipoLeituraBL1);
    PoeTipoLeitura(2, FTipoLeituraBL2);
    CarregaFramesBalanca(1, FTipoLeituraBL1);
    CarregaFramesBalanca(2, FTipoLeituraBL2);
}

void TFormServidor::GravaConfiguracaoGeral()
{
    TIniFile ini(ConfigSerialFileName());
    const QString &g = SectionGeral;
    ini.WriteBool(g, KeyInicializar, ui->chbIniAutoSerial->isChecked());
    ini.WriteString(g, KeyPortaHost, ui->edPortaHost->text());
    ini.WriteString(g, KeyExpRegular, ui->txtEpxReg->text());
    ini.WriteString(g, KeyTempoLeituraCom, ui->edTempoLeitura->text());
    ini.WriteInteger(g, KeyNBalanca, NBalanca());
    ini.WriteBool(g, KeyVisualizarLeituras, ui->chbVisualizarLeituras->isChecked());
    ini.WriteFloat(g, KeyUtilizaTolerancia, ui->edTolerancia->value());
    ini.WriteBool(g, KeyPassaZero, ui->chbPassaZero->isChecked());
    ini.WriteString(g, KeyTipoLeituraOrigem_BL1, ValorTipoLeitura(1));
    ini.WriteString(g, KeyTipoLeituraOrigem_BL2, ValorTipoLeitura(2));
    ini.WriteFloat(g, KeyPosicaoInicial_BL1, ui->edPosInicial_b1->value());
    ini.WriteFloat(g, KeyTamanhoString_BL1, ui->edTamanhoString_b1->value());
    ini.WriteFloat(g, KeyPosicaoInicial_BL2, ui->edPosInicial_b2->value());
    ini.WriteFloat(g, KeyTamanhoString_BL2, ui->edTamanhoString_b2->value());
}

void TFormServidor::pcGeralChange()
{
    ui->frameConfiguracaoSerialBL1->Gravar();
    ui->frameConfiguracaoSerialBL2->Gravar();
    ui->frameConfiguracaoSocketBl1->Gravar();
    ui->frameConfiguracaoSocketBl2->Gravar();
    GravaConfiguracaoGeral();
}
