#pragma once

#include "TResultadoDeteccao.h"
#include "TSaidaServico.h"

#include <QIcon>
#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class QMenu;
class QScrollArea;
class QSystemTrayIcon;
class TPainelBalancas;
class TPostoOperador;
class TRegistroPesagens;
class TServicoBalancas;
class TServidorProtocolo;

namespace Ui
{
class TFormServidor;
}

// Shows one modal message with an OK button: text, caption and icon.
using TMessageBoxFunction
    = std::function<void(const QString &text, const QString &caption, QMessageBox::Icon icon)>;

// The main form: the operator's window with its tray icon. It holds the settings in its
// controls and shows the scale service and the query protocol server it is given, whose
// operations its controller operations delegate to. While it lives it is the service's
// operator: the status log, the message boxes and the settings source. Everything here runs on
// the main thread.
class TFormServidor : public QWidget, public TSaidaServico, private TFonteConfiguracoes
{
    Q_OBJECT

public:
    // Builds the window, takes the operator's place in APosto (the service's operator) and
    // runs FormCreate. Every message box of the form and of its settings frames goes through
    // AMessageBox (default: ShowMessageBox). The service, the server and the place must
    // outlive the window.
    TFormServidor(TServicoBalancas &AServico, TServidorProtocolo &AServidorProtocolo,
        TPostoOperador &APosto, TMessageBoxFunction AMessageBox = {}, QWidget *parent = nullptr);
    ~TFormServidor() override;

    // Where the scales' panels register weighings (none: they offer no registration); it must
    // outlive the window.
    void SetRegistro(TRegistroPesagens *ARegistro);

    // The status log: one entry at its end, also echoed with a time stamp to standard output.
    void AdicionaLinha(const QString &line) override;

    // The one place every message box of the form goes through.
    TMessageBoxFunction MessageBoxFunction;

    // Controller side.
    void FormCreate();
    void IniciaServidor();
    void ParaServidor();
    bool TestaSerial(int AIndice, bool ASilencioso);
    // "Testa Serial": tests the port that the page of scale AIndice + 1 shows, with the
    // settings that page shows, whether saved or not.
    bool TestaPortaDaPagina(int AIndice);
    bool Iniciado() const;

    // Window side.
    void CarregaConfiguracoes();
    void AtualizaBotaoServidor();
    void AtualizaAbaConfiguracao();
    void OcultaNaBandeja();
    void MostraDaBandeja();
    void OcultaJanelaAplicacao();
    void AtualizaTelaOnAtualizaPeso(int ABalanca, const QString &APeso);

    // Ends the program: what the settings page holds unsaved is saved, every running reader is
    // told to end at once and joined (their calls onto the main thread are served meanwhile),
    // then the application is asked to quit.
    void EncerraPrograma();

    // Whether the window is to be shown when the event loop starts (false once it has hidden
    // itself during its creation).
    bool MostraAoIniciar() const { return FMostraAoIniciar; }
    int ImagemBandeja() const { return FImagemBandeja; }
    int ImagemBotaoServidor() const { return FImagemBotaoServidor; }
    QSystemTrayIcon *TrayIcon() const { return FTrayIcon; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

    // What the service shows through the window.
    void MostraMensagem(const QString &texto, const QString &titulo, TIconeMensagem icone) override;
    void ServidorAtivado() override;
    void ServidorDesativado() override;
    void ServicoParado() override;

private:
    // The settings load into the controls, and back out of them.
    TLeituraConfigSerial LeConfiguracoes() override;
    TValoresSerial LeSerial(int ABalanca) override;
    TValoresConfigSerial ValoresDosControles() const;
    // The save at a page switch.
    void GravaConfiguracoes();
    // Saves what the page holds when it differs from what was last loaded or saved, so that a
    // start, which loads the file into the page again, or the program's end loses nothing.
    void GuardaAlteracoes();
    // Shows the values that the window's own controls hold; the frames load themselves.
    void MostraValoresGerais(const TValoresConfigSerial &AValores);

    void MontaJanela();
    void MontaRolagem();
    void MontaPainelBalancas();
    void AtualizaDicaBandeja();
    void AjustaATela();
    void LigaEventos();
    void MostraMensagem(const QString &text);
    void ExecutaTratandoErro(const std::function<void()> &AAcao);
    void SetImagemBandeja(int AIndice);
    int NBalanca() const;
    QString ValorTipoLeitura(int ABalanca) const;
    void PoeTipoLeitura(int ABalanca, const QString &AValor);
    // Shows an accepted detection's format of scale ABalanca on the page (the request empty:
    // the format's own; the pattern, position and length of bare numbers).
    void AplicaDeteccao(int ABalanca, const TResultadoDeteccao &AResultado);
    void RefreshFramesBalanca(int ABalanca);

    // Event handlers.
    void pcGeralChange();
    void btnServidorClick();
    void cbBalancasPropertiesChange();
    void FormCloseQuery(QCloseEvent *event);
    void InicializarClick();
    void Parar1Click();
    void FecharClick();
    void PmLimparClick();

    std::unique_ptr<Ui::TFormServidor> ui;
    QMenu *PopupMenuForm = nullptr;
    QMenu *PopupMenuTray = nullptr;
    QSystemTrayIcon *FTrayIcon = nullptr;
    QList<QIcon> ImageListForm;
    QList<QIcon> ImageListTray;
    QScrollArea *FRolagem = nullptr;
    TPainelBalancas *FPainelBalancas = nullptr;
    // The size of the window's content as designed; the window keeps it where the screen has
    // room for it.
    QSize FTamanhoDesenho;
    int FImagemBandeja = 0;
    int FImagemBotaoServidor = 0;
    bool FMostraAoIniciar = true;
    bool FEncerrando = false;

    // The settings of the last load that no control shows; a save writes them back as they are.
    TValoresConfigSerial FValoresSemControle;
    // What the page held after the last load or save.
    TValoresConfigSerial FValoresGuardados;
    // The kinds loaded last, which stand when the file lacks the key.
    QString FTipoLeituraBL1, FTipoLeituraBL2;
    // A type value put into a combo that none of its items has (such as "Serial"): the combo
    // keeps it as its value, so a save writes back what the file held instead of an empty text.
    QString FTipoForaDaListaBL1, FTipoForaDaListaBL2;
    TServicoBalancas &FServico;
    TServidorProtocolo &FServidorProtocolo;
    TPostoOperador &FPosto;
};
