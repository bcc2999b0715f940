#include "TFormServidor.h"
#include "ui_TFormServidor.h"

#include "ConsoleEcho.h"
#include "Errors.h"
#include "MessageBox.h"
#include "TCampoExpRegular.h"
#include "TCampoUmaLinha.h"
#include "TCamposFormatoBalanca.h"
#include "TFormServidorIcons.h"
#include "TPainelBalancas.h"
#include "TPostoOperador.h"
#include "TServicoBalancas.h"
#include "TServidorProtocolo.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMenu>
#include <QSystemTrayIcon>
#include <cstdio>
#include <limits>

namespace
{

// The window that carries the program's taskbar entry where the platform has one apart from
// the main window: it bears the program's name as its title.
QWidget *JanelaAplicacao(const QWidget *AExceto)
{
    for (QWidget *janela : QApplication::topLevelWidgets()) {
        if (janela != AExceto && janela->windowTitle() == TituloAplicacao)
            return janela;
    }
    return nullptr;
}

} // namespace

TFormServidor::TFormServidor(TServicoBalancas &AServico, TServidorProtocolo &AServidorProtocolo,
    TPostoOperador &APosto, TMessageBoxFunction AMessageBox, QWidget *parent)
    : QWidget(parent)
    , MessageBoxFunction(std::move(AMessageBox))
    , ui(std::make_unique<Ui::TFormServidor>())
    , FServico(AServico)
    , FServidorProtocolo(AServidorProtocolo)
    , FPosto(APosto)
{
    if (!MessageBoxFunction) {
        MessageBoxFunction
            = [this](const QString &text, const QString &caption, QMessageBox::Icon icon) {
                  ShowMessageBox(this, text, caption, icon);
              };
    }
    ui->setupUi(this);
    MontaJanela();
    LigaEventos();
    FPosto.Ocupa(*this, *this);
    FormCreate();
}

TFormServidor::~TFormServidor()
{
    FPosto.Libera();
}

