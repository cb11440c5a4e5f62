#include "brokenpipes.h"

// Windows has no SIGPIPE, and its sockets raise no signal.
void keepBrokenPipesQuiet(struct soap *) {}
