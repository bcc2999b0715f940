#pragma once

#include <QByteArray>
#include <QString>

// Fixed parts of the weight query protocol: plain ASCII commands and replies, no framing.
namespace ProtocoloPeso
{

inline const QString PSB1 = QStringLiteral("PSB1");
inline const QString PSB2 = QStringLiteral("PSB2");
inline const QString PSL1 = QStringLiteral("PSL1");
inline const QString PSL2 = QStringLiteral("PSL2");
inline const QString CFGB = QStringLiteral("CFGB");

// Replies that a client leaves unread pile up in the server; past this many bytes the
// connection is closed instead of letting the pile grow without bound.
constexpr qint64 LimiteRespostasPendentes = 1024 * 1024;

// Listening backlog of the server socket.
constexpr int FilaDeConexoes = 5;

} // namespace ProtocoloPeso
