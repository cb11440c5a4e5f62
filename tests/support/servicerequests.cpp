/*
 * Builds the exact bytes of an HTTP POST carrying a DownloadUpdate SOAP request. The request is
 * wrapped in the shared SOAP envelope, and the action is named twice: once as a Content-Type
 * parameter and once in the SOAPAction header.
 */
#include "servicerequests.h"

#include "soapreplies.h"
#include "tarvelsettings.h"

namespace ServiceRequests
{

QByteArray downloadUpdate(const QByteArray &host)
{
    // The request part names the application only by the build's GUID and sends a fixed machine
    // id. It has no version element.
    const QByteArray body =
        SoapReplies::envelope("<t:DownloadUpdateRequest><t:DownloadUpdateRequestBODY>"
                              "<t:Credential><t:machineid>TEST</t:machineid></t:Credential>"
                              "<t:DownloadUpdateRequestPart UUID=\"" +
                              QByteArray(TarvelSettings::applicationGuid) +
                              "\"/></t:DownloadUpdateRequestBODY></t:DownloadUpdateRequest>");
    const QByteArray action = TarvelSettings::downloadUpdateAction;
    // Content-Length counts the envelope's bytes rather than characters, because body is a
    // QByteArray.
    return "POST /cgi-bin/orvexa/cgi HTTP/1.1\r\nHost: " + host +
           "\r\nContent-Type: application/soap+xml; charset=utf-8; action=\"" + action +
           "\"\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\nConnection: close\r\nSOAPAction: \"" + action + "\"\r\n\r\n" + body;
}

} // namespace ServiceRequests
