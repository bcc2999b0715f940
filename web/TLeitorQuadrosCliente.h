#pragma once

#include <QByteArray>
#include <QByteArrayView>

// One frame a stream client sent, as the server reads it.
struct TQuadroCliente {
    enum class TTipo {
        // The frame is not complete yet: nothing is taken.
        Incompleto,
        Ping,
        Pong,
        Fechamento,
        // A text, binary or continuation frame: clients only listen, so its content is dropped.
        Dados,
        // The client broke the protocol: the stream ends with the close status in Status.
        Erro,
    };
    TTipo Tipo = TTipo::Incompleto;
    // Bytes of the frame at the start of the input (0 when incomplete or broken).
    qsizetype Tamanho = 0;
    // The payload, unmasked, of a ping or a close frame.
    QByteArray Carga;
    // For Erro: 1002 (protocol error) or 1009 (message too big).
    quint16 Status = 0;
};

// Reads the frames of one stream client in order, strictly as RFC 6455 wants a server to: a
// client's frame must be masked, with no reserved bit or opcode, a control frame final and at
// most 125 bytes, continuation frames only inside a fragmented message. A data message may
// not pass AMaximoMensagem bytes over all its fragments.
class TLeitorQuadrosCliente
{
public:
    explicit TLeitorQuadrosCliente(qint64 AMaximoMensagem)
        : FMaximoMensagem(AMaximoMensagem)
    {
    }

    // The frame at the start of ADados; the caller drops its Tamanho bytes and asks again.
    TQuadroCliente Le(QByteArrayView ADados);

private:
    qint64 FMaximoMensagem;
    // Bytes of the fragmented data message under way; -1 when none is.
    qint64 FMensagem = -1;
};
