#pragma once

#include "ProtocoloPeso.h"
#include "TPacote.h"

#include <QAbstractSocket>
#include <QMap>
#include <QObject>
#include <QSet>
#include <array>
#include <atomic>
#include <functional>

class QTcpServer;
class QTcpSocket;
class TCallQueue;
class TSaidaServico;
class TServicoBalancas;

// The query protocol's connections on the protocol's own thread: the listening socket, the
// clients, the command dispatch and its exact replies. "PSB<n>" and "CFGB" are answered from the
// replies the core published, so no reply waits for the main thread. What must run on the main
// thread (clearing a scale's flag, every status line) is handed to it by a queued call, in the
// order it happened here; a client's data after a "PSL<n>" is read once the flag is cleared, so
// its next "PSB<n>" shows the cleared flag.
class TAtendenteProtocolo : public QObject
{
    Q_OBJECT

public:
    // APrincipal runs the calls handed to the main thread, with ASaida and AServico.
    TAtendenteProtocolo(TCallQueue &APrincipal, TSaidaServico &ASaida, TServicoBalancas &AServico);

    // From any thread: runs AChamada on this object's thread.
    void NaLinha(std::function<void()> AChamada);

    // On this object's thread: listens on all local IPv4 addresses (backlog 5) and returns
    // the error's text when that fails, an empty text otherwise.
    QString Escuta(quint16 APorta);
    // On this object's thread: closes the listening socket and every client connection;
    // connections closed this way write no disconnect line.
    void Fecha();

    // From any thread.
    void SetMostraComandos(bool AValor) { FMostraComandos = AValor; }
    int Clientes() const { return FClientes; }
    QMap<QString, quint64> ComandosAtendidos() const;

private:
    void AceitaConexoes();
    void Desconectou(QTcpSocket *ASocket, const QString &AIP);
    void Le(QTcpSocket *ASocket, const QString &AIP);
    void LimpaPassouZero(QTcpSocket *ASocket, int ABalanca);
    void Responde(QTcpSocket *ADestino, const QByteArray &AResposta);
    void NaPrincipal(std::function<void()> AChamada);
    void Linha(const QString &ALinha);
    // The place of a command's count (ProtocoloPeso::Contadores()), and the scale it names (0
    // for none); the place of "other" for data that is no command of a scale there is.
    struct TComandoLido {
        const ProtocoloPeso::TComando *Comando = nullptr;
        int Balanca = 0;
        size_t Contador = 0;
    };
    static TComandoLido LeComando(const QByteArray &AComando, int AQuantidadeBalancas);

    TCallQueue &FPrincipal;
    // Calls handed to this object's thread; moves there with it.
    TCallQueue *FFila;
    TSaidaServico &FSaida;
    TServicoBalancas &FServico;
    std::atomic<bool> FMostraComandos = false;
    std::atomic<int> FClientes = 0;
    // Commands handled, each at its place (LeComando).
    std::array<std::atomic<quint64>, ProtocoloPeso::Contadores()> FComandosAtendidos {};
    TPacote FPacote;
    // Connections whose flag clearing the main thread has not done yet: nothing more of them
    // is read meanwhile.
    QSet<QTcpSocket *> FLimpando;
    QTcpServer *FServidor = nullptr;
};
