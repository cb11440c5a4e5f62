/*
 * Assembles service replies byte by byte. envelope() wraps a body in a SOAP 1.2 envelope with the
 * prefixes env and t. http() puts an HTTP/1.1 status line, headers and a Content-Length around any
 * body. dime() packs an envelope and further records into a DIME message, which the two anonymous
 * helpers encode record by record. soapOk and dimeOk join the two layers for the 200 case.
 */
#include "soapreplies.h"

#include "tarvelsettings.h"

namespace SoapReplies
{

QByteArray envelopeUri()
{
    return QByteArrayLiteral("http://www.w3.org/2003/05/soap-envelope");
}

QByteArray schemaUri()
{
    return QByteArray(TarvelSettings::schemaNamespaceUri);
}

QByteArray envelope(const QByteArray &body, const QByteArray &header)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<env:Envelope xmlns:env=\"" +
                     envelopeUri() + "\" xmlns:t=\"" + schemaUri() + "\">";
    // A null header leaves the Header element out entirely. An empty but non-null one, such as
    // QByteArray(""), still writes an empty Header element.
    if (!header.isNull())
        xml += "<env:Header>" + header + "</env:Header>";
    return xml + "<env:Body>" + body + "</env:Body></env:Envelope>";
}

QByteArray http(const QByteArray &statusLine, const QByteArray &contentType, const QByteArray &body,
                const QByteArray &extraHeaders)
{
    QByteArray reply = statusLine + "\r\n";
    // An empty content type writes no Content-Type line. extraHeaders are spliced in unchanged
    // before Content-Length, so each must end with its own CRLF.
    if (!contentType.isEmpty())
        reply += "Content-Type: " + contentType + "\r\n";
    return reply + extraHeaders + "Content-Length: " + QByteArray::number(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

QByteArray soapOk(const QByteArray &envelopeBytes)
{
    return http("HTTP/1.1 200 OK", "application/soap+xml; charset=utf-8", envelopeBytes);
}

QByteArray fault(const QByteArray &code)
{
    return envelope("<env:Fault><env:Code><env:Value>env:" + code +
                    "</env:Value></env:Code><env:Reason><env:Text xml:lang=\"en\">no"
                    "</env:Text></env:Reason></env:Fault>");
}

QByteArray minimalInfoResponse()
{
    return envelope("<t:UpdateInfoResponse><t:UpdateInfoResponseBODY><t:AuthStatus>successful"
                    "</t:AuthStatus></t:UpdateInfoResponseBODY></t:UpdateInfoResponse>");
}

namespace
{

void appendPadded(QByteArray &out, const QByteArray &field)
{
    out += field;
    // Pads the field to the next multiple of four with zero bytes. A 5-byte id gets 3 zeros; a
    // 4-byte or empty field gets none.
    out += QByteArray((4 - field.size() % 4) % 4, '\0');
}

void appendRecord(QByteArray &out, bool begin, bool end, const DimeRecord &r)
{
    const auto put16 = [&out](int v) {
        out += char((v >> 8) & 0xff);
        out += char(v & 0xff);
    };
    // First header byte: version 1 in the top five bits, then the MB (4), ME (2) and CF (1) flags.
    out += char((1 << 3) | (begin ? 4 : 0) | (end ? 2 : 0) | (r.chunked ? 1 : 0));
    // TYPE_T goes into the high nibble of the second byte. The low nibble stays zero.
    out += char(r.typeFormat << 4);
    put16(0); // options
    put16(r.id.size());
    put16(r.type.size());
    // With declaredLength set, the header announces that length and no data follows, so the server
    // must send the bytes itself. For example, 1048576 is written as 00 10 00 00.
    const quint32 n = quint32(r.declaredLength < 0 ? r.data.size() : r.declaredLength);
    out += char(n >> 24);
    out += char((n >> 16) & 0xff);
    out += char((n >> 8) & 0xff);
    out += char(n & 0xff);
    appendPadded(out, r.id);
    appendPadded(out, r.type);
    if (r.declaredLength < 0)
        appendPadded(out, r.data);
}

} // namespace

QByteArray dime(const QByteArray &envelopeBytes, const QList<DimeRecord> &records)
{
    QByteArray out;
    // The envelope record comes first and carries MB. It also carries ME only when no records
    // follow; otherwise ME goes on the last given record.
    appendRecord(out, true, records.isEmpty(),
                 DimeRecord{"cid:soap", envelopeUri(), envelopeBytes, false, 2});
    for (int i = 0; i < records.size(); ++i)
        appendRecord(out, false, i == records.size() - 1, records[i]);
    return out;
}

QByteArray dimeOk(const QByteArray &dimeBytes)
{
    return http("HTTP/1.1 200 OK", "application/dime", dimeBytes);
}

} // namespace SoapReplies
