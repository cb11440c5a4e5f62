// DimeMessage: builds the bytes of a DIME message (a SOAP envelope followed by
// attachments) as an update service would send it, so that tests can script
// exact replies, including chunked records and odd ids.
#pragma once

#include <QByteArray>
#include <QList>

class DimeMessage
{
public:
    // The first record: the SOAP envelope.
    explicit DimeMessage(const QByteArray &envelope);

    // An attachment with the given DIME id; with chunkSize > 0 its data is
    // split into chunked records of that size.
    DimeMessage &attach(const QByteArray &id, const QByteArray &data, int chunkSize = 0);

    // A last attachment whose header announces declaredLength bytes but
    // whose data is left to whoever sends the message (for endless replies).
    DimeMessage &announce(const QByteArray &id, quint32 declaredLength);

    QByteArray bytes() const;

    // A complete HTTP 200 reply carrying this message.
    QByteArray httpReply() const;

private:
    struct Record {
        QByteArray id;
        QByteArray type;
        int typeFormat; // 1: media type, 2: absolute URI
        QByteArray data;
        bool chunked;
        bool continuation;
        qint64 declaredLength = -1; // -1: the data's own length
    };
    QList<Record> records;
};
