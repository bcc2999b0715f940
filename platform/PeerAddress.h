#pragma once

#include <QString>

// The address of a connected socket's peer as text ("127.0.0.1", "::1"), also when the peer
// has already reset the connection, where asking for the peer the usual way fails: Linux still
// gives it through SO_PEERNAME. An empty text when the system does not know it.
QString PeerAddress(qintptr ADescriptor);
