// Plain socket helpers for the loopback servers of the tests: they listen on
// 127.0.0.1 only, on a port the system picks.
#pragma once

#include <QtGlobal>

namespace LoopbackSocket
{
// Waits until the descriptor is ready for `events` (poll flags); false on
// time-out or error. Interrupted waits are resumed.
bool waitFor(int fd, short events, int timeoutMs);

// A listening socket on 127.0.0.1 and a free port, or -1.
int listen(quint16 &port);

// A connection to 127.0.0.1:port, or -1.
int connectTo(quint16 port);
} // namespace LoopbackSocket
