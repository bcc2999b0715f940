#pragma once

#include <QtGlobal>

// Ends the sending direction of a connected socket's descriptor (the peer reads the end of
// the stream) while its receiving direction stays open, so that a server can close a
// connection after its last reply without a reset losing that reply.
void ShutdownSending(qintptr ADescriptor);

// Reads and drops whatever the peer has sent that waits in the system for a connected socket's
// descriptor, without waiting for more, so that closing it right after ends the connection in
// order rather than with a reset (the system resets a connection closed with unread bytes).
void DiscardReceived(qintptr ADescriptor);
