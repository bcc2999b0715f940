#pragma once

#include "TConexaoMqtt.h"
#include "TEsperaComando.h"
#include "TPesagem.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QTimer>
#include <memory>
#include <vector>

class TRegistroPesagens;
class TServicoBalancas;
class TStatusSink;
struct TValoresMqtt;

// The face for message brokers: while the service runs and [MQTT] Ativo is on, it keeps a link
// to the broker and publishes
//   <Topico>/status     "online" after connecting, "offline" at a clean end and, as the
//                       broker's last will, when the server dies (retained, QoS 1);
//   <Topico>/scale/<n>  the scale object on every change of weight, flag or state (retained,
//                       QoS 1);
//   <Topico>/scale/<n>/weighing  each registered weighing, once (not retained, QoS 1);
//   <Topico>/head       the newest record's sequence and hash, "SEQ:HASH", after each
//                       registration (retained, QoS 1): a copy of the chain's head kept off
//                       this machine, which --verify-weighings --head checks a file against;
// and, with AceitarComandos, takes commands: a message on <Topico>/scale/<n>/clear-zero clears a
// scale's pass-through-zero flag; one on <Topico>/scale/<n>/zero, /tare or /clear-tare sends
// that command to the scale (with ComandosBalanca), and its outcome is published on
//   <Topico>/scale/<n>/<command>/result  {"command", "result", "error" or "scale"} (not
//                       retained, QoS 1).
// While the link is down only the fact that a scale changed is
// kept; on reconnection each scale's latest object is published, so memory stays the same
// however long the outage. Each scale is published at most once per IntervaloPublicacao; a
// scale that changes faster gets its latest object at the end of the interval. A broker that
// fails only writes status lines.
class TPublicadorMqtt : public QObject
{
    Q_OBJECT

public:
    // Starts and stops with AServico; both arguments must outlive it.
    TPublicadorMqtt(TServicoBalancas &AServico, TStatusSink &ASaida, QObject *parent = nullptr);
    // A clean end when still publishing.
    ~TPublicadorMqtt() override;

    // Publishes each registration of ARegistro.
    void SetRegistro(TRegistroPesagens *ARegistro);

    bool Conectado() const { return FConexao && FConexao->Conectada(); }
    // The topic prefix in use ("balancas/<host name>" unless set); empty when not publishing.
    const QString &Topico() const { return FTopico; }

private:
    void Inicia();
    void Para();
    QString Verifica(const TValoresMqtt &AValores) const;
    void AoConectar();
    void AoCair(const QString &AMotivo);
    void AoFalhar(const QString &AMotivo);
    void AoReceber(const QString &ATopico, const QByteArray &AConteudo, bool ARetida);
    void Comanda(int ABalanca, TComandoBalanca AComando);
    void PublicaResultado(
        int ABalanca, TComandoBalanca AComando, const TConclusaoComando &AConclusao);
    void Marca(int ABalanca);
    void Registrou(const TPesagem &APesagem);
    void NovaCabeca(const TCabecaCadeia &ACabeca);
    void Descarrega();
    void PublicaBalanca(int ABalanca);
    void Linha(const QString &ATexto);

    TServicoBalancas &FServico;
    TStatusSink &FSaida;
    std::unique_ptr<TConexaoMqtt> FConexao;
    QString FTopico;
    // "host:port" of the broker, for status lines.
    QString FDestino;
    bool FAceitaComandos = false;
    bool FJaConectou = false;
    // The last failure written as a status line, so that retries do not repeat it.
    QString FUltimaFalha;
    // Scales whose latest object has not been handed to the broker yet.
    QList<bool> FPendente;
    // Registrations not handed to the broker yet (topic, record), oldest first.
    QList<QPair<QString, QByteArray>> FPesagensPendentes;
    // The newest head, "SEQ:HASH", and whether the broker has not got it yet.
    QByteArray FCabeca;
    bool FCabecaPendente = false;
    // Running while a scale's last publication is younger than the interval.
    // One per scale, sized at construction.
    std::vector<QTimer> FIntervalo;
};
