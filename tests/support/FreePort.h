#pragma once

#include <QtGlobal>

// A TCP port free on every IPv4 address at the moment of the call.
quint16 FreePort();
