// The WebSocket stream on its own, behind the HTTP server, with real WebSocket clients: every
// message arrives whole and in order, whatever its length and however much the system's send
// buffer holds back.
#include "TFluxoBalancas.h"
#include "TServidorHttp.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTcpSocket>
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

// A stream client on a plain socket: it opens the stream and then sends exactly the bytes a
// test gives it.
struct RawStreamClient {
    QTcpSocket Socket;
    QByteArray Received;

    explicit RawStreamClient(quint16 APort)
    {
        Socket.connectToHost(QHostAddress::LocalHost, APort);
        Socket.write("GET /api/v1/stream HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n"
                     "Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                     "Sec-WebSocket-Version: 13\r\n\r\n");
    }
    // Reads until ACondition holds on what arrived, or the server closed the connection.
    bool ReadUntil(const std::function<bool(const QByteArray &)> &ACondition)
    {
        return QTest::qWaitFor(
                   [&] {
                       Received += Socket.readAll();
                       return ACondition(Received)
                           || Socket.state() == QAbstractSocket::UnconnectedState;
                   },
                   10000)
            && ACondition(Received);
    }
    bool Opened()
    {
        return ReadUntil([](const QByteArray &r) {
            return r.startsWith("HTTP/1.1 101 ") && r.contains("\"type\":\"snapshot\"");
        });
    }
    bool Closed()
    {
        return QTest::qWaitFor(
            [&] {
                Received += Socket.readAll();
                return Socket.state() == QAbstractSocket::UnconnectedState;
            },
            10000);
    }
};

// The frames a server sent (unmasked), as opcode and payload; a cut frame at the end is left
// out.
QList<QPair<int, QByteArray>> ServerFrames(const QByteArray &ABytes)
{
    QList<QPair<int, QByteArray>> frames;
    qsizetype at = 0;
    while (ABytes.size() - at >= 2) {
        qsizetype head = 2;
        qint64 length = quint8(ABytes[at + 1]) & 0x7f;
        if (length == 126) {
            length = (quint8(ABytes[at + 2]) << 8) | quint8(ABytes[at + 3]);
            head = 4;
        }
        if (ABytes.size() - at < head + length)
            break;
        frames.append({ quint8(ABytes[at]) & 0x0f, ABytes.mid(at + head, length) });
        at += head + length;
    }
    return frames;
}

// The status of the close frame among AFrames, 0 when there is none.
int CloseStatus(const QList<QPair<int, QByteArray>> &AFrames)
{
    for (const auto &[opcode, payload] : AFrames)
        if (opcode == 0x8 && payload.size() >= 2)
            return (quint8(payload[0]) << 8) | quint8(payload[1]);
    return 0;
}

// A frame as a client sends it: AFirst holds the final flag and the opcode; the payload is
// masked unless told otherwise, its length in the shortest form.
QByteArray ClientFrame(quint8 AFirst, const QByteArray &APayload, bool AMasked = true)
{
    QByteArray frame(1, char(AFirst));
    const char mask[4] = { 0x11, 0x22, 0x33, 0x44 };
    const auto maskBit = char(AMasked ? 0x80 : 0x00);
    if (APayload.size() <= 125) {
        frame.append(char(maskBit | char(APayload.size())));
    } else {
        frame.append(char(maskBit | 126));
        frame.append(char(APayload.size() >> 8)).append(char(APayload.size() & 0xff));
    }
    if (!AMasked)
        return frame + APayload;
    frame.append(mask, 4);
    for (qsizetype i = 0; i < APayload.size(); ++i)
        frame.append(char(APayload[i] ^ mask[i % 4]));
    return frame;
}

} // namespace

