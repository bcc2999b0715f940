#pragma once

#include "TEsperaComando.h"
#include "TInstantaneoBalanca.h"
#include "TLeSerial.h"
#include "TRespostasConsulta.h"
#include "TSaidaServico.h"
#include "TValoresConfigSerial.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <memory>
#include <vector>

class TConfiguracaoOrigemSocket;
class TConfiguracaoSerial;
class TFormatoBalanca;
class TPesoEstavel;

// The status line of a stable step of scale ABalanca ("Bascula1 1250").
inline QString LinhaNovoPeso(int ABalanca, const QString &APeso)
{
    return QStringLiteral("Bascula%1 %2").arg(ABalanca).arg(APeso);
}

// The weighing core: the list of scales (each a source, a format, a stabiliser and a reader),
// the start and stop of the service, the serial port test, and each scale's state for every
// face. Everything here runs on the main thread; readers reach it only through synchronous
// calls onto that thread. The one exception is Respostas, which the query protocol's thread
// reads.
class TServicoBalancas : public QObject, private TStatusSink
{
    Q_OBJECT

public:
    // The service reports to ASaida, takes its settings from AFonte and starts and stops
    // AServidor; all three must outlive it.
    TServicoBalancas(TSaidaServico &ASaida, TFonteConfiguracoes &AFonte,
        TServidorConsultas &AServidor, QObject *parent = nullptr);
    ~TServicoBalancas() override;

    // The settings load: takes the settings in force from the source of settings and builds
    // the scales' sources anew, for the kind each scale is set to.
    void CarregaConfiguracoes();
    // Builds every scale of the list from the settings, loaded again first.
    void inicializaBasculas();
    // Starts the service. Everything the start needs is read and checked before anything
    // running is touched: a start that fails on its settings leaves the running readers on.
    void IniciaServidor();
    void ParaServidor();
    // Opens and closes the serial port of scale AIndice + 1 as stored in the settings file.
    bool TestaSerial(int AIndice, bool ASilencioso);
    // The operator's port test: opens and closes a port with the given settings (those the
    // settings page shows, saved or not); the messages name the port and, when it does not
    // open, the system's reason.
    bool TestaSerial(const TValoresSerial &AValores);
    // Ends every reader still running and waits for all of them (program exit).
    void EncerraLeitores();

    bool Iniciado() const { return FIniciado; }
    const TValoresConfigSerial &Valores() const { return FValores; }
    int NBalanca() const { return FValores.Geral.NBalanca; }
    // How many scales the settings in force have: the scales are numbered 1 to this. Faces go
    // over all of them; NBalanca says how many of them the operator has chosen to read (scales 1
    // and 2 are always there, as they have always been).
    int QuantidadeBalancas() const { return FValores.BalancasNoArquivo(); }
    // The number of scales as the operator has just chosen it, before any save.
    void SetNBalanca(int AValor);

    // The reply to "PSB<n>" (scale ABalanca): the flag and the stable weight of a scale
    // with a source, the default reply otherwise.
    QByteArray RespostaPeso(int ABalanca) const;
    // The replies of "PSB<n>" and "CFGB" as last published, readable from any thread.
    const TRespostasConsulta &Respostas() const { return FRespostas; }
    // What "PSL<n>" does: clears the flag when the scale uses pass-through-zero.
    void LimpaPassouZero(int ABalanca);
    // Sends the zero or tare command AComando to scale ABalanca on its link (only with
    // ComandosBalanca unless ADoPosto, while its newest reading brought data, one command in
    // flight at a time). ADoPosto is the operator at the window's desk, whom the setting for the
    // remote faces does not bind.
    // An outcome known at once is returned, and AAoConcluir is not called; otherwise the scale's
    // answer is awaited (at most TEsperaComando::EsperaMaxima) and AAoConcluir is called once
    // with it, later, on the main thread.
    std::optional<TConclusaoComando> ComandaBalanca(int ABalanca, TComandoBalanca AComando,
        TAoConcluirComando AAoConcluir, bool ADoPosto = false);
    TInstantaneoBalanca Instantaneo(int ABalanca) const;
    TContadoresBalanca Contadores(int ABalanca) const
    {
        return Balanca(ABalanca).Controle.Contadores;
    }
    // The newest frames of a scale as its reader received them, since the last build of the
    // scale slots (each start); null before the first build.
    std::shared_ptr<const TQuadrosRecentes> QuadrosRecentes(int ABalanca) const
    {
        return Balanca(ABalanca).FQuadrosRecentes;
    }

signals:
    // The service has started (the query server was activated), or stopped. Other faces start
    // and stop with it.
    void Iniciou();
    void Parou();
    // A scale's weight, flag or state changed (not a repeated stable step with the same
    // values).
    void BalancaMudou(int ABalanca);
    // Every stable step of scale ABalanca's stabiliser with its stable weight, also a step with
    // the weight of the step before (which BalancaMudou does not announce).
    void NovoPeso(int ABalanca, const QString &APeso);
    // The settings in force were loaded again (at every start, and after the window saves).
    void ConfiguracoesCarregadas();

private:
    // What the service keeps of each scale besides its source, format, stabiliser and reader.
    struct TControleBalanca {
        // Started at all; started and not yet asked to end (an ended reader still counts).
        bool Iniciado = false;
        bool Ativo = false;
        // The number of the reader started last on this build of the slot, 0 before a start. An
        // ended reader may be gone before its end is handled, so it is known by this number.
        quint64 Leitor = 0;
        TEstadoBalanca Estado = TEstadoBalanca::Nenhum;
        QDateTime EstavelEm;
        QDateTime AlteradoEm;
        QDateTime EstadoDesde;
        // The reader brought data since it started or came back, and the silence that
        // followed has been announced.
        bool TeveDados = false;
        bool SilencioAvisado = false;
        // The state last announced by BalancaMudou, and how many changes were announced.
        TInstantaneoBalanca Publicado;
        quint64 Sequencia = 0;
        TContadoresBalanca Contadores;
    };

