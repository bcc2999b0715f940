#include "TServidorProtocolo.h"

#include "Errors.h"
#include "TAtendenteProtocolo.h"

#include <future>

TServidorProtocolo::TServidorProtocolo(
    TSaidaServico &ASaida, TServicoBalancas &AServico, QObject *parent)
    : QObject(parent)
    , FSaida(ASaida)
    , FAtendente(new TAtendenteProtocolo(FPrincipal, ASaida, AServico))
{
    FLinha.setObjectName(QStringLiteral("consultas"));
    FAtendente->moveToThread(&FLinha);
    FLinha.start();
}

// The protocol's objects come back to this thread before theirs ends, and are taken down here
// once it has ended.
TServidorProtocolo::~TServidorProtocolo()
{
    Desativa();
    std::promise<void> devolve;
    std::future<void> devolvido = devolve.get_future();
    FAtendente->NaLinha([this, &devolve, principal = thread()] {
        FAtendente->moveToThread(principal);
        devolve.set_value();
    });
    devolvido.get();
    FLinha.quit();
    FLinha.wait();
    delete FAtendente;
}

void TServidorProtocolo::SetMostraComandos(bool AValor)
{
    FAtendente->SetMostraComandos(AValor);
}

void TServidorProtocolo::Ativa(quint16 APorta)
{
    std::promise<QString> escuta;
    std::future<QString> resultado = escuta.get_future();
    FAtendente->NaLinha([this, APorta, &escuta] { escuta.set_value(FAtendente->Escuta(APorta)); });
    const QString erro = resultado.get();
    if (!erro.isEmpty())
        throw EInOutError(erro);
    FAtivo = true;
    FSaida.AdicionaLinha(QStringLiteral("Servidor ::> Servidor em Listen!"));
}

void TServidorProtocolo::Desativa()
{
    std::promise<void> fecha;
    std::future<void> fechado = fecha.get_future();
    FAtendente->NaLinha([this, &fecha] {
        FAtendente->Fecha();
        fecha.set_value();
    });
    fechado.get();
    FAtivo = false;
}

int TServidorProtocolo::Clientes() const
{
    return FAtendente->Clientes();
}

QMap<QString, quint64> TServidorProtocolo::ComandosAtendidos() const
{
    return FAtendente->ComandosAtendidos();
}