void TFormServidor::MontaJanela()
{
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
        | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);

    // Green text on the colour scheme's window-text colour (black by default).
    QPalette cores = ui->Status->palette();
    cores.setColor(QPalette::Base, cores.color(QPalette::WindowText));
    cores.setColor(QPalette::Text, QColor(0, 244, 0));
    ui->Status->setPalette(cores);

    ImageListForm = { TFormServidorIcons::BotaoIniciar(), TFormServidorIcons::BotaoParar() };
    ImageListTray = { TFormServidorIcons::Programa(), TFormServidorIcons::ProgramaCinza(),
        TFormServidorIcons::ProgramaAviso() };
    setWindowIcon(TFormServidorIcons::Programa());

    // A stored length of any integer value is shown and saved back as it is.
    for (QSpinBox *tamanho : { ui->edTamanhoString_b1, ui->edTamanhoString_b2 })
        tamanho->setMinimum(std::numeric_limits<int>::min());
    for (QLineEdit *campo : { ui->edPortaHost, ui->edTempoLeitura, ui->txtEpxReg })
        TCampoUmaLinha::Aplica(campo);
    TCampoExpRegular::Aplica(ui->txtEpxReg);
    // The reconnection pause is a reading setting: it follows the reading interval.
    setTabOrder(ui->edTempoLeitura, ui->edTempoReconexao);

    ui->cbBalancas->setItemData(0, 1);
    ui->cbBalancas->setItemData(1, 2);
    // A file may have more scales than the two pages show; their settings are kept as read.
    for (int balanca = 3; balanca <= MaximoBalancas; ++balanca)
        ui->cbBalancas->addItem(
            QStringLiteral("UTILIZA %1 BALANZAS ELECTRÓNICAS").arg(balanca), balanca);
    for (QComboBox *tipo : { ui->cboTipoLeituraBl1, ui->cboTipoLeituraBl2 }) {
        tipo->setItemData(0, QStringLiteral("S"));
        tipo->setItemData(1, QStringLiteral("E"));
    }
    TCamposFormatoBalanca::Prepara(ui->cbFormatoBL1, ui->edtPedidoBL1);
    TCamposFormatoBalanca::Prepara(ui->cbFormatoBL2, ui->edtPedidoBL2);
    for (const int balanca : { 1, 2 }) {
        const auto aplica
            = [this, balanca](const TResultadoDeteccao &r) { AplicaDeteccao(balanca, r); };
        connect(balanca == 1 ? ui->frameConfiguracaoSerialBL1 : ui->frameConfiguracaoSerialBL2,
            &TframeConfiguracaoSerial::DeteccaoAceita, this, aplica);
        connect(balanca == 1 ? ui->frameConfiguracaoSocketBl1 : ui->frameConfiguracaoSocketBl2,
            &TframeConfiguracaoSocket::DeteccaoAceita, this, aplica);
    }
    ui->frameConfiguracaoSocketBl1->SetPortLabel(QStringLiteral("Puerto"));
    for (TframeConfiguracaoSocket *frame :
        { ui->frameConfiguracaoSocketBl1, ui->frameConfiguracaoSocketBl2 }) {
        frame->MessageBoxFunction = [this](const QString &text, const QString &caption) {
            MessageBoxFunction(text, caption, QMessageBox::Critical);
        };
    }

    PopupMenuForm = new QMenu(this);
    PopupMenuForm->setObjectName(QStringLiteral("PopupMenuForm"));
    QAction *PmLimpar
        = PopupMenuForm->addAction(TFormServidorIcons::Vassoura(), QStringLiteral("Limpiar"));
    PmLimpar->setObjectName(QStringLiteral("PmLimpar"));
    connect(PmLimpar, &QAction::triggered, this, &TFormServidor::PmLimparClick);
    // Without a notification area the tray menu cannot be reached, so the log's menu offers
    // its "Cerrar", with the same end of the program.
    QAction *PmFechar = PopupMenuForm->addAction(QStringLiteral("Cerrar"));
    PmFechar->setObjectName(QStringLiteral("PmFechar"));
    connect(PmFechar, &QAction::triggered, this, &TFormServidor::FecharClick);
    connect(PopupMenuForm, &QMenu::aboutToShow, this,
        [PmFechar] { PmFechar->setVisible(!QSystemTrayIcon::isSystemTrayAvailable()); });

    PopupMenuTray = new QMenu(this);
    PopupMenuTray->setObjectName(QStringLiteral("PopupMenuTray"));
    auto item = [this](const QString &name, const QIcon &icon, const QString &text,
                    void (TFormServidor::*handler)()) {
        QAction *action = PopupMenuTray->addAction(icon, text);
        action->setObjectName(name);
        connect(action, &QAction::triggered, this, handler);
    };
    item(QStringLiteral("Configurar"), QIcon(), QStringLiteral("Configuración"),
        &TFormServidor::MostraDaBandeja);
    PopupMenuTray->addSeparator();
    item(QStringLiteral("Parar1"), TFormServidorIcons::Desligar(), QStringLiteral("Parar"),
        &TFormServidor::Parar1Click);
    item(QStringLiteral("Inicializar"), TFormServidorIcons::Play(), QStringLiteral("Inicializar"),
        &TFormServidor::InicializarClick);
    PopupMenuTray->addSeparator();
    item(QStringLiteral("Fechar"), QIcon(), QStringLiteral("Cerrar"), &TFormServidor::FecharClick);

    FTrayIcon = new QSystemTrayIcon(this);
    FTrayIcon->setObjectName(QStringLiteral("TrayIcon"));
    FTrayIcon->setContextMenu(PopupMenuTray);
    SetImagemBandeja(0);
    MontaPainelBalancas();
    MontaRolagem();
}

