// fleet_subscriber HOST PORT FILTER: the central side of the fleet benchmark. Subscribes to
// FILTER with QoS 1 and prints "subscribed" once the broker confirms; records every scale
// object until SIGTERM or SIGINT, then prints per topic the messages and the weight changes
// after the first message, and the latency of those changes from the object's stableAt (the
// server's stable step) to their arrival here:
//   topic TOPIC messages M changes C
//   latency COUNT P50_MS P99_MS MAX_MS
#include <QByteArray>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <map>
#include <mosquitto.h>
#include <vector>

namespace
{

volatile std::sig_atomic_t terminar = 0;

struct Topico {
    long long mensagens = 0;
    long long mudancas = 0;
    bool temPeso = false;
    long long ultimoPeso = 0;
};

struct Registro {
    std::map<std::string, Topico> topicos;
    std::vector<double> latenciasMs;
};

double Agora()
{
    using namespace std::chrono;
    return duration<double, std::milli>(system_clock::now().time_since_epoch()).count();
}

void AoReceber(mosquitto *, void *AObjeto, const mosquitto_message *AMensagem)
{
    const double chegada = Agora();
    auto *registro = static_cast<Registro *>(AObjeto);
    const QJsonObject objeto = QJsonDocument::fromJson(
        QByteArray(static_cast<const char *>(AMensagem->payload), AMensagem->payloadlen))
                                   .object();
    Topico &topico = registro->topicos[AMensagem->topic];
    ++topico.mensagens;
    const long long peso = objeto.value(QStringLiteral("weight")).toInteger();
    if (topico.temPeso && peso != topico.ultimoPeso) {
        ++topico.mudancas;
        const QDateTime estavel = QDateTime::fromString(
            objeto.value(QStringLiteral("stableAt")).toString(), Qt::ISODateWithMs);
        if (estavel.isValid())
            registro->latenciasMs.push_back(chegada - double(estavel.toMSecsSinceEpoch()));
    }
    topico.temPeso = true;
    topico.ultimoPeso = peso;
}

void AoAssinar(mosquitto *, void *, int, int, const int *)
{
    std::printf("subscribed\n");
    std::fflush(stdout);
}

double Percentil(std::vector<double> &AValores, double AFracao)
{
    if (AValores.empty())
        return 0;
    std::sort(AValores.begin(), AValores.end());
    const size_t indice = std::min(AValores.size() - 1, size_t(AFracao * double(AValores.size())));
    return AValores[indice];
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: fleet_subscriber HOST PORT FILTER\n");
        return 2;
    }
    std::signal(SIGTERM, [](int) { terminar = 1; });
    std::signal(SIGINT, [](int) { terminar = 1; });
    mosquitto_lib_init();
    Registro registro;
    mosquitto *mosq = mosquitto_new(nullptr, true, &registro);
    mosquitto_int_option(mosq, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    mosquitto_int_option(mosq, MOSQ_OPT_TCP_NODELAY, 1);
    mosquitto_message_callback_set(mosq, AoReceber);
    mosquitto_subscribe_callback_set(mosq, AoAssinar);
    if (mosquitto_connect(mosq, argv[1], std::atoi(argv[2]), 60) != MOSQ_ERR_SUCCESS
        || mosquitto_subscribe(mosq, nullptr, argv[3], 1) != MOSQ_ERR_SUCCESS) {
        std::fprintf(stderr, "fleet_subscriber: cannot reach the broker\n");
        return 1;
    }
    // Waits in the library's select with a timeout, so a signal is seen within 100 ms.
    while (!terminar) {
        if (mosquitto_loop(mosq, 100, 1) != MOSQ_ERR_SUCCESS && !terminar) {
            std::fprintf(stderr, "fleet_subscriber: lost the broker\n");
            return 1;
        }
    }
    for (const auto &[nome, topico] : registro.topicos)
        std::printf("topic %s messages %lld changes %lld\n", nome.c_str(), topico.mensagens,
            topico.mudancas);
    std::vector<double> &latencias = registro.latenciasMs;
    const size_t total = latencias.size();
    const double p50 = Percentil(latencias, 0.50);
    const double p99 = Percentil(latencias, 0.99);
    const double maximo = latencias.empty() ? 0 : latencias.back();
    std::printf("latency %zu %.1f %.1f %.1f\n", total, p50, p99, maximo);
    mosquitto_destroy(mosq);
    mosquitto_lib_cleanup();
    return 0;
}
