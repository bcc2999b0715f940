#pragma once

#include <QByteArrayView>
#include <array>

// Fixed parts of the weight query protocol: plain ASCII commands and replies, no framing.
namespace ProtocoloPeso
{

// What a command does.
enum class TAcao { Peso, LimpaPassouZero, NumeroBalancas };

// A command: its bytes on the wire, or for a command of one scale the bytes before the scale's
// number, a single digit ("PSB" and 3 make "PSB3"), so that scales 1 to 9 can be named.
struct TComando {
    QByteArrayView Texto;
    TAcao Acao;
    bool DeUmaBalanca;
};
constexpr int BalancasPorDigito = 9;
constexpr std::array Comandos { TComando { "PSB", TAcao::Peso, true },
    TComando { "PSL", TAcao::LimpaPassouZero, true },
    TComando { "CFGB", TAcao::NumeroBalancas, false } };

// Each command's count has its place: a command of one scale has one for each scale it can
// name, the others one; "other" (data that is no command) comes last.
constexpr int Contadores()
{
    int contadores = 1;
    for (const TComando &comando : Comandos)
        contadores += comando.DeUmaBalanca ? BalancasPorDigito : 1;
    return contadores;
}

// Replies that a client leaves unread pile up in the server; past this many bytes the
// connection is closed instead of letting the pile grow without bound.
constexpr qint64 LimiteRespostasPendentes = qint64 { 1024 } * 1024;

// Listening backlog of the server socket.
constexpr int FilaDeConexoes = 5;

} // namespace ProtocoloPeso
