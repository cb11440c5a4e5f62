#include "servicecallsummary.h"

#include "requestreplyhooks.h"

#include <stdsoap2.h>

namespace
{
QString quoted(const char *text)
{
    return text ? QLatin1Char('"') + QString::fromUtf8(text).simplified() + QLatin1Char('"')
                : QStringLiteral("none");
}
} // namespace

QString serviceCallSummary(struct soap *soap, const char *operation, qint64 milliseconds)
{
    // Before a reply's status line is read the field holds other codes.
    const bool httpStatus = soap->status >= 100 && soap->status <= 599;
    QString line = QString::fromLatin1(operation) +
                   QStringLiteral(": result %1, HTTP status %2")
                       .arg(QString::number(soap->error),
                            httpStatus ? QString::number(soap->status) : QStringLiteral("none"));
    if (soap->error != SOAP_OK) {
        // A failure without a fault from the server (connection, time-out,
        // HTTP error) gets the runtime's own code and text, as its
        // printed fault would show them.
        if (!*soap_faultcode(soap))
            soap_set_fault(soap);
        line += QStringLiteral(", fault code %1, subcode %2, text %3, detail %4")
                    .arg(quoted(*soap_faultcode(soap)), quoted(soap_fault_subcode(soap)),
                         quoted(*soap_faultstring(soap)), quoted(soap_fault_detail(soap)));
    }
    // The client's own reason for refusing the reply, when it did.
    if (const char *refusal = replyRefusal(soap))
        line += QStringLiteral(", refused: ") + QString::fromLatin1(refusal);
    // The counter counts the request until a reply arrives.
    const quint64 received = httpStatus ? quint64(soap->count) : 0;
    line += QStringLiteral(", %1 bytes received, %2 ms").arg(received).arg(milliseconds);
    return line;
}
