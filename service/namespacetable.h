// The client's namespace table: SOAP 1.2 only, in the order in which the
// prefixes are declared on every request's Envelope. The service's two
// namespaces are build settings and must equal what the service writes.
#pragma once

struct Namespace;

// Also the runtime's global default table (`namespaces`), so that a context
// that is never configured still speaks SOAP 1.2 only.
const Namespace *updateServiceNamespaces();
