#pragma once

#include <QtGlobal>

class QAbstractSocket;
class QByteArray;

// Hands bytes to a connected socket's descriptor without waiting: returns how many the system
// took (fewer than ASize, or 0, when its send buffer is full), or -1 on an error. A closed peer
// raises no signal. For replies that must leave within the call that makes them.
qint64 SendNow(qintptr ADescriptor, const char *AData, qint64 ASize);

// Writes ABytes to a connected socket so that they leave within the call: while nothing of the
// socket waits in its write buffer they go straight to the system (through the buffer, every
// write would switch the socket's write notifier on and off, and under the desktop's glib
// event loop each switch wakes the loop once more); what the system does not take goes
// through the buffer, behind which every later write then waits its turn. Returns the bytes
// left waiting in the buffer.
qint64 SendNowOrQueue(QAbstractSocket &ASocket, const QByteArray &ABytes);
