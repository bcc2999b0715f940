// The main form's settings load and save: ConfigSerial.ini goes to and from the window's
// controls and its four settings frames as one plain value.
#include "TFormServidor.h"
#include "ui_TFormServidor.h"

#include "ConfigSerialIni.h"
#include "TCamposFormatoBalanca.h"
#include "TServicoBalancas.h"

using namespace ConfigSerialIni;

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

TValoresConfigSerial TFormServidor::ValoresDosControles() const
{
    TValoresConfigSerial v = FValoresSemControle;
    TValoresGerais &g = v.Geral;
    g.Inicializar = ui->chbIniAutoSerial->isChecked();
    g.PortaHost = ui->edPortaHost->text();
    g.ExpRegular = ui->txtEpxReg->text();
    g.TempoLeituraCom = ui->edTempoLeitura->text();
    g.NBalanca = NBalanca();
    g.VisualizarLeituras = ui->chbVisualizarLeituras->isChecked();
    g.UtilizaTolerancia = ui->edTolerancia->value();
    g.PassaZero = ui->chbPassaZero->isChecked();
    g.TempoReconexao = ui->edTempoReconexao->value();
    g.ComandosBalanca = ui->chbComandosBalanca->isChecked();
    TValoresBalanca &b1 = v.Balanca(1);
    TValoresBalanca &b2 = v.Balanca(2);
    b1.TipoLeituraOrigem = ValorTipoLeitura(1);
    b2.TipoLeituraOrigem = ValorTipoLeitura(2);
    b1.PosicaoInicial = ui->edPosInicial_b1->value();
    b1.TamanhoString = ui->edTamanhoString_b1->value();
    b2.PosicaoInicial = ui->edPosInicial_b2->value();
    b2.TamanhoString = ui->edTamanhoString_b2->value();
    b1.Formato = TCamposFormatoBalanca::ValorFormato(ui->cbFormatoBL1);
    b2.Formato = TCamposFormatoBalanca::ValorFormato(ui->cbFormatoBL2);
    b1.Pedido = ui->edtPedidoBL1->text();
    b2.Pedido = ui->edtPedidoBL2->text();
    b1.Serial = ui->frameConfiguracaoSerialBL1->Valores();
    b2.Serial = ui->frameConfiguracaoSerialBL2->Valores();
    b1.Ethernet = ui->frameConfiguracaoSocketBl1->Valores();
    b2.Ethernet = ui->frameConfiguracaoSocketBl2->Valores();
    return v;
}

void TFormServidor::MostraValoresGerais(const TValoresConfigSerial &AValores)
{
    const TValoresGerais &g = AValores.Geral;
    ui->chbIniAutoSerial->setChecked(g.Inicializar);
    ui->edPortaHost->setText(g.PortaHost);
    ui->txtEpxReg->setText(g.ExpRegular);
    ui->edTempoLeitura->setText(g.TempoLeituraCom);
    ui->cbBalancas->setCurrentIndex(ui->cbBalancas->findData(g.NBalanca));
    ui->chbVisualizarLeituras->setChecked(g.VisualizarLeituras);
    ui->edTolerancia->setValue(g.UtilizaTolerancia);
    ui->chbPassaZero->setChecked(g.PassaZero);
    const TValoresBalanca &b1 = AValores.Balanca(1);
    const TValoresBalanca &b2 = AValores.Balanca(2);
    ui->edPosInicial_b1->setValue(b1.PosicaoInicial);
    ui->edTamanhoString_b1->setValue(b1.TamanhoString);
    ui->edPosInicial_b2->setValue(b2.PosicaoInicial);
    ui->edTamanhoString_b2->setValue(b2.TamanhoString);
    TCamposFormatoBalanca::MostraFormato(ui->cbFormatoBL1, b1.Formato);
    TCamposFormatoBalanca::MostraFormato(ui->cbFormatoBL2, b2.Formato);
    ui->edtPedidoBL1->setText(b1.Pedido);
    ui->edtPedidoBL2->setText(b2.Pedido);
    ui->edTempoReconexao->setValue(g.TempoReconexao);
    ui->chbComandosBalanca->setChecked(g.ComandosBalanca);
    PoeTipoLeitura(1, b1.TipoLeituraOrigem);
    PoeTipoLeitura(2, b2.TipoLeituraOrigem);
}

void TFormServidor::CarregaConfiguracoes()
{
    FServico.CarregaConfiguracoes();
}

