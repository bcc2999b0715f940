#include "TPublicadorMqtt.h"

#include "TObjetoBalanca.h"
#include "TRegistroPesagens.h"
#include "TServicoBalancas.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSysInfo>
#include <mosquitto.h>

namespace
{

// Publications handed to the broker and not yet acknowledged, at most; beyond that only the
// fact that a scale changed is kept, and its latest object goes when the broker catches up.
constexpr int LimiteNaoConfirmadas = 20;
// Registrations kept while the broker is away, at most; the oldest go first (the database
// keeps every one of them).
constexpr int LimitePesagensPendentes = 1000;

const QByteArray Online = QByteArrayLiteral("online");
const QByteArray Offline = QByteArrayLiteral("offline");

QString TopicoStatus(const QString &ATopico)
{
    return ATopico + QStringLiteral("/status");
}

QString TopicoBalanca(const QString &ATopico, int ABalanca)
{
    return ATopico + QStringLiteral("/scale/") + QString::number(ABalanca);
}

QString TopicoCabeca(const QString &ATopico)
{
    return ATopico + QStringLiteral("/head");
}

QString TopicoPesagem(const QString &ATopico, int ABalanca)
{
    return TopicoBalanca(ATopico, ABalanca) + QStringLiteral("/weighing");
}

// Clearing the flag, then the scale's commands.
QStringList FiltrosComandos(const QString &ATopico)
{
    QStringList filtros;
    for (const QString &acao : { QStringLiteral("clear-zero"), NomeComando(TComandoBalanca::Zero),
             NomeComando(TComandoBalanca::Tara), NomeComando(TComandoBalanca::LimpaTara) })
        filtros << ATopico + QStringLiteral("/scale/+/") + acao;
    return filtros;
}

} // namespace

TPublicadorMqtt::TPublicadorMqtt(TServicoBalancas &AServico, TStatusSink &ASaida, QObject *parent)
    : QObject(parent)
    , FServico(AServico)
    , FSaida(ASaida)
    , FPendente(MaximoBalancas, false)
    , FIntervalo(MaximoBalancas)
{
    connect(&FServico, &TServicoBalancas::Iniciou, this, &TPublicadorMqtt::Inicia);
    connect(&FServico, &TServicoBalancas::Parou, this, &TPublicadorMqtt::Para);
    connect(&FServico, &TServicoBalancas::BalancaMudou, this, &TPublicadorMqtt::Marca);
    for (QTimer &intervalo : FIntervalo) {
        intervalo.setSingleShot(true);
        connect(&intervalo, &QTimer::timeout, this, &TPublicadorMqtt::Descarrega);
    }
    // The window may have started the service before this face was built.
    if (FServico.Iniciado())
        Inicia();
}

TPublicadorMqtt::~TPublicadorMqtt()
{
    Para();
}

void TPublicadorMqtt::Linha(const QString &ATexto)
{
    FSaida.AdicionaLinha(QStringLiteral("MQTT ::> ") + ATexto);
}

// What makes the settings unusable, or an empty text.
QString TPublicadorMqtt::Verifica(const TValoresMqtt &AValores) const
{
    if (AValores.Servidor.trimmed().isEmpty())
        return QStringLiteral("falta el Servidor del broker");
    if (AValores.Porta < 1 || AValores.Porta > 65535)
        return QStringLiteral("Porta %1 fuera de rango").arg(AValores.Porta);
    if (mosquitto_pub_topic_check(TopicoStatus(FTopico).toUtf8().constData()) != MOSQ_ERR_SUCCESS)
        return QStringLiteral("Topico '%1' no válido").arg(FTopico);
    return QString();
}

