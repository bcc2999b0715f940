#include "TRegistroPesagens.h"

#include "ConfigSerialIni.h"
#include "Errors.h"
#include "TAssinaturaRegistros.h"
#include "TBilhete.h"
#include "TConfiguracaoPesagem.h"
#include "TEstadoPesagem.h"
#include "TIdentidade.h"
#include "TRegraRegistro.h"
#include "TServicoBalancas.h"
#include "TStatusSink.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>

QString ArquivoPesagens(const TValoresRegistro &AValores)
{
    return QDir(QFileInfo(ConfigSerialFileName()).absolutePath())
        .absoluteFilePath(AValores.Arquivo.trimmed());
}

TRegistroPesagens::TRegistroPesagens(
    TServicoBalancas &AServico, TStatusSink &ASaida, QObject *parent)
    : QObject(parent)
    , FServico(AServico)
    , FSaida(ASaida)
{
    connect(
        &FServico, &TServicoBalancas::ConfiguracoesCarregadas, this, &TRegistroPesagens::Atualiza);
    // The window may have started the service, and so loaded its settings, before this was
    // built.
    if (FServico.Iniciado())
        Atualiza();
}

// Records still queued are written before the writer ends; their clients are not answered.
TRegistroPesagens::~TRegistroPesagens() = default;

void TRegistroPesagens::Linha(const QString &ATexto)
{
    FSaida.AdicionaLinha(QStringLiteral("Registro ::> ") + ATexto);
}

void TRegistroPesagens::Relata(const QString &ATexto)
{
    if (ATexto == FUltimaFalha)
        return;
    FUltimaFalha = ATexto;
    Linha(ATexto);
}

qint64 AtualizaConfiguracao(
    TBancoPesagens &ABanco, const TValoresConfigSerial &AValores, const QString &AOrigem)
{
    return ABanco.AtualizaConfiguracao(
        ResumoConfiguracaoPesagem(AValores), ValoresConfiguracaoPesagem(AValores), AOrigem);
}

// The first load of this run reads a file that may have changed since the last one; any later
// load follows a change saved by the window.
void TRegistroPesagens::Atualiza()
{
    const auto proxima = qScopeGuard([this] { FOrigemCarga = OrigemJanela; });
    if (!FServico.Valores().Registro.Ativo) {
        Fecha();
        FProblema = QStringLiteral("the record of weighings is off ([REGISTRO] Ativo=0)");
        return;
    }
    if (FBanco && FBanco->Arquivo() == ArquivoPesagens(FServico.Valores().Registro))
        AtualizaContador();
    else
        Abre();
}

// Writes and answers the registrations still queued, then lets the file go.
void TRegistroPesagens::Fecha()
{
    if (FGravador)
        FGravador->Encerra();
    FGravador.reset();
    FBanco.reset();
    FChave.reset();
}

void TRegistroPesagens::Abre()
{
    Fecha();
    const QString arquivo = ArquivoPesagens(FServico.Valores().Registro);
    try {
        FChave = TAssinaturaRegistros::CarregaOuCria(ArquivoChaveRegistros(arquivo));
        FBanco = std::make_unique<TBancoPesagens>(arquivo, TBancoPesagens::TModo::Escrita, FChave);
        FContador = AtualizaConfiguracao(*FBanco, FServico.Valores(), FOrigemCarga);
        FGravador = std::make_unique<TGravadorPesagens>(arquivo, FChave);
        AnunciaCabeca();
    } catch (const std::exception &e) {
        FBanco.reset();
        FChave.reset();
        FProblema = ErrorMessage(e);
        Relata(QStringLiteral("No se puede abrir la base de pesajes %1: %2")
                   .arg(QDir::toNativeSeparators(arquivo), FProblema));
        return;
    }
    FProblema.clear();
    FUltimaFalha.clear();
    Linha(QStringLiteral("Base de pesajes %1 (versión %2, contador de configuración %3, "
                         "huella de la clave %4)")
              .arg(QDir::toNativeSeparators(arquivo), VersaoPrograma())
              .arg(FContador)
              .arg(FChave->ImpressaoChave()));
}

void TRegistroPesagens::AnunciaCabeca()
{
    const TCabecaCadeia cabeca = FBanco->Cabeca();
    if (cabeca.Seq > 0)
        emit CabecaMudou(cabeca);
}