    // One scale of the list. Scale n keeps the fields that the single program named FTcom<n>
    // or FTsok<n> (its source: serial or Ethernet, at most one of them), FPesoB<n> (its
    // stabiliser) and BalancaB<n> (its reader). Sources, formats and stabilisers are shared: a
    // reader finishing its last cycle may still use the objects of a build that has been
    // replaced. Readers hold a pointer to the FPesoB field, so that a rebuild hands an old
    // reader the new stabiliser.
    struct TBalancaServico {
        std::shared_ptr<TConfiguracaoSerial> FTcom;
        // An Ethernet or USB link.
        std::shared_ptr<TEnlaceBalanca> FTsok;
        // Null for digit runs.
        std::shared_ptr<const TFormatoBalanca> FFormato;
        std::shared_ptr<TPesoEstavel> FPesoB;
        QPointer<TLeSerial> BalancaB;
        TControleBalanca Controle;
        // The command that waits for the scale's answer.
        std::unique_ptr<TEsperaComando> Espera = std::make_unique<TEsperaComando>();
        // The newest frames its reader received since the last build (each start).
        std::shared_ptr<TQuadrosRecentes> FQuadrosRecentes;
    };

    void AdicionaLinha(const QString &line) override;
    void MostraMensagem(const QString &text);
    TBalancaServico &Balanca(int ABalanca) { return FBalancas[ABalanca - 1]; }
    const TBalancaServico &Balanca(int ABalanca) const { return FBalancas[ABalanca - 1]; }
    TControleBalanca &Controle(int ABalanca) { return Balanca(ABalanca).Controle; }
    bool TemOrigem(int ABalanca) const;
    QString NomeOrigem(int ABalanca) const;
    int QuantidadeSlots() const { return int(FBalancas.size()); }
    void AplicaConfiguracoes(const TLeituraConfigSerial &ALeitura);
    void AvisaArquivoIlegivel();
    void AvisaValoresIlegiveis(const TLeituraConfigSerial &ALeitura);
    bool DeveIniciar(int ABalanca);
    void VerificaInicio(const TValoresConfigSerial &AValores) const;
    void ConstroiSlots(const TLeituraConfigSerial &ALeitura);
    void AvisaSilencio(int ABalanca, bool AComDados);
    void ConstroiOrigens(int ABalanca);
    void ConstroiEstabilizador(int ABalanca);
    std::shared_ptr<TQuadrosRecentes> NovosQuadrosRecentes(int ABalanca) const;
    void IniciaLeitor(int ABalanca);
    void TerminaLeitor(int ABalanca);
    void DescartaLeitorNaoIniciado(int ABalanca);
    void LeitorTerminou(int ABalanca, quint64 ALeitor);
    void EventoLeitor(int ABalanca, TLeSerial *ALeitor, TLeSerial::TEvento AEvento);
    void MudaEstado(int ABalanca, TEstadoBalanca AEstado);
    TEstadoBalanca EstadoDaLeitura(int ABalanca) const;
    bool SendoLida(int ABalanca) const;
    void Publica(int ABalanca);
    void PublicaRespostas();

    TSaidaServico &FSaida;
    TFonteConfiguracoes &FFonte;
    TServidorConsultas &FServidor;
    TValoresConfigSerial FValores;
    // The slots of every scale the settings may have, scale n at index n - 1; the scales in
    // force are the first QuantidadeBalancas(). Sized once at construction and never resized,
    // so the readers' pointers into it hold.
    std::vector<TBalancaServico> FBalancas;
    // Every reader ever started that may still run, joined when the program ends.
    QList<QPointer<TLeSerial>> FLeitoresIniciados;
    quint64 FLeitoresNumerados = 0;
    bool FIniciado = false;
    TRespostasConsulta FRespostas;
};