void TPublicadorMqtt::Inicia()
{
    Para();
    const TValoresMqtt &valores = FServico.Valores().Mqtt;
    if (!valores.Ativo)
        return;
    const QString host = QSysInfo::machineHostName();
    FTopico = valores.Topico.isEmpty() ? QStringLiteral("balancas/") + host : valores.Topico;
    FDestino = valores.Servidor.trimmed() + QLatin1Char(':') + QString::number(valores.Porta);
    const QString problema = Verifica(valores);
    if (!problema.isEmpty()) {
        Linha(QStringLiteral("Configuración no válida: ") + problema);
        FTopico.clear();
        return;
    }
    TParametrosMqtt parametros;
    parametros.Servidor = valores.Servidor.trimmed();
    parametros.Porta = valores.Porta;
    parametros.Usuario = valores.Usuario;
    parametros.Senha = valores.Senha;
    parametros.ClienteId = valores.ClienteId.isEmpty() ? host : valores.ClienteId;
    parametros.CAArquivo = valores.CAArquivo;
    parametros.TopicoTestamento = TopicoStatus(FTopico);
    parametros.Testamento = Offline;
    FAceitaComandos = valores.AceitarComandos;
    for (QTimer &intervalo : FIntervalo)
        intervalo.setInterval(qMax(0, valores.IntervaloPublicacao));
    FJaConectou = false;
    FUltimaFalha.clear();

    FConexao = std::make_unique<TConexaoMqtt>(parametros);
    connect(FConexao.get(), &TConexaoMqtt::Conectou, this, &TPublicadorMqtt::AoConectar);
    connect(FConexao.get(), &TConexaoMqtt::Caiu, this, &TPublicadorMqtt::AoCair);
    connect(FConexao.get(), &TConexaoMqtt::TentativaFalhou, this, &TPublicadorMqtt::AoFalhar);
    connect(FConexao.get(), &TConexaoMqtt::Confirmada, this, &TPublicadorMqtt::Descarrega);
    connect(FConexao.get(), &TConexaoMqtt::Recebida, this, &TPublicadorMqtt::AoReceber);
    connect(FConexao.get(), &TConexaoMqtt::Assinou, this, [this] {
        Linha(QStringLiteral("Aceptando comandos en ")
            + FiltrosComandos(FTopico).join(QStringLiteral(", ")));
    });
    FConexao->Abre();
}

// A clean end: "offline" replaces the retained "online", then the link closes.
void TPublicadorMqtt::Para()
{
    if (!FConexao)
        return;
    const bool conectado = FConexao->Conectada();
    // A change still waiting for the end of its interval goes before "offline".
    for (int balanca = 1; balanca <= FServico.QuantidadeBalancas(); ++balanca) {
        FIntervalo[balanca - 1].stop();
        if (conectado && std::exchange(FPendente[balanca - 1], false))
            PublicaBalanca(balanca);
    }
    if (conectado)
        FConexao->Publica(TopicoStatus(FTopico), Offline, true);
    FConexao->Fecha();
    FConexao.reset();
    FTopico.clear();
    FPesagensPendentes.clear();
    if (conectado)
        Linha(QStringLiteral("Desconectado del broker ") + FDestino);
}

void TPublicadorMqtt::AoConectar()
{
    Linha(FJaConectou ? QStringLiteral("Conexión con el broker %1 restablecida").arg(FDestino)
                      : QStringLiteral("Conectado al broker %1, tópico %2").arg(FDestino, FTopico));
    FJaConectou = true;
    FUltimaFalha.clear();
    FConexao->Publica(TopicoStatus(FTopico), Online, true);
    if (FAceitaComandos)
        FConexao->Assina(FiltrosComandos(FTopico));
    FPendente.fill(true);
    Descarrega();
}

void TPublicadorMqtt::AoCair(const QString &AMotivo)
{
    Linha(QStringLiteral("Conexión con el broker %1 perdida: %2").arg(FDestino, AMotivo));
    FUltimaFalha.clear();
}

void TPublicadorMqtt::AoFalhar(const QString &AMotivo)
{
    if (AMotivo == FUltimaFalha)
        return;
    FUltimaFalha = AMotivo;
    Linha(QStringLiteral("No se pudo conectar al broker %1: %2").arg(FDestino, AMotivo));
}

// A retained command is an old one stored by the broker: it is not carried out again at every
// connection.
void TPublicadorMqtt::AoReceber(const QString &ATopico, const QByteArray &, bool ARetida)
{
    if (!FAceitaComandos || ARetida)
        return;
    for (int balanca = 1; balanca <= FServico.QuantidadeBalancas(); ++balanca) {
        const QString prefixo = TopicoBalanca(FTopico, balanca) + QLatin1Char('/');
        if (!ATopico.startsWith(prefixo))
            continue;
        const QStringView acao = QStringView(ATopico).sliced(prefixo.size());
        if (acao == u"clear-zero")
            FServico.LimpaPassouZero(balanca);
        else if (const std::optional<TComandoBalanca> comando = ComandoDoNome(acao))
            Comanda(balanca, *comando);
    }
}

