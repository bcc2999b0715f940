#pragma once

#include "TDiagnosticoTls.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QString>
#include <QStringList>
#include <QTimer>

struct mosquitto;
struct mosquitto_message;

// Where and how to reach the broker, with the settings' defaults already applied.
struct TParametrosMqtt {
    QString Servidor;
    int Porta = 1883;
    QString Usuario;
    QString Senha;
    QString ClienteId;
    // When set, TLS with this CA file.
    QString CAArquivo;
    // The broker publishes this retained message when the link dies without a clean end.
    QString TopicoTestamento;
    QByteArray Testamento;
};

// One link to an MQTT broker through libmosquitto, driven by the main event loop: the
// library's socket is watched by socket notifiers (writing only while the library has bytes
// queued) and a one-second timer runs its keep-alive. A link that fails or drops is tried
// again after 1 s, doubling to 30 s. Each attempt uses a new library client, so nothing
// queued for a dead link survives it: what to send again after a reconnection is the
// caller's choice. The wait starts again from 1 s only after a link has stayed up for 30 s, so
// a broker that accepts and drops at once (another client with the same id) is not hammered.
// All publications are QoS 1.
class TConexaoMqtt : public QObject
{
    Q_OBJECT

public:
    // A message from the broker longer than this ends the link as soon as this much of it has
    // been read, instead of being read whole into memory: a link carries commands, a few bytes.
    static constexpr qint64 TamanhoMaximoMensagem = qint64(256) * 1024;

    explicit TConexaoMqtt(const TParametrosMqtt &AParametros, QObject *parent = nullptr);
    // Drops the link without a clean end (the broker then sends the last will).
    ~TConexaoMqtt() override;

    // Starts the first attempt; attempts go on until Fecha or destruction.
    void Abre();
    bool Conectada() const { return FConectada; }
    // Publications sent and not yet acknowledged by the broker.
    int NaoConfirmadas() const { return FNaoConfirmadas; }
    // Only while connected; false when the message could not be handed to the link.
    bool Publica(const QString &ATopico, const QByteArray &AConteudo, bool ARetida);
    // Subscribes to every filter at once (QoS 1): one acknowledgement, one Assinou.
    bool Assina(const QStringList &AFiltros);
    // A clean end: what was published goes out and is acknowledged (waiting at most one
    // second), then the disconnection, waiting at most two seconds for the broker's socket;
    // no further attempts.
    void Fecha();

signals:
    // The broker accepted the link (every time, also after a reconnection).
    void Conectou();
    // An accepted link was lost.
    void Caiu(const QString &AMotivo);
    // An attempt did not reach an accepted link.
    void TentativaFalhou(const QString &AMotivo);
    // The broker acknowledged a publication, or a subscription.
    void Confirmada();
    void Assinou();
    // A message of a subscription; ARetida for one the broker had stored.
    void Recebida(const QString &ATopico, const QByteArray &AConteudo, bool ARetida);

private:
    static void AoConectar(mosquitto *, void *AObjeto, int ACodigo);
    static void AoDesconectar(mosquitto *, void *AObjeto, int ACodigo);
    static void AoPublicar(mosquitto *, void *AObjeto, int);
    static void AoAssinar(mosquitto *, void *AObjeto, int, int, const int *);
    static void AoReceber(mosquitto *, void *AObjeto, const mosquitto_message *AMensagem);

    void Tenta();
    void Conecta(const QString &AEndereco);
    void Vigia();
    void Le();
    void Desarma();
    void Acompanha(int ACodigo);
    void Termina(const QString &AMotivo);
    void Relata(bool AEstavaConectada, const QString &AMotivo);
    void Descarta();

    TParametrosMqtt FParametros;
    mosquitto *FMosq = nullptr;
    // Clients of failed attempts, freed outside the library's call that reported the failure.
    QList<mosquitto *> FDescartados;
    QPointer<QSocketNotifier> FLeitura;
    QPointer<QSocketNotifier> FEscrita;
    // Finding out the cause of a TLS failure, while it runs.
    QPointer<TDiagnosticoTls> FDiagnostico;
    QTimer FManutencao;
    QTimer FLimiteConexao;
    QTimer FReconexao;
    QTimer FEstavel;
    int FEsperaMs = 1000;
    // Counts attempts, so that a name lookup of an abandoned attempt is ignored.
    quint64 FTentativa = 0;
    bool FConectada = false;
    bool FAberta = false;
    int FNaoConfirmadas = 0;
    // Bytes of the packet the library is reading, as far as it has read them, and whether a
    // packet was completed within the current read.
    qint64 FLidosDoPacote = 0;
    bool FPacoteCompleto = false;
    // Why the library reported the end of the link, kept until the end is handled.
    QString FMotivo;
};
