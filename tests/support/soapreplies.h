// Canned replies of an update service, byte for byte: SOAP envelopes, HTTP
// replies around them and DIME messages, for the client tests.
#pragma once

#include <QByteArray>
#include <QList>

namespace SoapReplies
{

// The SOAP 1.2 envelope URI and the service's schema namespace.
QByteArray envelopeUri();
QByteArray schemaUri();

// An envelope with prefix "env" for SOAP and "t" for the schema; header is the
// Header's content (none when null), body the Body's content.
QByteArray envelope(const QByteArray &body, const QByteArray &header = QByteArray());
// An HTTP/1.1 reply with a Content-Length.
QByteArray http(const QByteArray &statusLine, const QByteArray &contentType, const QByteArray &body,
                const QByteArray &extraHeaders = QByteArray());
QByteArray soapOk(const QByteArray &envelopeBytes);
QByteArray fault(const QByteArray &code);
// The smallest valid GetUpdateInfo answer.
QByteArray minimalInfoResponse();

struct DimeRecord {
    QByteArray id;
    QByteArray type;
    QByteArray data;
    bool chunked = false; // CF flag: data continues in the next record
    int typeFormat = 1;   // 1: media type, 2: absolute URI, 0: unchanged (chunk)
    // When not negative: the length announced in the header, with the data
    // left out (a last record whose bytes the server streams itself).
    qint64 declaredLength = -1;
};
// A DIME message: the SOAP envelope as first record, then the records given.
QByteArray dime(const QByteArray &envelopeBytes, const QList<DimeRecord> &records);
QByteArray dimeOk(const QByteArray &dimeBytes);

} // namespace SoapReplies
