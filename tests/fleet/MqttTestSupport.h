#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMutex>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <atomic>
#include <optional>
#include <thread>

struct mosquitto;
struct mosquitto_message;

// A mosquitto broker of the test's own on a free loopback port, without persistence: a
// restart forgets every retained message. With a user name, only that account may connect;
// AListener adds lines to the listener (its TLS files).
class BrokerMqtt
{
public:
    explicit BrokerMqtt(const QString &AUsuario = QString(), const QString &ASenha = QString(),
        const QString &AListener = QString());
    ~BrokerMqtt();
    BrokerMqtt(const BrokerMqtt &) = delete;
    BrokerMqtt &operator=(const BrokerMqtt &) = delete;

    quint16 Porta() const { return FPorta; }
    // Starts the broker (again, on the same port) and waits until it accepts connections.
    bool Inicia();
    // Ends the broker and waits for it.
    void Para();

private:
    QTemporaryDir FDir;
    QProcess FProcesso;
    quint16 FPorta = 0;
};

// A broker written here, on a loopback socket and a thread of its own, that speaks just enough
// MQTT 3.1.1 for one client at a time: it accepts the connection, acknowledges publications and
// subscriptions, answers pings, and records what happens in order ("connect", "publish <topic>
// <content>", "puback <topic> <content>", "disconnect", "closed"). A publication whose content
// is AConteudoRetido is acknowledged only after AAtrasoMs, or never when AAtrasoMs is negative.
// Its own thread lets it go on while the test's main thread is blocked, as in a clean stop.
class BrokerRoteiro
{
public:
    BrokerRoteiro(const QByteArray &AConteudoRetido, int AAtrasoMs);
    ~BrokerRoteiro();
    BrokerRoteiro(const BrokerRoteiro &) = delete;
    BrokerRoteiro &operator=(const BrokerRoteiro &) = delete;

    quint16 Porta() const { return FPorta; }
    QStringList Eventos() const;

private:
    void Executa();
    void Atende(int ASocket);
    void Anota(const QString &AEvento);

    QByteArray FConteudoRetido;
    int FAtrasoMs = 0;
    int FEscuta = -1;
    // Written to by the destructor to wake the thread.
    int FDespertador[2] { -1, -1 };
    quint16 FPorta = 0;
    mutable QMutex FTrava;
    QStringList FEventos;
    std::thread FThread;
};

struct MensagemMqtt {
    QString Topico;
    QByteArray Conteudo;
    bool Retida = false;
    int Qos = 0;
};

// A client of the test on libmosquitto's own network thread: subscribes and records every
// message, or publishes a command, each call waiting for the broker's acknowledgement.
class ClienteMqttTeste
{
public:
    explicit ClienteMqttTeste(
        quint16 APorta, const QString &AUsuario = QString(), const QString &ASenha = QString());
    ~ClienteMqttTeste();
    ClienteMqttTeste(const ClienteMqttTeste &) = delete;
    ClienteMqttTeste &operator=(const ClienteMqttTeste &) = delete;

    bool Conectado() const { return FConectado; }
    bool Assina(const QString &AFiltro);
    bool Publica(const QString &ATopico, const QByteArray &AConteudo, bool ARetida);
    // The messages received on ATopico, in order of arrival.
    QList<MensagemMqtt> Mensagens(const QString &ATopico) const;
    std::optional<MensagemMqtt> Ultima(const QString &ATopico) const;

private:
    static void AoConectar(mosquitto *, void *AObjeto, int ACodigo);
    static void AoAssinar(mosquitto *, void *AObjeto, int, int, const int *);
    static void AoPublicar(mosquitto *, void *AObjeto, int);
    static void AoReceber(mosquitto *, void *AObjeto, const mosquitto_message *AMensagem);

    mosquitto *FMosq = nullptr;
    std::atomic<bool> FConectado { false };
    std::atomic<int> FAssinaturas { 0 };
    std::atomic<int> FPublicacoes { 0 };
    mutable QMutex FTrava;
    QList<MensagemMqtt> FMensagens;
};

// Makes in ADir with the openssl tool: ca.pem (the CA), server.crt and server.key (for
// "localhost", signed by that CA) and other-ca.pem (a CA that signed nothing).
bool CriaCertificados(const QString &ADir);

// The scale object's JSON as compact bytes, as the broker face publishes it.
QByteArray JsonCompacto(const QJsonObject &AObjeto);
