#include "WebTestSupport.h"

#include "ContagemProtocolo.h"

#include <QJsonDocument>
#include <QTcpSocket>

ServidorWeb::ServidorWeb(const TLimitesWeb &ALimites)
    : Web(Servico, Saida, ContagemProtocolo(Protocolo), ALimites)
{
}

void ServidorWeb::Inicia()
{
    Servico.CarregaConfiguracoes();
    Servico.IniciaServidor();
}

QJsonObject RespostaLida::Json() const
{
    return QJsonDocument::fromJson(Corpo).object();
}

namespace
{

// Reads one reply off ASocket: the head, then Content-Length bytes of body, or a chunked body.
RespostaLida LeResposta(QTcpSocket &ASocket)
{
    RespostaLida r;
    QByteArray dados;
    qsizetype fimCabecalho = -1;
    qint64 tamanho = -1;
    const auto emPedacos
        = [&r] { return r.Campos.value("transfer-encoding").toLower() == "chunked"; };
    WaitFor([&] {
        dados += ASocket.readAll();
        if (fimCabecalho < 0 && (fimCabecalho = dados.indexOf("\r\n\r\n")) >= 0) {
            const QList<QByteArray> linhas = dados.left(fimCabecalho).split('\n');
            r.Status = linhas.first().split(' ').value(1).toInt();
            for (qsizetype i = 1; i < linhas.size(); ++i) {
                const qsizetype doisPontos = linhas[i].indexOf(':');
                r.Campos.insert(
                    linhas[i].left(doisPontos).toLower(), linhas[i].mid(doisPontos + 1).trimmed());
            }
            tamanho = r.Campos.value("content-length").toLongLong();
        }
        if (fimCabecalho >= 0 && emPedacos())
            return JuntaPedacos(dados.mid(fimCabecalho + 4)).has_value()
                || ASocket.state() != QAbstractSocket::ConnectedState;
        return (fimCabecalho >= 0 && dados.size() >= fimCabecalho + 4 + tamanho)
            || ASocket.state() != QAbstractSocket::ConnectedState;
    });
    if (fimCabecalho >= 0)
        r.Corpo = emPedacos() ? JuntaPedacos(dados.mid(fimCabecalho + 4)).value_or(QByteArray())
                              : dados.mid(fimCabecalho + 4, tamanho);
    return r;
}

// Connects to the loopback port and sends the bytes; false when the connection failed.
bool Envia(QTcpSocket &ASocket, quint16 APorta, const QByteArray &ABytes)
{
    ASocket.connectToHost(QHostAddress::LocalHost, APorta);
    if (!ASocket.waitForConnected(5000))
        return false;
    ASocket.write(ABytes);
    ASocket.flush();
    return true;
}

} // namespace

std::optional<QByteArray> JuntaPedacos(const QByteArray &ADados)
{
    QByteArray corpo;
    qsizetype posicao = 0;
    for (;;) {
        const qsizetype fimTamanho = ADados.indexOf("\r\n", posicao);
        if (fimTamanho < 0)
            return std::nullopt;
        bool ok = false;
        const qsizetype tamanho = ADados.mid(posicao, fimTamanho - posicao).toLongLong(&ok, 16);
        if (!ok || ADados.size() < fimTamanho + 2 + tamanho + 2)
            return std::nullopt;
        if (tamanho == 0)
            return corpo;
        corpo += ADados.mid(fimTamanho + 2, tamanho);
        posicao = fimTamanho + 2 + tamanho + 2;
    }
}

RespostaLida PedidoCru(quint16 APorta, const QByteArray &ABytes)
{
    QTcpSocket socket;
    if (!Envia(socket, APorta, ABytes))
        return {};
    return LeResposta(socket);
}

RespostaLida Pedido(quint16 APorta, const QByteArray &AMetodo, const QByteArray &ACaminho,
    const QList<QPair<QByteArray, QByteArray>> &ACampos, const QByteArray &ACorpo)
{
    QByteArray texto = AMetodo + ' ' + ACaminho
        + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(APorta) + "\r\n";
    for (const auto &[nome, valor] : ACampos)
        texto += nome + ": " + valor + "\r\n";
    if (!ACorpo.isEmpty())
        texto += "Content-Length: " + QByteArray::number(ACorpo.size()) + "\r\n";
    return PedidoCru(APorta, texto + "\r\n" + ACorpo);
}

QByteArray PerguntaProtocolo(quint16 APorta, const QByteArray &AComando)
{
    QTcpSocket socket;
    if (!Envia(socket, APorta, AComando))
        return {};
    QByteArray resposta;
    WaitFor(
        [&] {
            resposta += socket.readAll();
            return !resposta.isEmpty();
        },
        5000);
    return resposta;
}
