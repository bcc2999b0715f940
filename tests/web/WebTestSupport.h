#pragma once

#include "ScaleTestSupport.h"
#include "TConfiguracoesDoArquivo.h"
#include "TFaceWeb.h"
#include "TNucleoServidor.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QStringList>
#include <optional>

// The operator side of a service run without a window: its status lines, recorded.
class SaidaGravada : public TSaidaServico
{
public:
    void AdicionaLinha(const QString &line) override { Linhas << line; }
    void MostraMensagem(const QString &texto, const QString &, TIconeMensagem) override
    {
        Linhas << texto;
    }
    QStringList Linhas;
};

// The scale service, the query protocol and the web face as the program wires them, started
// from the ConfigSerial.ini of the current directory.
struct ServidorWeb {
    explicit ServidorWeb(const TLimitesWeb &ALimites = {});
    void Inicia();

    SaidaGravada Saida;
    TConfiguracoesDoArquivo Fonte;
    TNucleoServidor Nucleo { Saida, Fonte };
    TServidorProtocolo &Protocolo = Nucleo.ServidorProtocolo();
    TServicoBalancas &Servico = Nucleo.Servico();
    TFaceWeb Web;
};

// One reply read off the wire.
struct RespostaLida {
    int Status = 0;
    QMap<QByteArray, QByteArray> Campos; // names in lower case
    QByteArray Corpo;
    QJsonObject Json() const;
};

// The body of a chunked reply's bytes (after the head), once its last chunk has come.
std::optional<QByteArray> JuntaPedacos(const QByteArray &ADados);

// Sends ABytes as they are on a new connection and reads one reply (0 when none comes, or
// the connection closes first).
RespostaLida PedidoCru(quint16 APorta, const QByteArray &ABytes);
// A request built from its parts, with Host and Content-Length.
RespostaLida Pedido(quint16 APorta, const QByteArray &AMetodo, const QByteArray &ACaminho,
    const QList<QPair<QByteArray, QByteArray>> &ACampos = {}, const QByteArray &ACorpo = {});
// The legacy protocol's reply to one command.
QByteArray PerguntaProtocolo(quint16 APorta, const QByteArray &AComando);
