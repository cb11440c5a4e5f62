// Canned update-service replies for ScriptedHttpServer: whole HTTP replies
// (status line to last byte) built from small XML fragments, in the
// namespaces of the build's settings. Fragments are spliced in as they are, so
// a test can put anything (nil entries, hostile names) into a reply.
#pragma once

#include <QByteArray>
#include <QList>

namespace ServiceReplies
{

// <ApplicationPart Size=...> with a Version (empty version: no Version element)
// and the given ApplicationPartFile elements.
QByteArray part(const QByteArray &version, quint32 size, const QByteArray &files = {});
// <Application> with an ApplicationName Name=... and the given parts.
QByteArray application(const QByteArray &name, const QByteArray &parts);
// An UpdateInfoResponsePart with the status and (optional) application.
QByteArray entry(const QByteArray &status, const QByteArray &application = {});
// A GetUpdateInfo reply holding the given entries.
QByteArray updateInfo(const QByteArray &entries, const QByteArray &authStatus = "successful");
// A GetUpdateInfo reply offering one application part of the given version and size.
QByteArray offer(const QByteArray &version = "3.1.0.7", quint32 size = 1000);

// One file of a package: its description and, unless attach is false, a DIME
// attachment with its bytes. An empty md5 means the content's real digest; a
// negative size the content's real size.
struct File {
    QByteArray publicPath;
    QByteArray content;
    QByteArray id = {};
    QByteArray md5 = {};
    // The AttachmentUUID written, when it is not to be the attachment's id.
    QByteArray attachmentUuid = {};
    qint64 size = -1;
    bool attach = true;
};

// An ApplicationPartFile element for the file.
QByteArray fileElement(const File &file);
// A DownloadUpdate reply (DIME) with the package's files, or, when filesXml is
// given, with that ApplicationPart content in place of the files' elements.
QByteArray download(const QList<File> &files, const QByteArray &version = "3.1.0.7");
QByteArray downloadWithBody(const QByteArray &responseBody, const QList<File> &attachments = {});
// The start of a DownloadUpdate reply whose one attachment is announced with
// 2 GiB but not sent: the server is to send filler after it (an endless reply).
QByteArray endlessDownload(const QByteArray &publicPath);
// The start of a DownloadUpdate reply whose one attachment `id` is announced
// with `length` bytes and declared in its file entry with `size` (MD5 of
// zeros): the server is to send the bytes as filler.
QByteArray streamedDownload(const QByteArray &publicPath, const QByteArray &id, quint32 size,
                            quint32 length);

// The same reply as a MIME multipart/related message: the envelope as the
// root part, then the header of a part `id` whose bytes the server is to send
// as filler.
QByteArray multipartDownload(const QByteArray &publicPath, const QByteArray &id, quint32 size);
// The same reply whose attachment `id` starts with an empty chunk (no
// message end): the server is to send further chunk records as filler.
QByteArray chunkedDownload(const QByteArray &publicPath, const QByteArray &id, quint32 size);
// `count` DIME chunk records without data, each with options and type fields
// of the given lengths (up to 65535 bytes).
QByteArray emptyChunkRecords(int optionsLength, int typeLength, int count);

// A plain SOAP reply with the given Body content and HTTP status.
QByteArray soapReply(const QByteArray &bodyContent, int status = 200);
// An HTTP reply without body.
QByteArray statusOnly(int status);

} // namespace ServiceReplies
