#pragma once

#include <QtGlobal>
#include <optional>

// Queue lengths of the server's sockets on loopback, read through the kernel's socket
// diagnostics. They let a test pace its clients by what the server has taken in, instead of
// by sleeps.

// The bytes waiting unread at the server's end of a connection, found by its two ports;
// nothing when that end no longer exists.
std::optional<quint32> ServerReceiveQueue(quint16 serverPort, quint16 clientPort);

// The bytes the server has sent on that connection that its peer has not yet taken in.
std::optional<quint32> ServerSendQueue(quint16 serverPort, quint16 clientPort);

// The connections waiting to be accepted by the listening socket on the port; nothing when
// there is no such socket.
std::optional<quint32> ListenQueue(quint16 port);
