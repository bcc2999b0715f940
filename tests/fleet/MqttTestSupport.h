#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMutex>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <atomic>
#include <optional>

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