void TRegistroPesagens::AtualizaContador()
{
    try {
        const qint64 contador = AtualizaConfiguracao(*FBanco, FServico.Valores(), FOrigemCarga);
        if (contador != FContador) {
            Linha(QStringLiteral("Configuración de pesaje modificada: contador de configuración %1")
                      .arg(contador));
            AnunciaCabeca();
        }
        FContador = contador;
    } catch (const std::exception &e) {
        Relata(QStringLiteral("No se pudo actualizar el contador de configuración en %1: %2")
                   .arg(QDir::toNativeSeparators(FBanco->Arquivo()), ErrorMessage(e)));
    }
}

QString TRegistroPesagens::ImpressaoChave() const
{
    return FChave ? FChave->ImpressaoChave() : QString();
}

std::optional<TDadosBilhete> TRegistroPesagens::DadosBilhete(const QString &AId)
{
    std::optional<TPesagem> pesagem = FBanco->Busca(AId);
    if (!pesagem)
        return std::nullopt;
    TDadosBilhete dados { *pesagem, std::nullopt, VersaoPrograma(),
        QString::fromLatin1(ResumoExecutavel()), ImpressaoChave() };
    if (!pesagem->Passagem.isEmpty())
        dados.Par = BilheteDaPassagem(FBanco->Passagens(pesagem->Referencia), pesagem->Seq);
    return dados;
}

TBancoPesagens *TRegistroPesagens::Banco()
{
    if (!FBanco && FServico.Valores().Registro.Ativo)
        Abre();
    return FBanco.get();
}

namespace
{

TResultadoRegistro ChaveDeOutroRegistro()
{
    return { 422, {}, {},
        QStringLiteral("this Idempotency-Key was used for another registration (another scale "
                       "or reference)") };
}

} // namespace

std::optional<TResultadoRegistro> TRegistroPesagens::Registra(int ABalanca,
    const QString &AReferencia, const QString &ACliente, TAoRegistrar AAoRegistrar,
    const QString &AChave, const TCamposPassagem &ACampos)
{
    if (!Banco())
        return TResultadoRegistro { 503, {}, {},
            QStringLiteral("the weighing database is not available: ") + FProblema };
    // A repeat is answered before the rules: the scale may have moved since the first.
    const QString chave = AChave.isEmpty() ? QString() : ACliente + QLatin1Char('\n') + AChave;
    if (!chave.isEmpty()) {
        if (const auto pendente = FChavesPendentes.find(chave);
            pendente != FChavesPendentes.end()) {
            if (pendente->Balanca != ABalanca || pendente->Referencia != AReferencia)
                return ChaveDeOutroRegistro();
            pendente->Esperando.append(std::move(AAoRegistrar));
            return std::nullopt;
        }
        if (std::optional<TResultadoRegistro> primeira
            = Registrada(ABalanca, AReferencia, ACliente, AChave))
            return primeira;
    }
    TEstadoPesagem estado = EstadoPesagem(FServico.Instantaneo(ABalanca));
    if (FPendentesPassaZero.value(ABalanca) > 0)
        estado.PassouZero = false;
    if (const std::optional<TMotivoRecusa> motivo = MotivoRecusa(estado))
        return TResultadoRegistro { 409, {}, CodigoRecusa(*motivo), TextoRecusa(*motivo) };
    if (std::optional<TResultadoRegistro> recusa
        = RecusaPassagem(AReferencia, ACampos, estado.Unidade))
        return recusa;

    TPesagem p;
    p.Momento = QDateTime::currentDateTimeUtc();
    p.Balanca = ABalanca;
    p.Visor = estado.Visor;
    p.Peso = estado.Peso;
    p.Unidade = estado.Unidade;
    p.BrutoLiquido = estado.BrutoLiquido;
    p.Tara = estado.Tara;
    p.Formato = estado.Formato;
    p.Origem = estado.Origem;
    p.Cliente = ACliente;
    p.Referencia = AReferencia;
    p.Passagem = ACampos.Passagem;
    p.Veiculo = ACampos.Veiculo;
    p.Produto = ACampos.Produto;
    p.Operador = ACampos.Operador;
    p.ContadorConfiguracao = FContador;
    const bool passaZero = estado.UtilizaPassaZero;
    if (passaZero)
        ++FPendentesPassaZero[ABalanca];
    FGravador->Grava({ p, AChave },
        [this, passaZero, chave, aoRegistrar = std::move(AAoRegistrar)](const TPesagem &APesagem,
            const QString &AErro) { Gravou(APesagem, AErro, passaZero, chave, aoRegistrar); });
    if (!chave.isEmpty())
        FChavesPendentes.insert(chave, { ABalanca, AReferencia, {} });
    if (!p.Passagem.isEmpty()) {
        TPassagensPendentes &pendentes = FPassagensPendentes[AReferencia];
        ++pendentes.Quantas;
        pendentes.Ultima = p;
    }
    return std::nullopt;
}

