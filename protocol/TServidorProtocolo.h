#pragma once

#include "TPacote.h"
#include "TSaidaServico.h"

#include <QAbstractSocket>
#include <QMap>
#include <QObject>
#include <array>

class QTcpServer;
class QTcpSocket;
class TServicoBalancas;

// The server side of the weight query protocol: the listening socket (all local IPv4
// addresses, backlog 5), the client connections, the command dispatch and its exact replies,
// read from the scale service. Runs on the main thread.
class TServidorProtocolo : public QObject, public TServidorConsultas
{
    Q_OBJECT

public:
    // Lines go to ASaida; the replies come from AServico, which starts and stops this server.
    // The server only keeps the reference until a command arrives, so the service may be
    // built right after it (the two need each other); both must outlive the connections.
    TServidorProtocolo(
        TSaidaServico &ASaida, TServicoBalancas &AServico, QObject *parent = nullptr);
    ~TServidorProtocolo() override;

    // "Cmd => " lines for every piece of received data ("Muestra Comandos ?").
    void SetMostraComandos(bool AValor) { FMostraComandos = AValor; }

    bool Ativo() const override;
    void Ativa(quint16 APorta) override;
    void Desativa() override;
    // Connected clients, and the commands handled so far by command ("PSB1" ... "CFGB", and
    // "other" for data that matches none), for monitoring.
    int Clientes() const;
    QMap<QString, quint64> ComandosAtendidos() const;

private:
    void AceitaConexoes();
    void S_ServerListen();
    void S_ServerClientConnect(QTcpSocket *ASocket, const QString &AIP);
    void S_ServerClientDisconnect(const QString &AIP);
    void S_ServerClientRead(QTcpSocket *ASocket, const QString &AIP);
    void S_ServerClientError(QAbstractSocket::SocketError AErro);
    void EnviaResposta(QTcpSocket *ADestino, const QByteArray &AResposta);
    // Index of a command in ProtocoloPeso::Comandos, or its size for data that matches none.
    static int IndiceComando(const QByteArray &AComando);

    TSaidaServico &FSaida;
    TServicoBalancas &FServico;
    bool FMostraComandos = false;
    TPacote FPacote;
    // Commands handled, in the order of ProtocoloPeso::Comandos, then "other".
    std::array<quint64, 6> FComandosAtendidos {};
    QTcpServer *S_Server = nullptr;
};
