#pragma once

#include <QByteArray>

// The opcodes of the frames a server sends on a WebSocket (RFC 6455).
inline constexpr char OpcodeTexto = 0x1;
inline constexpr char OpcodeFechamento = 0x8;
inline constexpr char OpcodePing = 0x9;
inline constexpr char OpcodePong = 0xa;

// One frame as a server sends it on a WebSocket: final, unmasked, its length in the shortest of
// the three forms.
QByteArray QuadroWebSocket(char AOpcode, const QByteArray &ACarga);

// One text message in a single frame. Built once, the same bytes serve every client.
inline QByteArray QuadroTextoWebSocket(const QByteArray &AUtf8)
{
    return QuadroWebSocket(OpcodeTexto, AUtf8);
}

// The close frame with its status code (RFC 6455, 7.4).
QByteArray QuadroFechamentoWebSocket(quint16 AStatus);
