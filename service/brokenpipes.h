// The policy on broken pipes: a closed peer cannot raise SIGPIPE, whose
// default action would end the program. Sockets send with MSG_NOSIGNAL, and
// because OpenSSL's own writes cannot, the signal is set to ignored for the
// whole process while it is at its default (a handler installed by the
// program stays). Child processes inherit that; QProcess gives them the
// default back. Windows has no SIGPIPE: nothing to do there.
#pragma once

struct soap;

// Applies the policy to a client context and to the process.
void keepBrokenPipesQuiet(struct soap *soap);