class TestStream : public QObject
{
    Q_OBJECT

private slots:
    void messagesOfEveryLengthArriveWhole_data();
    void messagesOfEveryLengthArriveWhole();
    void burstBeyondTheSendBufferArrivesInOrder();
    void clientFramesAreAnsweredAsTheRfcSays();
    void clientThatBreaksTheProtocolIsClosed_data();
    void clientThatBreaksTheProtocolIsClosed();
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

// A client's ping gets its pong with the same payload, its messages are dropped, and its close
// is answered with a close of the same status before the server closes the connection.
void TestStream::clientFramesAreAnsweredAsTheRfcSays()
{
    TLimitesWeb semBatimento;
    semBatimento.IntervaloBatimentoMs = 600000;
    ServidorFluxo servidor(semBatimento);
    RawStreamClient cliente(servidor.Http->Porta());
    QVERIFY(cliente.Opened());
    cliente.Received.clear();
    cliente.Socket.write(ClientFrame(0x81, "ignored") + ClientFrame(0x01, "frag")
        + ClientFrame(0x89, "are you there") + ClientFrame(0x80, "ment"));
    QVERIFY(cliente.ReadUntil([](const QByteArray &r) { return r.contains("are you there"); }));
    const QList<QPair<int, QByteArray>> pong { { 0xa, "are you there" } };
    QCOMPARE(ServerFrames(cliente.Received), pong);
    QCOMPARE(servidor.Fluxo->Clientes(), 1);

    cliente.Received.clear();
    cliente.Socket.write(ClientFrame(0x88,
        QByteArray("\x03\xe9"
                   "bye",
            5)));
    QVERIFY(cliente.Closed());
    QCOMPARE(CloseStatus(ServerFrames(cliente.Received)), 1001);
    QCOMPARE(servidor.Fluxo->Clientes(), 0);
}

// Frames that RFC 6455 forbids a client to send end its stream with a close frame of status
// 1002 (protocol error), a message longer than a listener ever sends with 1009.
void TestStream::clientThatBreaksTheProtocolIsClosed_data()
{
    QTest::addColumn<QByteArray>("frames");
    QTest::addColumn<int>("status");
    QTest::newRow("unmasked text") << ClientFrame(0x81, "hello", false) << 1002;
    QTest::newRow("unmasked pong") << ClientFrame(0x8a, {}, false) << 1002;
    QTest::newRow("unmasked close") << ClientFrame(0x88, {}, false) << 1002;
    QTest::newRow("unmasked after masked")
        << ClientFrame(0x8a, {}) + ClientFrame(0x81, "x", false) << 1002;
    QTest::newRow("reserved bit") << ClientFrame(0xc1, "x") << 1002;
    QTest::newRow("reserved opcode") << ClientFrame(0x83, "x") << 1002;
    QTest::newRow("fragmented ping") << ClientFrame(0x09, "x") << 1002;
    QTest::newRow("continuation without a start") << ClientFrame(0x80, "x") << 1002;
    QTest::newRow("new message inside a fragmented one")
        << ClientFrame(0x01, "x") + ClientFrame(0x81, "y") << 1002;
    QTest::newRow("long length form for a short frame")
        << QByteArray("\x81\xfe\x00\x05\x11\x22\x33\x44hello", 13) << 1002;
    QTest::newRow("message over 4 KiB") << ClientFrame(0x82, QByteArray(5000, 'x')) << 1009;
    QTest::newRow("fragments over 4 KiB")
        << ClientFrame(0x02, QByteArray(3000, 'x')) + ClientFrame(0x80, QByteArray(3000, 'x'))
        << 1009;
}

void TestStream::clientThatBreaksTheProtocolIsClosed()
{
    QFETCH(QByteArray, frames);
    QFETCH(int, status);
    ServidorFluxo servidor;
    RawStreamClient cliente(servidor.Http->Porta());
    QVERIFY(cliente.Opened());
    cliente.Received.clear();
    cliente.Socket.write(frames);
    QVERIFY(cliente.Closed());
    QCOMPARE(CloseStatus(ServerFrames(cliente.Received)), status);
    QCOMPARE(servidor.Fluxo->Clientes(), 0);
}

QTEST_GUILESS_MAIN(TestStream)
#include "tst_stream.moc"
