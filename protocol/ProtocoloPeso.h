#pragma once

#include <QByteArrayView>
#include <array>

// Fixed parts of the weight query protocol: plain ASCII commands and replies, no framing.
namespace ProtocoloPeso
{

// The commands in the order they are compared, each as its exact bytes on the wire.
enum TComando { PSB1, PSB2, PSL1, PSL2, CFGB };
constexpr std::array<QByteArrayView, 5> Comandos { "PSB1", "PSB2", "PSL1", "PSL2", "CFGB" };

// Replies that a client leaves unread pile up in the server; past this many bytes the
// connection is closed instead of letting the pile grow without bound.
constexpr qint64 LimiteRespostasPendentes = 1024 * 1024;

// Listening backlog of the server socket.
constexpr int FilaDeConexoes = 5;

} // namespace ProtocoloPeso
