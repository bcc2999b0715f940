#pragma once

#include "TInstantaneoBalanca.h"
#include "TLeSerial.h"
#include "TSaidaServico.h"
#include "TValoresConfigSerial.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <array>
#include <memory>

class TConfiguracaoOrigemSocket;
class TConfiguracaoSerial;
class TPesoEstavel;

// The weighing core: the two scale slots (source, stabiliser, reader), the start and stop of
// the service, the serial port test, and each scale's state for every face. Everything here
// runs on the main thread; readers reach it only through synchronous calls onto that thread.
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
    // Builds both scale slots from the settings, loaded again first.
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
    // The number of scales as the operator has just chosen it, before any save.
    void SetNBalanca(int AValor) { FValores.Geral.NBalanca = AValor; }

    // The reply to "PSB1" or "PSB2": the flag and the stable weight of a scale with a
    // source, the default reply otherwise.
    QByteArray RespostaPeso(int ABalanca) const;
    // What "PSL1" or "PSL2" does: clears the flag when the scale uses pass-through-zero.
    void LimpaPassouZero(int ABalanca);
    TInstantaneoBalanca Instantaneo(int ABalanca) const;
    TContadoresBalanca Contadores(int ABalanca) const
    {
        return FControles[ABalanca - 1].Contadores;
    }
    // The newest frames of a scale as its reader received them, since the last build of the
    // scale slots (each start); null before the first build.
    std::shared_ptr<const TQuadrosRecentes> QuadrosRecentes(int ABalanca) const
    {
        return FQuadrosRecentes[ABalanca - 1];
    }

signals:
    // The service has started (the query server was activated), or stopped. Other faces start
    // and stop with it.
    void Iniciou();
    void Parou();
    // A scale's weight, flag or state changed (not a repeated stable step with the same
    // values).
    void BalancaMudou(int ABalanca);
    // Every stable step of a scale's stabiliser, with its name ("Bascula1") and weight.
    void NovoPeso(const QString &ANome, const QString &APeso);
    // The settings in force were loaded again (at every start, and after the window saves).
    void ConfiguracoesCarregadas();

private:
    // What the service keeps of each scale besides its slot fields.
    struct TControleBalanca {
        // Started at all; started and not yet asked to end (an ended reader still counts).
        bool Iniciado = false;
        bool Ativo = false;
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

    void AdicionaLinha(const QString &line) override;
    void MostraMensagem(const QString &text);
    std::shared_ptr<TConfiguracaoSerial> &Tcom(int ABalanca);
    std::shared_ptr<TConfiguracaoOrigemSocket> &Tsok(int ABalanca);
    std::shared_ptr<TPesoEstavel> &PesoB(int ABalanca);
    const std::shared_ptr<TPesoEstavel> &PesoB(int ABalanca) const;
    QPointer<TLeSerial> &Balanca(int ABalanca);
    TControleBalanca &Controle(int ABalanca) { return FControles[ABalanca - 1]; }
    bool TemOrigem(int ABalanca) const;
    QString NomeOrigem(int ABalanca) const;
    void AplicaConfiguracoes(const TValoresConfigSerial &AValores);
    void AvisaArquivoIlegivel();
    void VerificaInicio(const TValoresConfigSerial &AValores) const;
    void ConstroiSlots(const TValoresConfigSerial &AValores);
    void AvisaSilencio(int ABalanca, bool AComDados);
    void ConstroiOrigens(int ABalanca);
    void ConstroiEstabilizador(int ABalanca);
    std::shared_ptr<TQuadrosRecentes> NovosQuadrosRecentes(int ABalanca) const;
    void IniciaLeitor(int ABalanca);
    void TerminaLeitor(int ABalanca);
    void DescartaLeitorNaoIniciado(int ABalanca);
    void LeitorTerminou(int ABalanca, TLeSerial *ALeitor);
    void EventoLeitor(int ABalanca, TLeSerial *ALeitor, TLeSerial::TEvento AEvento);
    void MudaEstado(int ABalanca, TEstadoBalanca AEstado);
    void Publica(int ABalanca);

    TSaidaServico &FSaida;
    TFonteConfiguracoes &FFonte;
    TServidorConsultas &FServidor;
    TValoresConfigSerial FValores;
    // The scale slots. Sources and stabilisers are shared: a reader finishing its last cycle
    // may still use the objects of a build that has been replaced. Readers hold a pointer to
    // the stabiliser field, so that a rebuild hands an old reader the new stabiliser.
    std::shared_ptr<TConfiguracaoSerial> FTcom1, FTcom2;
    std::shared_ptr<TConfiguracaoOrigemSocket> FTsok1, FTsok2;
    std::shared_ptr<TPesoEstavel> FPesoB1, FPesoB2;
    QPointer<TLeSerial> BalancaB1, BalancaB2;
    std::array<TControleBalanca, 2> FControles;
    std::array<std::shared_ptr<TQuadrosRecentes>, 2> FQuadrosRecentes;
    // Every reader ever started that may still run, joined when the program ends.
    QList<QPointer<TLeSerial>> FLeitoresIniciados;
    bool FIniciado = false;
};