// The outcome is published when known: at once, or when the scale answers or the wait ends.
void TPublicadorMqtt::Comanda(int ABalanca, TComandoBalanca AComando)
{
    const std::optional<TConclusaoComando> imediata = FServico.ComandaBalanca(ABalanca, AComando,
        [publicador = QPointer<TPublicadorMqtt>(this), ABalanca, AComando](
            const TConclusaoComando &AConclusao) {
            if (publicador)
                publicador->PublicaResultado(ABalanca, AComando, AConclusao);
        });
    if (imediata)
        PublicaResultado(ABalanca, AComando, *imediata);
}

// An outcome that comes while the link is down is not kept: it answers a command of a link
// that no longer is.
void TPublicadorMqtt::PublicaResultado(
    int ABalanca, TComandoBalanca AComando, const TConclusaoComando &AConclusao)
{
    if (!Conectado())
        return;
    QJsonObject resultado { { QStringLiteral("command"), NomeComando(AComando) },
        { QStringLiteral("result"), NomeResultadoComando(AConclusao.Resultado) } };
    if (AConclusao.Motivo.isEmpty())
        resultado.insert(QStringLiteral("scale"), ObjetoBalanca(FServico.Instantaneo(ABalanca)));
    else
        resultado.insert(QStringLiteral("error"), AConclusao.Motivo);
    FConexao->Publica(TopicoBalanca(FTopico, ABalanca) + QLatin1Char('/') + NomeComando(AComando)
            + QStringLiteral("/result"),
        QJsonDocument(resultado).toJson(QJsonDocument::Compact), false);
}

void TPublicadorMqtt::Marca(int ABalanca)
{
    if (!FConexao || ABalanca < 1 || ABalanca > FServico.QuantidadeBalancas())
        return;
    FPendente[ABalanca - 1] = true;
    Descarrega();
}

void TPublicadorMqtt::SetRegistro(TRegistroPesagens *ARegistro)
{
    if (ARegistro) {
        connect(ARegistro, &TRegistroPesagens::Registrou, this, &TPublicadorMqtt::Registrou);
        connect(ARegistro, &TRegistroPesagens::CabecaMudou, this, &TPublicadorMqtt::NovaCabeca);
    }
}

void TPublicadorMqtt::Registrou(const TPesagem &APesagem)
{
    if (!FConexao)
        return;
    if (FPesagensPendentes.size() >= LimitePesagensPendentes)
        FPesagensPendentes.removeFirst();
    FPesagensPendentes.append({ TopicoPesagem(FTopico, APesagem.Balanca),
        QJsonDocument(ObjetoPesagem(APesagem)).toJson(QJsonDocument::Compact) });
    NovaCabeca({ APesagem.Seq, APesagem.Hash });
}

// The newest head goes retained to the broker after the registrations waiting before it.
void TPublicadorMqtt::NovaCabeca(const TCabecaCadeia &ACabeca)
{
    if (!FConexao)
        return;
    FCabeca = QByteArray::number(ACabeca.Seq) + ':' + ACabeca.Hash;
    FCabecaPendente = true;
    Descarrega();
}

// Hands the registrations waiting, then each changed scale's latest object, to the broker
// while it keeps up, each scale at most once per interval.
void TPublicadorMqtt::Descarrega()
{
    while (!FPesagensPendentes.isEmpty() && Conectado()
        && FConexao->NaoConfirmadas() < LimiteNaoConfirmadas) {
        const auto &[topico, conteudo] = FPesagensPendentes.first();
        if (!FConexao->Publica(topico, conteudo, false))
            break;
        FPesagensPendentes.removeFirst();
    }
    if (FCabecaPendente && FPesagensPendentes.isEmpty() && Conectado()
        && FConexao->Publica(TopicoCabeca(FTopico), FCabeca, true))
        FCabecaPendente = false;
    for (int balanca = 1; balanca <= FServico.QuantidadeBalancas(); ++balanca) {
        if (!Conectado() || FConexao->NaoConfirmadas() >= LimiteNaoConfirmadas)
            return;
        QTimer &intervalo = FIntervalo[balanca - 1];
        if (!FPendente[balanca - 1] || intervalo.isActive())
            continue;
        FPendente[balanca - 1] = false;
        if (intervalo.interval() > 0)
            intervalo.start();
        PublicaBalanca(balanca);
    }
}

void TPublicadorMqtt::PublicaBalanca(int ABalanca)
{
    const QByteArray objeto = QJsonDocument(ObjetoBalanca(FServico.Instantaneo(ABalanca)))
                                  .toJson(QJsonDocument::Compact);
    FConexao->Publica(TopicoBalanca(FTopico, ABalanca), objeto, true);
}