void TFormServidor::LigaEventos()
{
    connect(ui->Status, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        PopupMenuForm->popup(ui->Status->viewport()->mapToGlobal(pos));
    });
    connect(FTrayIcon, &QSystemTrayIcon::activated, this,
        [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::DoubleClick)
                MostraDaBandeja();
        });
    connect(ui->pcGeral, &QTabWidget::currentChanged, this,
        [this] { ExecutaTratandoErro([this] { pcGeralChange(); }); });
    connect(ui->btnServidor, &QPushButton::clicked, this, &TFormServidor::btnServidorClick);
    connect(ui->btnTestaB1, &QPushButton::clicked, this,
        [this] { ExecutaTratandoErro([this] { TestaPortaDaPagina(0); }); });
    connect(ui->btnTestaB2, &QPushButton::clicked, this,
        [this] { ExecutaTratandoErro([this] { TestaPortaDaPagina(1); }); });
    connect(ui->cbBalancas, &QComboBox::currentIndexChanged, this,
        &TFormServidor::cbBalancasPropertiesChange);
    connect(ui->cboTipoLeituraBl1, &QComboBox::currentIndexChanged, this,
        [this] { RefreshFramesBalanca(1); });
    connect(ui->cboTipoLeituraBl2, &QComboBox::currentIndexChanged, this,
        [this] { RefreshFramesBalanca(2); });
    connect(ui->chbVisualizarComandosCliente, &QCheckBox::toggled, this,
        [this](bool marcado) { FServidorProtocolo.SetMostraComandos(marcado); });
    connect(
        &FServico, &TServicoBalancas::NovoPeso, this, &TFormServidor::AtualizaTelaOnAtualizaPeso);
    // The server button and the settings page follow the service however it started or stopped
    // (the button, the tray, a termination request).
    for (const auto sinal : { &TServicoBalancas::Iniciou, &TServicoBalancas::Parou })
        connect(&FServico, sinal, this, [this] {
            AtualizaBotaoServidor();
            AtualizaAbaConfiguracao();
        });
    // The end of the desktop session reaches the program as the application's quit, seen here.
    // The session's commit-data request is no end: the desktop also sends it when it only
    // saves the session.
    qApp->installEventFilter(this);
}

// The status log keeps the text as received. The echo shows an entry's CR LF as a new line,
// as the log does; the echo itself makes every other control character visible.
void TFormServidor::AdicionaLinha(const QString &line)
{
    ui->Status->AdicionaLinha(QString(line).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    EchoStatusEntry(line);
}

void TFormServidor::MostraMensagem(const QString &text)
{
    MessageBoxFunction(text, TituloAplicacao, QMessageBox::NoIcon);
}

void TFormServidor::MostraMensagem(
    const QString &texto, const QString &titulo, TIconeMensagem icone)
{
    MessageBoxFunction(texto, titulo, IconeCaixa(icone));
}

void TFormServidor::ServidorAtivado()
{
    ui->btnServidor->setText(QStringLiteral("Parar Servidor"));
    SetImagemBandeja(0);
    AtualizaDicaBandeja();
}

void TFormServidor::ServidorDesativado()
{
    ui->btnServidor->setText(QStringLiteral("Iniciar Servidor"));
}

void TFormServidor::ServicoParado()
{
    SetImagemBandeja(1);
}

// Handlers catch here what would reach the application's default error display.
void TFormServidor::ExecutaTratandoErro(const std::function<void()> &AAcao)
{
    try {
        AAcao();
    } catch (const std::exception &e) {
        MessageBoxFunction(ErrorMessage(e), TituloAplicacao, QMessageBox::Critical);
    }
}

void TFormServidor::SetImagemBandeja(int AIndice)
{
    FImagemBandeja = AIndice;
    FTrayIcon->setIcon(ImageListTray.at(AIndice));
}

void TFormServidor::AtualizaBotaoServidor()
{
    FImagemBotaoServidor = Iniciado() ? 1 : 0;
    ui->btnServidor->setIcon(QIcon());
    ui->btnServidor->setIcon(ImageListForm.at(FImagemBotaoServidor));
}

void TFormServidor::AtualizaAbaConfiguracao()
{
    ui->pcGeral->setTabEnabled(ui->pcGeral->indexOf(ui->tabConfiguracao), !Iniciado());
}

void TFormServidor::AtualizaTelaOnAtualizaPeso(int ABalanca, const QString &APeso)
{
    if (ui->chbVisualizarLeituras->isChecked())
        AdicionaLinha(LinhaNovoPeso(ABalanca, APeso));
}

// A quit of the application (the end of the desktop session) closes the window instead of
// hiding it, which would refuse the quit while the window is shown. The readers are joined when
// the form is destroyed after the event loop.
bool TFormServidor::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == qApp && event->type() == QEvent::Quit && !FEncerrando) {
        ExecutaTratandoErro([this] { GuardaAlteracoes(); });
        FEncerrando = true;
    }
    return QWidget::eventFilter(watched, event);
}

