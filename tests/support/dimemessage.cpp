/*
 * Serializes a list of DIME records into wire bytes. The constructor, attach and announce only
 * append Record entries, and bytes() walks them in order: it sets message-begin on the first
 * record and message-end on the last, then writes a fixed 12-byte header followed by the padded
 * id, type and data. httpReply wraps that output in a 200 response whose Content-Length is the
 * exact body size.
 */
#include "dimemessage.h"

namespace
{
void appendPadded(QByteArray &out, const QByteArray &field)
{
    out += field;
    // Pads the field to a multiple of four bytes: a 5-byte field gets (4 - 1) % 4 = 3 zero bytes,
    // and an 8-byte field gets (4 - 0) % 4 = 0.
    out += QByteArray((4 - field.size() % 4) % 4, '\0');
}

void appendBigEndian(QByteArray &out, quint32 value, int bytes)
{
    // Writes the most significant byte first, so the value 0x0102 with bytes 2 becomes 0x01 then
    // 0x02.
    for (int i = bytes - 1; i >= 0; --i)
        out += char((value >> (8 * i)) & 0xff);
}
} // namespace

DimeMessage::DimeMessage(const QByteArray &envelope)
{
    records.append({QByteArray(), "application/soap+xml", 1, envelope, false, false});
}

DimeMessage &DimeMessage::attach(const QByteArray &id, const QByteArray &data, int chunkSize)
{
    const QByteArray type = "application/octet-stream";
    // A chunkSize of zero or less, or data no longer than one chunk, gives a single unchunked
    // record.
    if (chunkSize <= 0 || data.size() <= chunkSize) {
        records.append({id, type, 1, data, false, false});
        return *this;
    }
    // For example, 10 bytes with chunkSize 4 give records of 4, 4 and 2 bytes; the first two have
    // chunked set, and the later ones carry type format 0.
    for (int offset = 0; offset < data.size(); offset += chunkSize) {
        const bool first = offset == 0;
        const bool last = offset + chunkSize >= data.size();
        // Only the first chunk carries id and type; the others say "unchanged".
        records.append({first ? id : QByteArray(), first ? type : QByteArray(), first ? 1 : 0,
                        data.mid(offset, chunkSize), !last, !first});
    }
    return *this;
}

DimeMessage &DimeMessage::announce(const QByteArray &id, quint32 declaredLength)
{
    // Because declaredLength is set, bytes() writes that length in the header but emits no data,
    // so the record ends after its padded type.
    records.append(
        {id, "application/octet-stream", 1, QByteArray(), false, false, qint64(declaredLength)});
    return *this;
}

QByteArray DimeMessage::bytes() const
{
    QByteArray out;
    for (int i = 0; i < records.size(); ++i) {
        const Record &r = records.at(i);
        quint8 flags = 1 << 3; // version 1
        if (i == 0)
            flags |= 0x04; // message begin
        if (i == records.size() - 1)
            flags |= 0x02; // message end
        if (r.chunked)
            flags |= 0x01;
        out += char(flags);
        // The type format goes into the high four bits of the second header byte.
        out += char(r.typeFormat << 4);
        appendBigEndian(out, 0, 2); // options length
        appendBigEndian(out, quint32(r.id.size()), 2);
        appendBigEndian(out, quint32(r.type.size()), 2);
        // The length written is the unpadded one; padding appears only in the payload itself.
        appendBigEndian(out, quint32(r.declaredLength < 0 ? r.data.size() : r.declaredLength), 4);
        appendPadded(out, r.id);
        appendPadded(out, r.type);
        if (r.declaredLength < 0)
            appendPadded(out, r.data);
    }
    return out;
}

QByteArray DimeMessage::httpReply() const
{
    const QByteArray body = bytes();
    return "HTTP/1.1 200 OK\r\nContent-Type: application/dime\r\nContent-Length: " +
           QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}
