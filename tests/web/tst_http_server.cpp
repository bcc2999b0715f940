// The HTTP server on its own: answers given after the handler returned.
#include "ScaleTestSupport.h"
#include "TServidorHttp.h"

#include <QDeadlineTimer>
#include <QTcpSocket>
#include <QTest>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <list>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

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

// A client on a plain non-blocking socket, for what a QTcpSocket does not do: reset its
// connection, or keep it open after the server has ended its side.
class RawClient
{
public:
    RawClient(quint16 APort, const char *AFrom = "127.0.0.1")
        : FSocket(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0))
    {
        sockaddr_in address {};
        address.sin_family = AF_INET;
        ::inet_pton(AF_INET, AFrom, &address.sin_addr);
        ::bind(FSocket, reinterpret_cast<const sockaddr *>(&address), sizeof address);
        ::inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
        address.sin_port = htons(APort);
        ::connect(FSocket, reinterpret_cast<const sockaddr *>(&address), sizeof address);
    }
    ~RawClient()
    {
        if (FSocket >= 0)
            ::close(FSocket);
    }
    RawClient(const RawClient &) = delete;
    RawClient &operator=(const RawClient &) = delete;

    // Sends ABytes once the connection is made; false when it was not made in time.
    bool Send(const QByteArray &ABytes)
    {
        const bool sent = WaitFor([&] {
            return ::send(FSocket, ABytes.constData(), size_t(ABytes.size()), MSG_NOSIGNAL)
                == ABytes.size();
        });
        return sent;
    }
    // Closes with a reset (SO_LINGER 0): whatever the server writes afterwards fails.
    void Reset()
    {
        const linger now { 1, 0 };
        ::setsockopt(FSocket, SOL_SOCKET, SO_LINGER, &now, sizeof now);
        ::close(FSocket);
        FSocket = -1;
    }
    // Reads what has arrived; true once the server has ended its side (or reset it).
    bool Ended()
    {
        char buffer[4096];
        while (!FEnded) {
            const ssize_t read = ::recv(FSocket, buffer, sizeof buffer, 0);
            if (read > 0)
                FReceived.append(buffer, read);
            else if (read == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
                FEnded = true;
            else
                break;
        }
        return FEnded;
    }
    const QByteArray &Received() const { return FReceived; }

private:
    int FSocket;
    QByteArray FReceived;
    bool FEnded = false;
};

