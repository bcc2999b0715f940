#include "TServidorProtocolo.h"

#include "Errors.h"
#include "TAtendenteProtocolo.h"

TServidorProtocolo::TServidorProtocolo(
    TSaidaServico &ASaida, TServicoBalancas &AServico, QObject *parent)
    : QObject(parent)
    , FSaida(ASaida)
    , FAtendente(new TAtendenteProtocolo(*this, ASaida, AServico))
{
    FLinha.setObjectName(QStringLiteral("consultas"));
    FAtendente->moveToThread(&FLinha);
    connect(&FLinha, &QThread::finished, FAtendente, &QObject::deleteLater);
    FLinha.start();
}

TServidorProtocolo::~TServidorProtocolo()
{
    Desativa();
    FLinha.quit();
    FLinha.wait();
}

void TServidorProtocolo::SetMostraComandos(bool AValor)
{
    FAtendente->SetMostraComandos(AValor);
}

void TServidorProtocolo::Ativa(quint16 APorta)
{
    QString erro;
    QMetaObject::invokeMethod(
        FAtendente, [this, APorta, &erro] { erro = FAtendente->Escuta(APorta); },
        Qt::BlockingQueuedConnection);
    if (!erro.isEmpty())
        throw EInOutError(erro);
    FAtivo = true;
    FSaida.AdicionaLinha(QStringLiteral("Servidor ::> Servidor em Listen!"));
}

void TServidorProtocolo::Desativa()
{
    QMetaObject::invokeMethod(
        FAtendente, [this] { FAtendente->Fecha(); }, Qt::BlockingQueuedConnection);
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