// The file is read over what the controls hold, except the source kinds, over which the kinds
// loaded last stand; the controls then show the result, each settings frame loading its own
// section, and the values in force are what they hold.
TLeituraConfigSerial TFormServidor::LeConfiguracoes()
{
    TValoresConfigSerial atuais = ValoresDosControles();
    atuais.Balanca(1).TipoLeituraOrigem = FTipoLeituraBL1;
    atuais.Balanca(2).TipoLeituraOrigem = FTipoLeituraBL2;
    const TLeituraConfigSerial leitura = LeConfigSerial(ConfigSerialFileName(), atuais);
    const TValoresConfigSerial &lidos = leitura.Valores;
    FValoresSemControle = lidos;
    FTipoLeituraBL1 = lidos.Balanca(1).TipoLeituraOrigem;
    FTipoLeituraBL2 = lidos.Balanca(2).TipoLeituraOrigem;
    MostraValoresGerais(lidos);
    ui->frameConfiguracaoSerialBL1->CarregaConfiguracao(SecaoSerial(1));
    ui->frameConfiguracaoSerialBL2->CarregaConfiguracao(SecaoSerial(2));
    ui->frameConfiguracaoSocketBl1->CarregaConfiguracao(SecaoEthernet(1));
    ui->frameConfiguracaoSocketBl2->CarregaConfiguracao(SecaoEthernet(2));
    FValoresGuardados = ValoresDosControles();
    return { FValoresGuardados, leitura.Ilegiveis };
}

// The port test reloads the tested scale's serial frame only.
TValoresSerial TFormServidor::LeSerial(int ABalanca)
{
    TframeConfiguracaoSerial *frame
        = ABalanca == 1 ? ui->frameConfiguracaoSerialBL1 : ui->frameConfiguracaoSerialBL2;
    frame->CarregaConfiguracao(frame->objectName());
    FValoresGuardados.Balanca(ABalanca).Serial = frame->Valores();
    return frame->Valores();
}

// The save in the file's order: each settings frame writes its own section, then the sections
// no frame holds follow. A stored real value that the load could not read stays in the file
// unless the operator changed its field.
void TFormServidor::GravaConfiguracoes()
{
    const TValoresConfigSerial valores = ValoresDosControles();
    ui->frameConfiguracaoSerialBL1->Gravar();
    ui->frameConfiguracaoSerialBL2->Gravar();
    ui->frameConfiguracaoSocketBl1->Gravar();
    ui->frameConfiguracaoSocketBl2->Gravar();
    GravaValoresGerais(ConfigSerialFileName(), valores, FValoresSemControle);
    FValoresGuardados = valores;
}

void TFormServidor::GuardaAlteracoes()
{
    if (ValoresDosControles() != FValoresGuardados)
        GravaConfiguracoes();
}

// Leaving the settings page with a request the scale could not be sent says why; the text is
// saved as typed all the same, so that nothing typed is lost.
void TFormServidor::pcGeralChange()
{
    GravaConfiguracoes();
    if (ui->pcGeral->currentWidget() == ui->tabConfiguracao)
        return;
    // A stopped service takes the saved settings at once, so that each scale just configured
    // shows in its panel before any start.
    if (!Iniciado())
        CarregaConfiguracoes();
    for (const QString &erro : { TCamposFormatoBalanca::ErroPedido(ui->edtPedidoBL1, 1),
             TCamposFormatoBalanca::ErroPedido(ui->edtPedidoBL2, 2) }) {
        if (!erro.isEmpty())
            MessageBoxFunction(erro, TituloAplicacao, QMessageBox::Warning);
    }
}

void TFormServidor::AplicaDeteccao(int ABalanca, const TResultadoDeteccao &AResultado)
{
    const bool primeira = ABalanca == 1;
    TCamposFormatoBalanca::MostraFormato(
        primeira ? ui->cbFormatoBL1 : ui->cbFormatoBL2, AResultado.Leitura.Formato);
    (primeira ? ui->edtPedidoBL1 : ui->edtPedidoBL2)->clear();
    if (const auto &numeros = AResultado.Leitura.Numeros) {
        ui->txtEpxReg->setText(numeros->ExpRegular);
        (primeira ? ui->edPosInicial_b1 : ui->edPosInicial_b2)->setValue(numeros->PosicaoInicial);
        (primeira ? ui->edTamanhoString_b1 : ui->edTamanhoString_b2)
            ->setValue(numeros->TamanhoString);
    }
}
