#include "updateservice.h"

UpdateServiceProxy updateService;

namespace
{
// Runs during static initialisation, right after the proxy's construction in
// this translation unit. A failed TLS setup only matters for https endpoints;
// the error stays in the context and is reported by the first such call.
[[maybe_unused]] const int configured = configureUpdateService(updateService);
} // namespace
