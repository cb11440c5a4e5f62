/*
 * Builds canned update-service replies as raw bytes. Small builders nest XML fragments: a part
 * inside an application, inside an entry, inside updateInfo. download and downloadWithBody wrap a
 * DownloadUpdate body and its files into a DIME message. The streamed, multipart and chunked
 * variants declare a file but include none of its bytes, leaving them to whatever the server sends
 * afterwards. emptyChunkRecords writes DIME chunk records byte by byte.
 */
#include "servicereplies.h"

#include "soapreplies.h"
#include "tarvelsettings.h"

#include <QCryptographicHash>

namespace ServiceReplies
{
namespace
{
QByteArray versionElement(const QByteArray &version)
{
    const QList<QByteArray> n = version.split('.');
    if (n.size() != 4)
        return {};
    return "<t:Version><t:Major>" + n[0] + "</t:Major><t:Minor>" + n[1] +
           "</t:Minor><t:Maintanence>" + n[2] + "</t:Maintanence><t:Build>" + n[3] +
           "</t:Build></t:Version>";
}

QByteArray idOf(const File &file, int index)
{
    // A file without an id is named by its position; e.g. index 0 gives attachment-0.
    return file.id.isEmpty() ? "attachment-" + QByteArray::number(index) : file.id;
}
} // namespace

QByteArray part(const QByteArray &version, quint32 size, const QByteArray &files)
{
    return "<t:ApplicationPart Size=\"" + QByteArray::number(size) + "\">" +
           versionElement(version) + "<t:InstallerType>full</t:InstallerType>" + files +
           "</t:ApplicationPart>";
}

QByteArray application(const QByteArray &name, const QByteArray &parts)
{
    return "<t:Application UUID=\"" + QByteArray(TarvelSettings::applicationGuid) +
           "\"><t:ApplicationName Name=\"" + name + "\"/>" + parts + "</t:Application>";
}

QByteArray entry(const QByteArray &status, const QByteArray &application)
{
    return "<t:UpdateInfoResponsePart UUID=\"" + QByteArray(TarvelSettings::applicationGuid) +
           "\">" + application + "<t:ApplicationStatus>" + status +
           "</t:ApplicationStatus></t:UpdateInfoResponsePart>";
}

QByteArray updateInfo(const QByteArray &entries, const QByteArray &authStatus)
{
    return soapReply("<t:UpdateInfoResponse><t:UpdateInfoResponseBODY><t:AuthStatus>" + authStatus +
                     "</t:AuthStatus>" + entries +
                     "</t:UpdateInfoResponseBODY></t:UpdateInfoResponse>");
}

QByteArray offer(const QByteArray &version, quint32 size)
{
    // One newversion entry with a single part that lists no files.
    return updateInfo(entry("newversion", application("Tarvel", part(version, size))));
}

QByteArray fileElement(const File &file)
{
    // An empty md5 is computed from content, and a negative size is taken from the content's
    // length. A test therefore sets them only to declare values that differ from the content.
    const QByteArray md5 =
        file.md5.isEmpty() ? QCryptographicHash::hash(file.content, QCryptographicHash::Md5).toHex()
                           : file.md5;
    const qint64 size = file.size < 0 ? file.content.size() : file.size;
    return "<t:ApplicationPartFile PublicFilePath=\"" + file.publicPath + "\" MD5=\"" + md5 +
           "\" Size=\"" + QByteArray::number(size) + "\" AttachmentUUID=\"" +
           (file.attachmentUuid.isEmpty() ? file.id : file.attachmentUuid) + "\"/>";
}

QByteArray download(const QList<File> &files, const QByteArray &version)
{
    // The copy fills in every id first. fileElement and downloadWithBody, which calls idOf again
    // and gets back the stored id, then name each file the same way.
    QList<File> named = files;
    QByteArray elements;
    qint64 total = 0;
    for (int i = 0; i < named.size(); ++i) {
        named[i].id = idOf(named[i], i);
        elements += fileElement(named[i]);
        // The part's Size is the sum of the actual content lengths, not of any declared size.
        total += named[i].content.size();
    }
    const QByteArray body = "<t:DownloadUpdateResponseBODY><t:AuthStatus>successful</t:AuthStatus>"
                            "<t:DownloadUpdateResponsePart UUID=\"" +
                            QByteArray(TarvelSettings::applicationGuid) + "\">" +
                            application("Tarvel", part(version, quint32(total), elements)) +
                            "<t:ApplicationStatus>newversion</t:ApplicationStatus>"
                            "</t:DownloadUpdateResponsePart></t:DownloadUpdateResponseBODY>";
    return downloadWithBody(body, named);
}

QByteArray downloadWithBody(const QByteArray &responseBody, const QList<File> &attachments)
{
    QByteArray references;
    QList<SoapReplies::DimeRecord> records;
    for (int i = 0; i < attachments.size(); ++i) {
        // A file with attach false is still described in the body but gets neither a reference nor
        // a DIME record.
        if (!attachments[i].attach)
            continue;
        references += "<t:file href=\"" + idOf(attachments[i], i) + "\"/>";
        records.append(
            {idOf(attachments[i], i), "application/octet-stream", attachments[i].content});
    }
    QByteArray body = "<t:DownloadUpdateResponse>" + responseBody + "</t:DownloadUpdateResponse>";
    if (!references.isEmpty())
        body += "<t:DownloadUpdateResponseFile>" + references + "</t:DownloadUpdateResponseFile>";
    return SoapReplies::dimeOk(SoapReplies::dime(SoapReplies::envelope(body), records));
}

QByteArray endlessDownload(const QByteArray &publicPath)
{
    return streamedDownload(publicPath, "endless", 0x7fffffff, 0x7fffffff);
}

namespace
{
// A DownloadUpdate envelope whose one file `id` is declared with `size`
// (MD5 of zeros) and referenced as an attachment.
QByteArray streamedEnvelope(const QByteArray &publicPath, const QByteArray &id, quint32 size)
{
    return SoapReplies::envelope(
        "<t:DownloadUpdateResponse><t:DownloadUpdateResponseBODY><t:DownloadUpdateResponsePart>" +
        application("Tarvel",
                    part("3.1.0.7", size,
                         fileElement({publicPath, {}, id, QByteArray(32, '0'), {}, size}))) +
        "</t:DownloadUpdateResponsePart></t:DownloadUpdateResponseBODY></t:DownloadUpdateResponse>"
        "<t:DownloadUpdateResponseFile><t:file href=\"" +
        id + "\"/></t:DownloadUpdateResponseFile>");
}

const QByteArray dimeHead =
    "HTTP/1.1 200 OK\r\nContent-Type: application/dime\r\nConnection: close\r\n\r\n";
} // namespace

QByteArray streamedDownload(const QByteArray &publicPath, const QByteArray &id, quint32 size,
                            quint32 length)
{
    // The attachment record carries no data but declares length, so its header promises bytes that
    // the returned reply does not contain.
    SoapReplies::DimeRecord announced{id, "application/octet-stream", {}};
    announced.declaredLength = length;
    // No Content-Length: the reply lasts as long as the server sends.
    return dimeHead + SoapReplies::dime(streamedEnvelope(publicPath, id, size), {announced});
}

QByteArray multipartDownload(const QByteArray &publicPath, const QByteArray &id, quint32 size)
{
    // The reply ends right after the binary part's header, so every byte the server sends
    // afterwards is read as that part's content.
    return "HTTP/1.1 200 OK\r\nContent-Type: multipart/related; boundary=\"part\"; "
           "type=\"application/soap+xml\"\r\nConnection: close\r\n\r\n"
           "--part\r\nContent-Type: application/soap+xml; charset=utf-8\r\n\r\n" +
           streamedEnvelope(publicPath, id, size) +
           "\r\n--part\r\nContent-Type: application/octet-stream\r\nContent-ID: <" + id +
           ">\r\n\r\n";
}

QByteArray chunkedDownload(const QByteArray &publicPath, const QByteArray &id, quint32 size)
{
    const QByteArray envelope = streamedEnvelope(publicPath, id, size);
    QByteArray message = SoapReplies::dime(
        envelope, {SoapReplies::DimeRecord{id, "application/octet-stream", {}, true}});
    // More chunks follow: the first one is not the message's end.
    const int first = SoapReplies::dime(envelope, {}).size();
    // The envelope alone encodes to the same length as the envelope record of the full message, so
    // first is the offset of the attachment record's first header byte.
    message[first] = char(message.at(first) & ~2);
    return dimeHead + message;
}

QByteArray emptyChunkRecords(int optionsLength, int typeLength, int count)
{
    QByteArray record;
    record += char((1 << 3) | 1); // version 1, chunk follows
    record += char(0);            // type format: unchanged
    // Lengths take two bytes, high byte first; e.g. optionsLength 300 gives 0x01 then 0x2C.
    record += char(optionsLength >> 8);
    record += char(optionsLength & 0xff);
    record += QByteArray(2, '\0'); // no id
    record += char(typeLength >> 8);
    record += char(typeLength & 0xff);
    record += QByteArray(4, '\0'); // no data
    // Options and type are padded to a multiple of four bytes; e.g. optionsLength 5 gives 8 bytes
    // of 'o'.
    record += QByteArray((optionsLength + 3) / 4 * 4, 'o');
    record += QByteArray((typeLength + 3) / 4 * 4, 't');
    // All records are identical; count 3 gives three copies back to back.
    return record.repeated(count);
}

QByteArray soapReply(const QByteArray &bodyContent, int status)
{
    // Any status other than 200 gets the reason phrase Error; e.g. 500 gives "HTTP/1.1 500 Error".
    return SoapReplies::http(
        "HTTP/1.1 " + QByteArray::number(status) + (status == 200 ? " OK" : " Error"),
        "application/soap+xml; charset=utf-8", SoapReplies::envelope(bodyContent));
}

QByteArray statusOnly(int status)
{
    // Always uses the reason Error, even for 200, and passes an empty content type and an empty
    // body.
    return SoapReplies::http("HTTP/1.1 " + QByteArray::number(status) + " Error", {}, {});
}

} // namespace ServiceReplies
