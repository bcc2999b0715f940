#include "TFaceWeb.h"

#include "TObjetoBalanca.h"
#include "TRegistroPesagens.h"
#include "TServicoBalancas.h"
#include "TStatusSink.h"

#include <QHostAddress>

namespace
{

TContagemFaces ComContagemPropria(
    TContagemFaces AContagem, const TServidorHttp &AHttp, const TFluxoBalancas &AFluxo)
{
    AContagem.ClientesHttp = [&AHttp] { return AHttp.Conexoes(); };
    AContagem.ClientesFluxo = [&AFluxo] { return AFluxo.Clientes(); };
    return AContagem;
}

// The address of the settings; "localhost" is the loopback address.
QHostAddress EnderecoEscuta(const QString &AEndereco)
{
    if (AEndereco.trimmed().compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0)
        return QHostAddress(QHostAddress::LocalHost);
    return QHostAddress(AEndereco.trimmed());
}

} // namespace

TFaceWeb::TFaceWeb(TServicoBalancas &AServico, TStatusSink &ASaida, TContagemFaces AContagem,
    const TLimitesWeb &ALimites, QObject *parent)
    : QObject(parent)
    , FServico(AServico)
    , FSaida(ASaida)
    , FApi(AServico, ComContagemPropria(std::move(AContagem), FHttp, FFluxo))
    , FFluxo([&AServico] { return ObjetoListaBalancas(AServico); }, ALimites)
    , FHttp(
          ALimites, [this](const THttpRequisicao &r) { return FApi.Atende(r); },
          [this](QTcpSocket *s) { FFluxo.Recebe(s); })
{
    FHttp.SetConexoesExternas([this] { return FFluxo.Clientes(); },
        [this](const QHostAddress &AEndereco) { return FFluxo.ClientesDe(AEndereco); });
    connect(&AServico, &TServicoBalancas::Iniciou, this, &TFaceWeb::Inicia);
    connect(&AServico, &TServicoBalancas::Parou, this, &TFaceWeb::Para);
    connect(&AServico, &TServicoBalancas::BalancaMudou, this, &TFaceWeb::BalancaMudou);
    // The window may have started the service before the face was built.
    if (AServico.Iniciado())
        Inicia();
}

TFaceWeb::~TFaceWeb() = default;

void TFaceWeb::Inicia()
{
    const TValoresHttp valores = FServico.Valores().Http;
    if (!valores.Ativo || FHttp.Escutando())
        return;
    const QString onde = valores.Endereco + QLatin1Char(':') + QString::number(valores.Porta);
    const QHostAddress endereco = EnderecoEscuta(valores.Endereco);
    if (endereco.isNull()) {
        FSaida.AdicionaLinha(
            QStringLiteral("Web ::> Servidor HTTP no iniciado: dirección inválida ")
            + valores.Endereco);
        return;
    }
    if (!endereco.isLoopback() && valores.Token.isEmpty()) {
        FSaida.AdicionaLinha(QStringLiteral("Web ::> Servidor HTTP no iniciado: la dirección ")
            + valores.Endereco + QStringLiteral(" no es local y no hay Token"));
        return;
    }
    QString erro;
    if (valores.Porta < 1 || valores.Porta > 65535
        || !FHttp.Escuta(endereco, static_cast<quint16>(valores.Porta), erro)) {
        FSaida.AdicionaLinha(QStringLiteral("Web ::> Servidor HTTP no iniciado en ") + onde
            + QStringLiteral(": ") + (erro.isEmpty() ? QStringLiteral("puerto inválido") : erro));
        return;
    }
    FApi.SetValores(valores);
    FApi.SetValoresRegistro(FServico.Valores().Registro);
    FSaida.AdicionaLinha(
        QStringLiteral("Web ::> Servidor HTTP escuchando en http://") + onde + QLatin1Char('/'));
}

void TFaceWeb::Para()
{
    if (!FHttp.Escutando())
        return;
    FHttp.Fecha();
    FFluxo.FechaTodos();
    FSaida.AdicionaLinha(QStringLiteral("Web ::> Servidor HTTP detenido"));
}

void TFaceWeb::BalancaMudou(int ABalanca)
{
    if (FFluxo.Clientes() == 0)
        return;
    QJsonObject mensagem = ObjetoBalanca(FServico.Instantaneo(ABalanca));
    mensagem.insert(QStringLiteral("type"), QStringLiteral("scale"));
    FFluxo.Publica(mensagem);
}

void TFaceWeb::SetRegistro(TRegistroPesagens *ARegistro)
{
    FApi.SetRegistro(ARegistro);
    if (ARegistro)
        connect(ARegistro, &TRegistroPesagens::Registrou, this, &TFaceWeb::Registrou);
}

void TFaceWeb::Registrou(const TPesagem &APesagem)
{
    if (FFluxo.Clientes() == 0)
        return;
    QJsonObject mensagem = ObjetoPesagem(APesagem);
    mensagem.insert(QStringLiteral("type"), QStringLiteral("weighing"));
    FFluxo.Publica(mensagem);
}
