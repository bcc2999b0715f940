#include "TAtendenteProtocolo.h"

#include "CallQueue.h"
#include "PeerAddress.h"
#include "SendNow.h"
#include "TServicoBalancas.h"

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>

TAtendenteProtocolo::TAtendenteProtocolo(
    TCallQueue &APrincipal, TSaidaServico &ASaida, TServicoBalancas &AServico)
    : FPrincipal(APrincipal)
    , FFila(new TCallQueue(this))
    , FSaida(ASaida)
    , FServico(AServico)
    , FServidor(new QTcpServer(this))
{
    FServidor->setObjectName(QStringLiteral("S_Server"));
    connect(FServidor, &QTcpServer::newConnection, this, &TAtendenteProtocolo::AceitaConexoes);
    // An error of the listening socket itself has no handler of its own: its text is shown.
    connect(FServidor, &QTcpServer::acceptError, this, [this] {
        NaPrincipal([this, erro = FServidor->errorString()] {
            FSaida.MostraMensagem(erro, TituloAplicacao, TIconeMensagem::Erro);
        });
    });
}

QString TAtendenteProtocolo::Escuta(quint16 APorta)
{
    FServidor->setListenBacklogSize(ProtocoloPeso::FilaDeConexoes);
    if (!FServidor->listen(QHostAddress::AnyIPv4, APorta))
        return FServidor->errorString();
    return QString();
}

void TAtendenteProtocolo::Fecha()
{
    FServidor->close();
    for (QTcpSocket *cliente : FServidor->findChildren<QTcpSocket *>()) {
        disconnect(cliente, nullptr, this, nullptr);
        cliente->abort();
        cliente->deleteLater();
    }
    FLimpando.clear();
    FClientes = 0;
}

QMap<QString, quint64> TAtendenteProtocolo::ComandosAtendidos() const
{
    QMap<QString, quint64> atendidos;
    size_t contador = 0;
    const auto conta = [&](const QString &ANome) {
        if (const quint64 vezes = FComandosAtendidos[contador++]; vezes > 0)
            atendidos.insert(ANome, vezes);
    };
    for (const ProtocoloPeso::TComando &comando : ProtocoloPeso::Comandos) {
        const QString texto = QString::fromLatin1(comando.Texto);
        if (!comando.DeUmaBalanca)
            conta(texto);
        for (int n = 1; comando.DeUmaBalanca && n <= ProtocoloPeso::BalancasPorDigito; ++n)
            conta(texto + QString::number(n));
    }
    conta(QStringLiteral("other"));
    return atendidos;
}

void TAtendenteProtocolo::NaPrincipal(std::function<void()> AChamada)
{
    FPrincipal.Post(std::move(AChamada));
}

void TAtendenteProtocolo::NaLinha(std::function<void()> AChamada)
{
    FFila->Post(std::move(AChamada));
}

void TAtendenteProtocolo::Linha(const QString &ALinha)
{
    NaPrincipal([this, ALinha] { FSaida.AdicionaLinha(ALinha); });
}

void TAtendenteProtocolo::AceitaConexoes()
{
    while (QTcpSocket *cliente = FServidor->nextPendingConnection()) {
        // A client that reset the connection at once has no peer address for Qt any more.
        QString ip = cliente->peerAddress().toString();
        if (ip.isEmpty())
            ip = PeerAddress(cliente->socketDescriptor());
        // Replies are a few bytes that the client waits for: send them without delay.
        cliente->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        connect(cliente, &QTcpSocket::readyRead, this, [this, cliente, ip] { Le(cliente, ip); });
        connect(cliente, &QTcpSocket::disconnected, this,
            [this, cliente, ip] { Desconectou(cliente, ip); });
        // A client closing its connection, normally or by a reset, is no error.
        connect(cliente, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError e) {
            if (e != QAbstractSocket::RemoteHostClosedError)
                Linha(QStringLiteral("asynchronous socket error"));
        });
        ++FClientes;
        Linha(QStringLiteral("Servidor ::> Varnock Conectado => ") + ip);
    }
}

