#include "TMetricas.h"

#include "TServicoBalancas.h"

namespace
{

// Every state a scale can be in, so that each series exists from the start.
constexpr TEstadoBalanca Estados[] = { TEstadoBalanca::Lendo, TEstadoBalanca::EmMovimento,
    TEstadoBalanca::Ilegivel, TEstadoBalanca::Silencioso, TEstadoBalanca::Falhou,
    TEstadoBalanca::Reconectando, TEstadoBalanca::Parado, TEstadoBalanca::Nenhum };

class TTexto
{
public:
    void Familia(const char *ANome, const char *ATipo, const char *AAjuda)
    {
        FTexto += QByteArray("# HELP ") + ANome + ' ' + AAjuda + "\n# TYPE " + ANome + ' ' + ATipo
            + '\n';
    }
    void Valor(const char *ANome, const QByteArray &ARotulos, quint64 AValor)
    {
        Valor(ANome, ARotulos, QByteArray::number(AValor));
    }
    void Valor(const char *ANome, const QByteArray &ARotulos, const QByteArray &AValor)
    {
        FTexto += ANome + ('{' + ARotulos + "} ") + AValor + '\n';
    }
    QByteArray FTexto;
};

// A stable weight as the scale gave it, decimals and sign kept ("-12.5"); NaN for a text that is
// no number.
QByteArray ValorPeso(const QString &APeso)
{
    bool ok = false;
    const double valor = APeso.toDouble(&ok);
    return ok ? QByteArray::number(valor, 'g', 15) : QByteArrayLiteral("NaN");
}

QByteArray Rotulo(const char *ANome, const QString &AValor)
{
    QByteArray valor = AValor.toUtf8();
    valor.replace('\\', "\\\\").replace('"', "\\\"").replace('\n', "\\n");
    return QByteArray(ANome) + "=\"" + valor + '"';
}

} // namespace

QByteArray TextoMetricas(const TServicoBalancas &AServico, const TContagemFaces &AContagem)
{
    const int quantidade = AServico.QuantidadeBalancas();
    QList<TInstantaneoBalanca> instantaneos;
    for (int n = 1; n <= quantidade; ++n)
        instantaneos.append(AServico.Instantaneo(n));
    TTexto t;
    t.Familia("varnock_scale_weight", "gauge", "Stable weight of the scale (configured scales).");
    for (int n = 1; n <= quantidade; ++n) {
        const TInstantaneoBalanca &i = instantaneos[n - 1];
        if (i.TemOrigem())
            t.Valor("varnock_scale_weight", Rotulo("scale", QString::number(n)),
                ValorPeso(i.PesoEstavel));
    }
    const struct {
        const char *Nome;
        const char *Ajuda;
        quint64 TContadoresBalanca::*Campo;
    } contadores[] = {
        { "varnock_scale_readings_total", "Readings handed to the stabiliser.",
            &TContadoresBalanca::Leituras },
        { "varnock_scale_stable_steps_total", "Stable steps of the stabiliser.",
            &TContadoresBalanca::PassosEstaveis },
        { "varnock_scale_failures_total", "Failures of the scale's source.",
            &TContadoresBalanca::Falhas },
        { "varnock_scale_reconnections_total", "Links to the scale opened again.",
            &TContadoresBalanca::Reconexoes },
        { "varnock_scale_unreadable_total",
            "Readings that brought data of which nothing could be read.",
            &TContadoresBalanca::Ilegiveis },
    };
    for (const auto &c : contadores) {
        t.Familia(c.Nome, "counter", c.Ajuda);
        for (int n = 1; n <= quantidade; ++n)
            t.Valor(c.Nome, Rotulo("scale", QString::number(n)), AServico.Contadores(n).*c.Campo);
    }
    t.Familia("varnock_scale_state", "gauge", "1 for the state the scale is in, 0 for the others.");
    for (int n = 1; n <= quantidade; ++n) {
        const TEstadoBalanca atual = instantaneos[n - 1].Estado;
        for (const TEstadoBalanca e : Estados)
            t.Valor("varnock_scale_state",
                Rotulo("scale", QString::number(n)) + ',' + Rotulo("state", NomeEstado(e)),
                e == atual ? 1 : 0);
    }
    t.Familia("varnock_clients", "gauge", "Connected clients per face.");
    t.Valor("varnock_clients", Rotulo("face", QStringLiteral("protocol")),
        AContagem.ClientesProtocolo());
    t.Valor("varnock_clients", Rotulo("face", QStringLiteral("http")), AContagem.ClientesHttp());
    t.Valor(
        "varnock_clients", Rotulo("face", QStringLiteral("websocket")), AContagem.ClientesFluxo());
    t.Familia("varnock_commands_total", "counter", "Query protocol commands handled.");
    const QMap<QString, quint64> comandos = AContagem.Comandos();
    for (auto it = comandos.cbegin(); it != comandos.cend(); ++it)
        t.Valor("varnock_commands_total", Rotulo("command", it.key()), it.value());
    return t.FTexto;
}
