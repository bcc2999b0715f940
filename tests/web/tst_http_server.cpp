// The HTTP server on its own: answers given after the handler returned.
#include "ScaleTestSupport.h"
#include "TServidorHttp.h"

#include <QTcpSocket>
#include <QTest>

#include <memory>

namespace
{

using TResponde = std::function<void(const THttpResposta &)>;

THttpResposta Texto(const QByteArray &ACorpo)
{
    THttpResposta r;
    r.TipoConteudo = "text/plain";
    r.Corpo = ACorpo;
    return r;
}

// A server whose handler answers "/later" through the request's Adia and every other path at
// once with the path itself.
struct ServidorAdiando {
    explicit ServidorAdiando(const TLimitesWeb &ALimites = {})
        : Http(std::make_unique<TServidorHttp>(
            ALimites,
            [this](const THttpRequisicao &ARequisicao) {
                if (ARequisicao.Caminho == "/later") {
                    Pendentes << ARequisicao.Adia();
                    return RespostaAdiada();
                }
                if (ARequisicao.Caminho == "/forgot")
                    return RespostaAdiada();
                return Texto(ARequisicao.Caminho);
            },
            [](QTcpSocket *ASocket) { ASocket->abort(); }))
    {
        QString erro;
        QVERIFY2(Http->Escuta(QHostAddress::LocalHost, 0, erro), qPrintable(erro));
        Porta = Http->Porta();
    }

    std::unique_ptr<TServidorHttp> Http;
    QList<TResponde> Pendentes;
    quint16 Porta = 0;
};

QByteArray Get(const QByteArray &ACaminho)
{
    return "GET " + ACaminho + " HTTP/1.1\r\nHost: x\r\n\r\n";
}

// Connects to the loopback port and sends ABytes; false when the connection failed.
bool Conecta(QTcpSocket &ASocket, quint16 APorta, const QByteArray &ABytes = {})
{
    ASocket.connectToHost(QHostAddress::LocalHost, APorta);
    if (!ASocket.waitForConnected(5000))
        return false;
    ASocket.write(ABytes);
    return true;
}

// Everything the client has received until ACondition holds on it.
QByteArray LeAte(QTcpSocket &ASocket, const std::function<bool(const QByteArray &)> &ACondition)
{
    QByteArray recebido;
    WaitFor([&] {
        ASocket.waitForReadyRead(20);
        recebido += ASocket.readAll();
        return ACondition(recebido);
    });
    return recebido;
}

} // namespace

class TestHttpServer : public QObject
{
    Q_OBJECT

private slots:
    void laterAnswerKeepsPipelinedOrder();
    void answerAfterClientOrServerLeftIsDropped();
    void waitingConnectionIsNeitherIdleNorReused();
    void handlerThatNeverTookTheAnswererGets500();
};

void TestHttpServer::laterAnswerKeepsPipelinedOrder()
{
    ServidorAdiando s;
    QTcpSocket cliente;
    QVERIFY(Conecta(cliente, s.Porta, Get("/later") + Get("/now")));
    QTRY_COMPARE(s.Pendentes.size(), 1);
    // The second request waits behind the first: nothing has been sent yet.
    QVERIFY(!cliente.waitForReadyRead(300));

    s.Pendentes.first()(Texto("first"));
    const QByteArray recebido
        = LeAte(cliente, [](const QByteArray &r) { return r.contains("/now"); });
    QVERIFY2(recebido.indexOf("first") >= 0, recebido.constData());
    QVERIFY(recebido.indexOf("first") < recebido.indexOf("/now"));
    // The answerer of an answered request does nothing the second time.
    s.Pendentes.first()(Texto("again"));
    QVERIFY(!cliente.waitForReadyRead(200) || !cliente.readAll().contains("again"));
}

void TestHttpServer::answerAfterClientOrServerLeftIsDropped()
{
    ServidorAdiando s;
    {
        QTcpSocket cliente;
        QVERIFY(Conecta(cliente, s.Porta, Get("/later")));
        QTRY_COMPARE(s.Pendentes.size(), 1);
    }
    QTRY_COMPARE(s.Http->Conexoes(), 0);
    s.Pendentes.first()(Texto("nobody reads this"));

    // The server still answers others, and an answer given after it is gone does nothing.
    QTcpSocket outro;
    QVERIFY(Conecta(outro, s.Porta, Get("/later")));
    QTRY_COMPARE(s.Pendentes.size(), 2);
    s.Http.reset();
    s.Pendentes.last()(Texto("too late"));
}

void TestHttpServer::waitingConnectionIsNeitherIdleNorReused()
{
    TLimitesWeb limites;
    limites.TempoOciosoMs = 200;
    limites.MaxConexoes = 2;
    limites.DivisorPorEndereco = 1;
    ServidorAdiando s(limites);
    QTcpSocket esperando;
    QVERIFY(Conecta(esperando, s.Porta, Get("/later")));
    QTRY_COMPARE(s.Pendentes.size(), 1);

    // A newcomer at the limit may not take the waiting connection's place, and the idle
    // time-out passes without closing it.
    QTcpSocket ocioso, novo;
    QVERIFY(Conecta(ocioso, s.Porta));
    QTRY_COMPARE(s.Http->Conexoes(), 2);
    QVERIFY(Conecta(novo, s.Porta));
    LeAte(novo, [](const QByteArray &r) { return r.contains("503") || r.contains("408"); });
    QTest::qWait(3 * limites.TempoOciosoMs);
    QCOMPARE(esperando.state(), QAbstractSocket::ConnectedState);

    s.Pendentes.first()(Texto("kept"));
    QVERIFY(LeAte(esperando, [](const QByteArray &r) {
        return r.contains("kept");
    }).contains("200 OK"));
}

void TestHttpServer::handlerThatNeverTookTheAnswererGets500()
{
    ServidorAdiando s;
    QTcpSocket cliente;
    QVERIFY(Conecta(cliente, s.Porta, Get("/forgot") + Get("/now")));
    const QByteArray recebido
        = LeAte(cliente, [](const QByteArray &r) { return r.contains("/now"); });
    QVERIFY2(recebido.startsWith("HTTP/1.1 500"), recebido.constData());
}

QTEST_GUILESS_MAIN(TestHttpServer)
#include "tst_http_server.moc"