void TAtendenteProtocolo::Desconectou(QTcpSocket *ASocket, const QString &AIP)
{
    --FClientes;
    FLimpando.remove(ASocket);
    Linha(QStringLiteral("Servidor ::> Varnock Desconectado => ") + AIP);
    ASocket->deleteLater();
}

TAtendenteProtocolo::TComandoLido TAtendenteProtocolo::LeComando(
    const QByteArray &AComando, int AQuantidadeBalancas)
{
    using namespace ProtocoloPeso;
    TComandoLido lido;
    for (const TComando &comando : Comandos) {
        if (!comando.DeUmaBalanca) {
            if (QByteArrayView(AComando) == comando.Texto)
                return { &comando, 0, lido.Contador };
            ++lido.Contador;
            continue;
        }
        const qsizetype tamanho = comando.Texto.size();
        if (AComando.size() == tamanho + 1
            && QByteArrayView(AComando).first(tamanho) == comando.Texto) {
            const int balanca = AComando.back() - '0';
            if (balanca >= 1 && balanca <= std::min(AQuantidadeBalancas, BalancasPorDigito))
                return { &comando, balanca, lido.Contador + size_t(balanca - 1) };
        }
        lido.Contador += BalancasPorDigito;
    }
    return lido;
}

// Runs for every piece of data; it reuses the packet's buffer and compares bytes, so a
// command costs no allocation besides its reply. The "Cmd => " line is handed over before the
// reply leaves, so a client that has its reply finds the line in the status log.
void TAtendenteProtocolo::Le(QTcpSocket *ASocket, const QString &AIP)
{
    if (FLimpando.contains(ASocket))
        return;
    FPacote.Recebe(AIP, ASocket);
    const QByteArray &comando = FPacote.Comando();
    if (FMostraComandos)
        Linha(QStringLiteral("Cmd => ") + QString::fromLatin1(comando));

    const TRespostasConsulta &respostas = FServico.Respostas();
    const TComandoLido lido = LeComando(comando, respostas.Quantidade());
    ++FComandosAtendidos[lido.Contador];
    if (!lido.Comando)
        return;
    switch (lido.Comando->Acao) {
    case ProtocoloPeso::TAcao::Peso:
        Responde(ASocket, respostas.Peso(lido.Balanca));
        break;
    case ProtocoloPeso::TAcao::LimpaPassouZero:
        LimpaPassouZero(ASocket, lido.Balanca);
        break;
    case ProtocoloPeso::TAcao::NumeroBalancas:
        Responde(ASocket, respostas.NumeroBalancas());
        break;
    }
}

// The stabiliser belongs to the main thread. The connection is read again when the flag is
// cleared, with whatever the client sent meanwhile.
void TAtendenteProtocolo::LimpaPassouZero(QTcpSocket *ASocket, int ABalanca)
{
    FLimpando.insert(ASocket);
    NaPrincipal([this, socket = QPointer<QTcpSocket>(ASocket), ABalanca, ip = FPacote.IP()] {
        FServico.LimpaPassouZero(ABalanca);
        NaLinha([this, socket, ip] {
            if (!socket || !FLimpando.remove(socket))
                return;
            if (socket->bytesAvailable() > 0)
                Le(socket, ip);
        });
    });
}

// The reply leaves at once: a client that half-closes after its command has its end of stream
// read next, and that closes the connection with whatever is still queued. Replies that a
// client leaves unread beyond the limit close its connection.
void TAtendenteProtocolo::Responde(QTcpSocket *ADestino, const QByteArray &AResposta)
{
    if (SendNowOrQueue(*ADestino, AResposta) > ProtocoloPeso::LimiteRespostasPendentes)
        ADestino->abort();
}