// One request on a new connection from AFrom, and the whole reply (the server closes after
// it).
QByteArray AskOnce(quint16 APort, const QByteArray &APath, const char *AFrom = "127.0.0.1")
{
    QTcpSocket socket;
    socket.bind(QHostAddress(QString::fromLatin1(AFrom)));
    socket.connectToHost(QHostAddress::LocalHost, APort);
    if (!socket.waitForConnected(5000))
        return {};
    socket.write("GET " + APath + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    return LeAte(socket, [&](const QByteArray &r) {
        return r.contains(APath) || socket.state() != QAbstractSocket::ConnectedState;
    });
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
    void clientsResetBeforeTheirAnswerLeaveNothingBehind();
    void requestsArrivingWhileManyConnectionsCloseAreAnswered();
    void floodFromOneAddressLocksNoOtherOut();
    void pipelinedRequestsLetOtherConnectionsIn();
    void connectionAskingAgainIsNotIdle();
    void statusLinesNameTheirStatus_data();
    void statusLinesNameTheirStatus();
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

// Thousands of clients that reset their connection before the answer: every write that finds
// one gone forgets it for good, so the count of connections comes back to the real one, and a
// full server still makes room for a newcomer and answers it.
void TestHttpServer::clientsResetBeforeTheirAnswerLeaveNothingBehind()
{
    TLimitesWeb limites;
    limites.MaxConexoes = 200;
    limites.DivisorPorEndereco = 1;
    ServidorAdiando s(limites);
    // In rounds below the listening queue's length; each round ends with an answered request,
    // so the server has taken the round's connections before the next.
    for (int round = 0; round < 30; ++round) {
        std::list<RawClient> clients;
        for (int i = 0; i < 100; ++i) {
            clients.emplace_back(s.Porta);
            QVERIFY(clients.back().Send(Get("/reset")));
            clients.back().Reset();
        }
        QVERIFY(AskOnce(s.Porta, "/probe").contains("/probe"));
    }
    QTRY_COMPARE(s.Http->Conexoes(), 0);

    // The limit filled with idle connections, again within the listening queue's length.
    std::list<QTcpSocket> idle;
    while (int(idle.size()) < limites.MaxConexoes) {
        for (int i = 0; i < 100; ++i)
            idle.emplace_back().connectToHost(QHostAddress::LocalHost, s.Porta);
        QTRY_COMPARE(s.Http->Conexoes(), int(idle.size()));
    }
    QVERIFY(AskOnce(s.Porta, "/newcomer", "127.0.0.2").contains("200 OK"));
    QTRY_COMPARE(s.Http->Conexoes(), limites.MaxConexoes - 1);
}

// Clients that never close after their last reply hold the server's closing side; requests on
// new connections meanwhile are answered at once, not left unread until the idle time-out.
void TestHttpServer::requestsArrivingWhileManyConnectionsCloseAreAnswered()
{
    TLimitesWeb limites;
    limites.TempoOciosoMs = 60000;
    ServidorAdiando s(limites);
    std::list<RawClient> lingering;
    for (int i = 0; i < 100; ++i) {
        lingering.emplace_back(s.Porta);
        QVERIFY(
            lingering.back().Send("GET /closing HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"));
    }
    // Each got its reply and the end of the server's sending side, and never closes.
    for (RawClient &client : lingering)
        QVERIFY(WaitFor([&] { return client.Ended(); }));
    std::list<RawClient> asking;
    for (int i = 0; i < 20; ++i) {
        asking.emplace_back(s.Porta);
        QVERIFY(asking.back().Send(Get("/asked")));
    }
    for (RawClient &client : asking) {
        QVERIFY(WaitFor([&] { return client.Ended() || client.Received().contains("/asked"); }));
        QVERIFY2(client.Received().startsWith("HTTP/1.1 200 "), client.Received().constData());
    }
}

// One address opens connections without end and never closes them: those beyond its share are
// answered 503 and closed at once, as fast as they come, and a client of another address asking
// while they come is answered. (Closing only a few of them at a time, the server took about 30
// a second, and the other client waited behind all of them.)
void TestHttpServer::floodFromOneAddressLocksNoOtherOut()
{
    TLimitesWeb limites;
    limites.MaxConexoes = 40;
    limites.DivisorPorEndereco = 4;
    ServidorAdiando s(limites);
    const int share = limites.MaxPorEndereco();
    std::list<RawClient> flood;
    const auto ended = [&] {
        return int(
            std::count_if(flood.begin(), flood.end(), [](RawClient &c) { return c.Ended(); }));
    };
    // A thousand connections in rounds below the listening queue's length, far more than the
    // generous cap lets through at that old rate.
    const QDeadlineTimer deadline(15000);
    for (int round = 1; round <= 10; ++round) {
        for (int i = 0; i < 100; ++i)
            flood.emplace_back(s.Porta);
        QVERIFY(AskOnce(s.Porta, "/other", "127.0.0.2").contains("200 OK"));
        QVERIFY(WaitFor(
            [&] { return ended() == int(flood.size()) - share; }, int(deadline.remainingTime())));
    }
    for (RawClient &client : flood) {
        if (client.Ended())
            QVERIFY2(client.Received().startsWith("HTTP/1.1 503 "), client.Received().constData());
    }
    QCOMPARE(s.Http->Conexoes(), share);
}

// A client that sends many requests at once has a few of them answered per pass of the event
// loop: a request of another client that arrives while the first of them is answered is
// answered before the last of them.
void TestHttpServer::pipelinedRequestsLetOtherConnectionsIn()
{
    constexpr int Pedidos = 20;
    QList<QByteArray> atendidos;
    RawClient *outro = nullptr;
    TServidorHttp http(
        {},
        [&](const THttpRequisicao &ARequisicao) {
            atendidos << ARequisicao.Caminho;
            if (ARequisicao.Caminho == "/a1")
                outro->Send(Get("/b"));
            return Texto(ARequisicao.Caminho);
        },
        [](QTcpSocket *ASocket) { ASocket->abort(); });
    QString erro;
    QVERIFY2(http.Escuta(QHostAddress::LocalHost, 0, erro), qPrintable(erro));
    RawClient b(http.Porta());
    outro = &b;
    QTRY_COMPARE(http.Conexoes(), 1);

    RawClient a(http.Porta());
    QByteArray pedidos;
    for (int i = 1; i <= Pedidos; ++i)
        pedidos += Get("/a" + QByteArray::number(i));
    QVERIFY(a.Send(pedidos));
    QTRY_COMPARE(atendidos.size(), Pedidos + 1);
    QVERIFY2(atendidos.indexOf("/b") < atendidos.indexOf("/a" + QByteArray::number(Pedidos)),
        atendidos.join(' ').constData());
    QVERIFY(WaitFor([&] {
        a.Ended();
        return a.Received().count("HTTP/1.1 200 OK") == Pedidos;
    }));
}

// The idle time counts from the last reply: a client asking more often than that keeps its
// connection for as long as it asks, and once it stops the connection is closed with 408.
void TestHttpServer::connectionAskingAgainIsNotIdle()
{
    TLimitesWeb limites;
    limites.TempoOciosoMs = 500;
    ServidorAdiando s(limites);
    QTcpSocket cliente;
    QVERIFY(Conecta(cliente, s.Porta));
    for (int i = 0; i < 3 * limites.TempoOciosoMs / 100; ++i) {
        QTest::qWait(100);
        cliente.write(Get("/again"));
        QVERIFY(LeAte(cliente, [](const QByteArray &r) {
            return r.contains("/again");
        }).startsWith("HTTP/1.1 200 "));
    }
    QCOMPARE(cliente.state(), QAbstractSocket::ConnectedState);
    QVERIFY(LeAte(cliente, [](const QByteArray &r) {
        return r.contains("no complete request in time");
    }).startsWith("HTTP/1.1 408 "));
}

// Answers that are no errors read as what they are; a status without a known reason phrase
// gets none rather than a misleading one.
void TestHttpServer::statusLinesNameTheirStatus_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("registered") << 201 << QByteArray("HTTP/1.1 201 Created\r\n");
    QTest::newRow("command sent") << 202 << QByteArray("HTTP/1.1 202 Accepted\r\n");
    QTest::newRow("no answer") << 500 << QByteArray("HTTP/1.1 500 Internal Server Error\r\n");
    QTest::newRow("scale silent") << 504 << QByteArray("HTTP/1.1 504 Gateway Timeout\r\n");
    QTest::newRow("unknown") << 299 << QByteArray("HTTP/1.1 299 \r\n");
}

void TestHttpServer::statusLinesNameTheirStatus()
{
    QFETCH(int, status);
    QFETCH(QByteArray, line);
    THttpResposta resposta;
    resposta.Status = status;
    QVERIFY2(resposta.Serializa(true).startsWith(line), resposta.Serializa(true).constData());
}

QTEST_GUILESS_MAIN(TestHttpServer)
#include "tst_http_server.moc"
