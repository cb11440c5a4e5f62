#include "servicereplies.h"

#include "dimemessage.h"
#include "tarvelsettings.h"

#include <QCryptographicHash>

namespace ServiceReplies
{
namespace
{
QByteArray envelope(const QByteArray &bodyContent)
{
    return QByteArray(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://www.w3.org/2003/05/soap-envelope\" "
               "xmlns:u=\"") +
           TarvelSettings::schemaNamespaceUri + "\"><SOAP-ENV:Body>" + bodyContent +
           "</SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

QByteArray versionElement(const QByteArray &version)
{
    const QList<QByteArray> n = version.split('.');
    if (n.size() != 4)
        return {};
    return "<u:Version><u:Major>" + n[0] + "</u:Major><u:Minor>" + n[1] +
           "</u:Minor><u:Maintanence>" + n[2] + "</u:Maintanence><u:Build>" + n[3] +
           "</u:Build></u:Version>";
}

QByteArray idOf(const File &file, int index)
{
    return file.id.isEmpty() ? "attachment-" + QByteArray::number(index) : file.id;
}
} // namespace

QByteArray part(const QByteArray &version, quint32 size, const QByteArray &files)
{
    return "<u:ApplicationPart Size=\"" + QByteArray::number(size) + "\">" +
           versionElement(version) + "<u:InstallerType>full</u:InstallerType>" + files +
           "</u:ApplicationPart>";
}

QByteArray application(const QByteArray &name, const QByteArray &parts)
{
    return "<u:Application UUID=\"" + QByteArray(TarvelSettings::applicationGuid) +
           "\"><u:ApplicationName Name=\"" + name + "\"/>" + parts + "</u:Application>";
}

QByteArray entry(const QByteArray &status, const QByteArray &application)
{
    return "<u:UpdateInfoResponsePart UUID=\"" + QByteArray(TarvelSettings::applicationGuid) +
           "\">" + application + "<u:ApplicationStatus>" + status +
           "</u:ApplicationStatus></u:UpdateInfoResponsePart>";
}

QByteArray updateInfo(const QByteArray &entries, const QByteArray &authStatus)
{
    return soapReply("<u:UpdateInfoResponse><u:UpdateInfoResponseBODY><u:AuthStatus>" + authStatus +
                     "</u:AuthStatus>" + entries +
                     "</u:UpdateInfoResponseBODY></u:UpdateInfoResponse>");
}

QByteArray offer(const QByteArray &version, quint32 size)
{
    return updateInfo(entry("newversion", application("Tarvel", part(version, size))));
}

QByteArray fileElement(const File &file)
{
    const QByteArray md5 =
        file.md5.isEmpty() ? QCryptographicHash::hash(file.content, QCryptographicHash::Md5).toHex()
                           : file.md5;
    const qint64 size = file.size < 0 ? file.content.size() : file.size;
    return "<u:ApplicationPartFile PublicFilePath=\"" + file.publicPath + "\" MD5=\"" + md5 +
           "\" Size=\"" + QByteArray::number(size) + "\" AttachmentUUID=\"" +
           (file.attachmentUuid.isEmpty() ? file.id : file.attachmentUuid) + "\"/>";
}

QByteArray download(const QList<File> &files, const QByteArray &version)
{
    QList<File> named = files;
    QByteArray elements;
    qint64 total = 0;
    for (int i = 0; i < named.size(); ++i) {
        named[i].id = idOf(named[i], i);
        elements += fileElement(named[i]);
        total += named[i].content.size();
    }
    const QByteArray body = "<u:DownloadUpdateResponseBODY><u:AuthStatus>successful</u:AuthStatus>"
                            "<u:DownloadUpdateResponsePart UUID=\"" +
                            QByteArray(TarvelSettings::applicationGuid) + "\">" +
                            application("Tarvel", part(version, quint32(total), elements)) +
                            "<u:ApplicationStatus>newversion</u:ApplicationStatus>"
                            "</u:DownloadUpdateResponsePart></u:DownloadUpdateResponseBODY>";
    return downloadWithBody(body, named);
}

QByteArray downloadWithBody(const QByteArray &responseBody, const QList<File> &attachments)
{
    QByteArray references;
    for (int i = 0; i < attachments.size(); ++i) {
        if (attachments[i].attach)
            references += "<u:file href=\"" + idOf(attachments[i], i) + "\"/>";
    }
    QByteArray body = "<u:DownloadUpdateResponse>" + responseBody + "</u:DownloadUpdateResponse>";
    if (!references.isEmpty())
        body += "<u:DownloadUpdateResponseFile>" + references + "</u:DownloadUpdateResponseFile>";
    DimeMessage message(envelope(body));
    for (int i = 0; i < attachments.size(); ++i) {
        if (attachments[i].attach)
            message.attach(idOf(attachments[i], i), attachments[i].content);
    }
    return message.httpReply();
}

QByteArray endlessDownload(const QByteArray &publicPath)
{
    const QByteArray body =
        "<u:DownloadUpdateResponse><u:DownloadUpdateResponseBODY><u:DownloadUpdateResponsePart>" +
        application(
            "Tarvel",
            part("3.1.0.7", 0x7fffffffu,
                 fileElement({publicPath, {}, "endless", QByteArray(32, '0'), {}, 0x7fffffff}))) +
        "</u:DownloadUpdateResponsePart></u:DownloadUpdateResponseBODY></u:DownloadUpdateResponse>"
        "<u:DownloadUpdateResponseFile><u:file href=\"endless\"/></u:DownloadUpdateResponseFile>";
    DimeMessage message(envelope(body));
    message.announce("endless", 0x7fffffffu);
    // No Content-Length: the reply lasts as long as the server sends.
    return "HTTP/1.1 200 OK\r\nContent-Type: application/dime\r\nConnection: close\r\n\r\n" +
           message.bytes();
}

QByteArray soapReply(const QByteArray &bodyContent, int status)
{
    const QByteArray xml = envelope(bodyContent);
    return "HTTP/1.1 " + QByteArray::number(status) + (status == 200 ? " OK" : " Error") +
           "\r\nContent-Type: application/soap+xml; charset=utf-8\r\nContent-Length: " +
           QByteArray::number(xml.size()) + "\r\nConnection: close\r\n\r\n" + xml;
}

QByteArray statusOnly(int status)
{
    return "HTTP/1.1 " + QByteArray::number(status) +
           " Error\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
}

} // namespace ServiceReplies
