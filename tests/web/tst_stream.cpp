// The WebSocket stream on its own, behind the HTTP server, with real WebSocket clients: every
// message arrives whole and in order, whatever its length and however much the system's send
// buffer holds back.
#include "TFluxoBalancas.h"
#include "TServidorHttp.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <QWebSocket>

#include <memory>

namespace
{

// The HTTP server hands every request over to the stream as an upgrade; the snapshot says
// {"scales": []}.
struct ServidorFluxo {
    explicit ServidorFluxo(const TLimitesWeb &ALimites = {})
        : Fluxo(std::make_unique<TFluxoBalancas>(
            [] {
                return QJsonObject { { QStringLiteral("scales"), QJsonArray() } };
            },
            ALimites))
        , Http(std::make_unique<TServidorHttp>(
              ALimites,
              [](const THttpRequisicao &) {
                  return THttpResposta { 101, {}, {}, {} };
              },
              [this](QTcpSocket *ASocket) { Fluxo->Recebe(ASocket); }))
    {
        QString erro;
        QVERIFY2(Http->Escuta(QHostAddress::LocalHost, 0, erro), qPrintable(erro));
    }
    QUrl Url() const
    {
        return QUrl(QStringLiteral("ws://127.0.0.1:%1/api/v1/stream").arg(Http->Porta()));
    }

    std::unique_ptr<TFluxoBalancas> Fluxo;
    std::unique_ptr<TServidorHttp> Http;
};

// A client that keeps every text message it receives.
struct ClienteFluxo {
    QWebSocket Socket;
    QStringList Mensagens;

    explicit ClienteFluxo(const QUrl &AUrl)
    {
        QObject::connect(&Socket, &QWebSocket::textMessageReceived, &Socket,
            [this](const QString &AMensagem) { Mensagens << AMensagem; });
        Socket.setMaxAllowedIncomingMessageSize(64 * 1024 * 1024);
        Socket.setMaxAllowedIncomingFrameSize(64 * 1024 * 1024);
        Socket.open(AUrl);
    }
    bool Recebeu(qsizetype AQuantas, int AMs = 10000)
    {
        return QTest::qWaitFor([&] { return Mensagens.size() >= AQuantas; }, AMs);
    }
};

// A message whose compact JSON is exactly ATamanho bytes: {"n":I,"t":"xxx..."}.
QJsonObject MensagemDeTamanho(int AIndice, int ATamanho)
{
    const QString cabeca = QStringLiteral("{\"n\":%1,\"t\":\"").arg(AIndice);
    const qsizetype resto = qMax<qsizetype>(0, ATamanho - cabeca.size() - 2);
    return { { QStringLiteral("n"), AIndice }, { QStringLiteral("t"), QString(resto, u'x') } };
}

} // namespace

class TestStream : public QObject
{
    Q_OBJECT

private slots:
    void messagesOfEveryLengthArriveWhole_data();
    void messagesOfEveryLengthArriveWhole();
    void burstBeyondTheSendBufferArrivesInOrder();
};

// The three length forms of a frame and their borders.
void TestStream::messagesOfEveryLengthArriveWhole_data()
{
    QTest::addColumn<int>("tamanho");
    for (int tamanho : { 20, 125, 126, 127, 65535, 65536, 70000 })
        QTest::newRow(qPrintable(QString::number(tamanho))) << tamanho;
}

void TestStream::messagesOfEveryLengthArriveWhole()
{
    QFETCH(int, tamanho);
    ServidorFluxo servidor;
    ClienteFluxo cliente(servidor.Url());
    QVERIFY(cliente.Recebeu(1));
    QVERIFY(cliente.Mensagens.first().contains(QStringLiteral("\"type\":\"snapshot\"")));

    const QJsonObject mensagem = MensagemDeTamanho(1, tamanho);
    servidor.Fluxo->Publica(mensagem);
    QVERIFY(cliente.Recebeu(2));
    QCOMPARE(cliente.Mensagens.at(1).size(), tamanho);
    QCOMPARE(QJsonDocument::fromJson(cliente.Mensagens.at(1).toUtf8()).object(), mensagem);
    QCOMPARE(cliente.Socket.state(), QAbstractSocket::ConnectedState);
}

// Published faster than the client reads, the messages fill the system's buffers and then the
// connection's own queue: each still arrives once, whole, in the order published, with the
// heartbeat and its ping in between.
void TestStream::burstBeyondTheSendBufferArrivesInOrder()
{
    TLimitesWeb limites;
    limites.IntervaloBatimentoMs = 50;
    ServidorFluxo servidor(limites);
    ClienteFluxo cliente(servidor.Url());
    QVERIFY(cliente.Recebeu(1));

    // About 570 KB, far beyond both sockets' buffers and under the queue limit of 1 MiB; frames
    // longer than the system's segments, so that one of them is taken only in part.
    constexpr int Quantas = 12;
    const auto tamanho = [](int i) { return 20000 + 4999 * i; };
    for (int i = 0; i < Quantas; ++i)
        servidor.Fluxo->Publica(MensagemDeTamanho(i, tamanho(i)));
    QVERIFY(cliente.Recebeu(1 + Quantas, 20000));
    QTest::qWait(200);

    int esperado = 0;
    for (const QString &texto : std::as_const(cliente.Mensagens)) {
        const QJsonObject objeto = QJsonDocument::fromJson(texto.toUtf8()).object();
        if (!objeto.contains(QStringLiteral("n")))
            continue;
        QCOMPARE(objeto.value(QStringLiteral("n")).toInt(), esperado);
        QCOMPARE(texto.size(), tamanho(esperado));
        ++esperado;
    }
    QCOMPARE(esperado, Quantas);
    QCOMPARE(servidor.Fluxo->Clientes(), 1);
}

QTEST_GUILESS_MAIN(TestStream)
#include "tst_stream.moc"
