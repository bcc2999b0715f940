#pragma once

#include <QtGlobal>

// Hands bytes to a connected socket's descriptor without waiting: returns how many the system
// took (fewer than ASize, or 0, when its send buffer is full), or -1 on an error. A closed peer
// raises no signal. For replies that must leave within the call that makes them.
qint64 SendNow(qintptr ADescriptor, const char *AData, qint64 ASize);
