#pragma once

#include "TStatusSink.h"

#include <QAbstractSocket>
#include <QIcon>
#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>

class QMenu;
class QSystemTrayIcon;
class QTcpServer;
class QTcpSocket;
class TConfiguracaoOrigemSocket;
class TConfiguracaoSerial;
class TLeSerial;
class TPacote;
class TPesoEstavel;

namespace Ui
{
class TFormServidor;
}

// Shows one modal message with an OK button: text, caption and icon.
using TMessageBoxFunction
    = std::function<void(const QString &text, const QString &caption, QMessageBox::Icon icon)>;

// The main form: the operator's window with its tray icon (window side, ui/) and the server
// controller that owns both scale slots and the TCP server of the weight query protocol
// (controller side, server/). Everything here runs on the main thread.
class TFormServidor : public QWidget, public TStatusSink
{
    Q_OBJECT

public:
    // Builds the window and runs FormCreate. Every message box of the form and of its
    // settings frames goes through AMessageBox (default: ShowMessageBox).
    explicit TFormServidor(QWidget *parent = nullptr);
    explicit TFormServidor(TMessageBoxFunction AMessageBox, QWidget *parent = nullptr);
    ~TFormServidor() override;

    // The status log: one entry at its end, also echoed with a time stamp to standard output.
    void AdicionaLinha(const QString &line) override;

    // The one place every message box of the form goes through.
    TMessageBoxFunction MessageBoxFunction;

    // Controller side.
    void FormCreate();
    void inicializaBasculas();
    void IniciaServidor();
    void ParaServidor();
    bool TestaSerial(int AIndice, bool ASilencioso);
    bool Iniciado() const { return FIniciado; }

    // Window side.
    void CarregaConfiguracoes();
    void GravaConfiguracaoGeral();
    void AtualizaBotaoServidor();
    void AtualizaAbaConfiguracao();
    void OcultaNaBandeja();
    void MostraDaBandeja();
    void OcultaJanelaAplicacao();
    void AtualizaTelaOnAtualizaPeso(TPesoEstavel *Sender);

    // Ends the program: every running reader is told to end at once and joined (their calls
    // onto the main thread are served meanwhile), then the application is asked to quit.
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

private:
    void MontaJanela();
    void LigaEventos();
    void MostraMensagem(const QString &text);
    void ExecutaTratandoErro(const std::function<void()> &AAcao);
    void SetImagemBandeja(int AIndice);
    int NBalanca() const;
    QString ValorTipoLeitura(int ABalanca) const;
    void PoeTipoLeitura(int ABalanca, const QString &AValor);
    void CarregaFramesBalanca(int ABalanca, const QString &ATipo);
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

    // Reader bookkeeping.
    void IniciaLeitor(QPointer<TLeSerial> &ALeitor, bool &AIniciado, bool &AAtivo);
    void TerminaLeitor(QPointer<TLeSerial> &ALeitor, bool &AAtivo);
    void DescartaLeitorNaoIniciado(QPointer<TLeSerial> &ALeitor, bool AIniciado);
    void EncerraLeitores();

    // Weight query protocol.
    void AtivaServidor(quint16 APorta);
    void DesativaServidor();
    void S_ServerListen();
    void S_ServerClientConnect(QTcpSocket *ASocket, const QString &AIP);
    void S_ServerClientDisconnect(const QString &AIP);
    void S_ServerClientRead(QTcpSocket *ASocket, const QString &AIP);
    void S_ServerClientError(QAbstractSocket::SocketError AErro);
    void AceitaConexoes();

    std::unique_ptr<Ui::TFormServidor> ui;
    QMenu *PopupMenuForm = nullptr;
    QMenu *PopupMenuTray = nullptr;
    QSystemTrayIcon *FTrayIcon = nullptr;
    QList<QIcon> ImageListForm;
    QList<QIcon> ImageListTray;
    int FImagemBandeja = 0;
    int FImagemBotaoServidor = 0;
    bool FMostraAoIniciar = true;
    bool FEncerrando = false;

    // Scale slots. Sources and stabilisers are shared: a reader that is finishing its last
    // cycle may still use the objects of a build that the controller has replaced.
    std::shared_ptr<TConfiguracaoSerial> FTcom1, FTcom2;
    std::shared_ptr<TConfiguracaoOrigemSocket> FTsok1, FTsok2;
    std::shared_ptr<TPesoEstavel> FPesoB1, FPesoB2;
    QPointer<TLeSerial> BalancaB1, BalancaB2;
    // Started at all; started and not yet asked to end (an ended reader still counts).
    bool FB1Iniciado = false, FB2Iniciado = false;
    bool FB1Ativo = false, FB2Ativo = false;
    // A started reader and whether its body has returned (set on the reader's thread).
    struct TLeitorIniciado {
        QPointer<TLeSerial> Leitor;
        std::shared_ptr<std::atomic<bool>> Terminou;
    };
    // Every reader ever started that may still run, joined when the program ends.
    QList<TLeitorIniciado> FLeitoresIniciados;

    QString FTipoLeituraBL1, FTipoLeituraBL2;
    // A type value put into a combo that none of its items has (such as "Serial"): the combo
    // keeps it as its value, so a save writes back what the file held instead of an empty text.
    QString FTipoForaDaListaBL1, FTipoForaDaListaBL2;
    bool FIniciado = false;
    std::unique_ptr<TPacote> FPacote;
    QTcpServer *S_Server = nullptr;
};
