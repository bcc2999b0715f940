#pragma once

#include <QByteArray>

// One text message as a server sends it on a WebSocket: a single final frame, unmasked, its
// length in the shortest of the three forms. Built once, the same bytes serve every client.
QByteArray QuadroTextoWebSocket(const QByteArray &AUtf8);
