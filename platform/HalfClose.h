#pragma once

#include <QtGlobal>

// Ends the sending direction of a connected socket's descriptor (the peer reads the end of
// the stream) while its receiving direction stays open, so that a server can close a
// connection after its last reply without a reset losing that reply.
void ShutdownSending(qintptr ADescriptor);