// A second pass against the newest pass of its reference: one still queued, else the newest
// stored.
std::optional<TResultadoRegistro> TRegistroPesagens::RecusaPassagem(
    const QString &AReferencia, const TCamposPassagem &ACampos, const QString &AUnidade)
{
    if (ACampos.Passagem != PassagemSegunda)
        return std::nullopt;
    std::optional<TPesagem> ultima;
    if (const auto pendentes = FPassagensPendentes.constFind(AReferencia);
        pendentes != FPassagensPendentes.cend()) {
        ultima = pendentes->Ultima;
    } else {
        try {
            const QList<TPesagem> passagens = FBanco->Passagens(AReferencia);
            if (!passagens.isEmpty())
                ultima = passagens.last();
        } catch (const std::exception &e) {
            return TResultadoRegistro { 503, {}, {},
                QStringLiteral("the weighing database is not available: ") + ErrorMessage(e) };
        }
    }
    if (const std::optional<TRecusaPassagem> recusa = RecusaSegunda(ultima, AUnidade))
        return TResultadoRegistro { 409, {}, CodigoRecusaPassagem(*recusa),
            TextoRecusaPassagem(*recusa) };
    return std::nullopt;
}

void TRegistroPesagens::PassagemGravada(const TPesagem &APesagem)
{
    const auto pendentes = FPassagensPendentes.find(APesagem.Referencia);
    if (pendentes != FPassagensPendentes.end() && --pendentes->Quantas == 0)
        FPassagensPendentes.erase(pendentes);
}

// The stored registration that the client made under AChave: its record again, or 422 when
// this registration is another one; nothing when the key is new (or its record is gone).
std::optional<TResultadoRegistro> TRegistroPesagens::Registrada(
    int ABalanca, const QString &AReferencia, const QString &ACliente, const QString &AChave)
{
    std::optional<TPesagem> primeira;
    try {
        primeira = FBanco->BuscaPorChave(ACliente, AChave);
    } catch (const std::exception &e) {
        return TResultadoRegistro { 503, {}, {},
            QStringLiteral("the weighing database is not available: ") + ErrorMessage(e) };
    }
    if (!primeira)
        return std::nullopt;
    if (primeira->Balanca != ABalanca || primeira->Referencia != AReferencia)
        return ChaveDeOutroRegistro();
    return TResultadoRegistro { 201, *primeira, {}, {} };
}

void TRegistroPesagens::Gravou(const TPesagem &APesagem, const QString &AErro, bool APassaZero,
    const QString &AChave, const TAoRegistrar &AAoRegistrar)
{
    const QList<TAoRegistrar> repeticoes
        = AChave.isEmpty() ? QList<TAoRegistrar>() : FChavesPendentes.take(AChave).Esperando;
    if (APassaZero)
        --FPendentesPassaZero[APesagem.Balanca];
    if (!APesagem.Passagem.isEmpty())
        PassagemGravada(APesagem);
    TResultadoRegistro resultado { 201, APesagem, {}, {} };
    if (!AErro.isEmpty()) {
        FProblema = AErro;
        Relata(QStringLiteral("No se pudo guardar el pesaje en %1: %2")
                   .arg(QDir::toNativeSeparators(ArquivoPesagens(FServico.Valores().Registro)),
                       FProblema));
        resultado
            = { 503, {}, {}, QStringLiteral("the weighing could not be stored: ") + FProblema };
    } else {
        FUltimaFalha.clear();
        // A registration takes the weighing as a client's PSL does: the next one waits for the
        // scale to pass zero again.
        if (APassaZero)
            FServico.LimpaPassouZero(APesagem.Balanca);
        emit Registrou(APesagem);
    }
    AAoRegistrar(resultado);
    for (const TAoRegistrar &repeticao : repeticoes)
        repeticao(resultado);
}
