#include "brokenpipes.h"

#include <stdsoap2.h>

#include <csignal>

namespace
{
// Plain sockets send with MSG_NOSIGNAL, but OpenSSL writes to the socket on
// its own, so over https a peer that hangs up would raise SIGPIPE, whose
// default action ends the program. Ignored, the write fails with EPIPE and the
// call fails like any broken connection. A handler that the program installed
// itself is left alone.
void ignoreBrokenPipes()
{
    struct sigaction current {
    };
    if (sigaction(SIGPIPE, nullptr, &current) != 0 || (current.sa_flags & SA_SIGINFO) ||
        current.sa_handler != SIG_DFL)
        return;
    struct sigaction ignore {
    };
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
}

} // namespace

void keepBrokenPipesQuiet(struct soap *soap)
{
    soap->socket_flags = MSG_NOSIGNAL;
    ignoreBrokenPipes();
}