void TFormServidor::closeEvent(QCloseEvent *event)
{
    if (FEncerrando) {
        event->accept();
        return;
    }
    FormCloseQuery(event);
}

void TFormServidor::FormCloseQuery(QCloseEvent *event)
{
    event->ignore();
    OcultaNaBandeja();
}

// Without a notification area the tray icon could never be clicked, so the window is only
// minimised there and the operator can still reach it.
void TFormServidor::OcultaNaBandeja()
{
    FMostraAoIniciar = false;
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        showMinimized();
        return;
    }
    hide();
    setWindowState(windowState() | Qt::WindowMinimized);
    FTrayIcon->show();
    OcultaJanelaAplicacao();
}

void TFormServidor::OcultaJanelaAplicacao()
{
    if (QWidget *janela = JanelaAplicacao(this))
        janela->hide();
}

void TFormServidor::MostraDaBandeja()
{
    FTrayIcon->hide();
    show();
    if (QWidget *janela = JanelaAplicacao(this))
        janela->showNormal();
    setWindowState(windowState() & ~Qt::WindowMinimized);
    raise();
    activateWindow();
}

void TFormServidor::btnServidorClick()
{
    ExecutaTratandoErro([this] {
        if (Iniciado())
            ParaServidor();
        else
            IniciaServidor();
        AtualizaAbaConfiguracao();
        AtualizaBotaoServidor();
    });
}

void TFormServidor::cbBalancasPropertiesChange()
{
    FServico.SetNBalanca(NBalanca());
    FPainelBalancas->Atualiza();
    ui->pcBalancas->setTabEnabled(ui->pcBalancas->indexOf(ui->TabBalanca2), NBalanca() >= 2);
}

void TFormServidor::InicializarClick()
{
    IniciaServidor();
}

void TFormServidor::Parar1Click()
{
    ParaServidor();
}

void TFormServidor::FecharClick()
{
    EncerraPrograma();
}

void TFormServidor::PmLimparClick()
{
    ui->Status->clear();
}

bool TFormServidor::Iniciado() const
{
    return FServico.Iniciado();
}

void TFormServidor::FormCreate()
{
    CarregaConfiguracoes();
    if (ui->chbIniAutoSerial->isChecked()) {
        IniciaServidor();
        OcultaNaBandeja();
    }
    AtualizaBotaoServidor();
    AtualizaAbaConfiguracao();
}

// A start loads the file into the page again; what the page holds unsaved is saved first. A
// save that fails is shown, and the start goes on with the stored settings.
void TFormServidor::IniciaServidor()
{
    ExecutaTratandoErro([this] { GuardaAlteracoes(); });
    FServico.IniciaServidor();
}

void TFormServidor::ParaServidor()
{
    FServico.ParaServidor();
}

bool TFormServidor::TestaSerial(int AIndice, bool ASilencioso)
{
    return FServico.TestaSerial(AIndice, ASilencioso);
}

bool TFormServidor::TestaPortaDaPagina(int AIndice)
{
    const TframeConfiguracaoSerial *frame
        = AIndice == 0 ? ui->frameConfiguracaoSerialBL1 : ui->frameConfiguracaoSerialBL2;
    return FServico.TestaSerial(frame->Valores());
}

void TFormServidor::EncerraPrograma()
{
    if (FEncerrando)
        return;
    ExecutaTratandoErro([this] { GuardaAlteracoes(); });
    FEncerrando = true;
    FServico.EncerraLeitores();
    QCoreApplication::quit();
}
