#include "namespacetable.h"

#include "tarvelsettings.h"

#include <stdsoap2.h>

// The gSOAP runtime refers to this table by name. The SOAP 1.1 envelope URI
// is not a pattern of the first entry, so a SOAP 1.1 reply never binds to it.
struct Namespace namespaces[] = {
    {"SOAP-ENV", "http://www.w3.org/2003/05/soap-envelope", nullptr, nullptr},
    {"SOAP-ENC", "http://www.w3.org/2003/05/soap-encoding", nullptr, nullptr},
    {"xsi", "http://www.w3.org/2001/XMLSchema-instance", "http://www.w3.org/*/XMLSchema-instance",
     nullptr},
    {"xsd", "http://www.w3.org/2001/XMLSchema", "http://www.w3.org/*/XMLSchema", nullptr},
    {"xUpdateServiceNS1", TarvelSettings::serviceNamespaceUri, nullptr, nullptr},
    {"xUpdateServiceNS2", TarvelSettings::schemaNamespaceUri, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr},
};

const Namespace *updateServiceNamespaces()
{
    return namespaces;
}
