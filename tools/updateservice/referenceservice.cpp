#include "referenceservice.h"

#include "tarvelsettings.h"

#include <QFile>

#include <arpa/inet.h>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <netinet/in.h>
#include <strings.h>
#include <sys/socket.h>

namespace
{

constexpr char endpointPath[] = "/cgi-bin/orvexa/cgi";
constexpr int ioTimeoutSeconds = 60;

// DIME output hooks: each attachment's __ptr is its PackageFile; the bytes are
// read from disk block by block while the reply is sent.
void *openAttachment(struct soap *soap, void *handle, const char *, const char *, const char *)
{
    const auto *file = static_cast<const PackageFile *>(handle);
    std::FILE *stream = std::fopen(QFile::encodeName(file->absolutePath).constData(), "rb");
    if (!stream)
        soap->error = SOAP_EOF;
    return stream;
}

size_t readAttachment(struct soap *soap, void *handle, char *buffer, size_t length)
{
    if (static_cast<ReferenceService *>(soap->user)->stopRequested())
        return 0;
    return std::fread(buffer, 1, length, static_cast<std::FILE *>(handle));
}

void closeAttachment(struct soap *, void *handle)
{
    std::fclose(static_cast<std::FILE *>(handle));
}

std::array<std::uint32_t, 4> numbers(const xUpdateServiceNS2__Version *version)
{
    if (!version)
        return {0, 0, 0, 0};
    return {version->Major, version->Minor, version->Maintanence, version->Build};
}

bool sameGuid(const std::string &a, const std::string &b)
{
    return a.size() == b.size() && strcasecmp(a.c_str(), b.c_str()) == 0;
}

const char *statusName(xUpdateServiceNS2__ApplicationStatus status)
{
    switch (status) {
    case xUpdateServiceNS2__ApplicationStatus__newversion:
        return "newversion";
    case xUpdateServiceNS2__ApplicationStatus__noupdate:
        return "noupdate";
    case xUpdateServiceNS2__ApplicationStatus__unknownapplication:
        return "unknownapplication";
    }
    return "?";
}

const char *authName(xUpdateServiceNS2__AuthStatus status)
{
    switch (status) {
    case xUpdateServiceNS2__AuthStatus__successful:
        return "successful";
    case xUpdateServiceNS2__AuthStatus__invalid_USCOREmachine_USCOREid:
        return "invalid_machine_id";
    case xUpdateServiceNS2__AuthStatus__access_USCOREis_USCOREdenied:
        return "access_is_denied";
    }
    return "?";
}

bool requestForEndpoint(const struct soap *soap)
{
    const size_t length = std::strcspn(soap->path, "?");
    return length == std::strlen(endpointPath) &&
           std::strncmp(soap->path, endpointPath, length) == 0;
}

} // namespace

ReferenceService::ReferenceService(const Package &package, std::string credential)
    : package(package)
    , credential(std::move(credential))
{
    server.user = this;
    soap_set_mode(&server, SOAP_C_UTFSTRING);
    server.bind_flags = SO_REUSEADDR;
    server.accept_timeout = 1;
    server.send_timeout = ioTimeoutSeconds;
    server.recv_timeout = ioTimeoutSeconds;
#ifdef MSG_NOSIGNAL
    server.socket_flags = MSG_NOSIGNAL;
#endif
    server.fdimereadopen = openAttachment;
    server.fdimeread = readAttachment;
    server.fdimereadclose = closeAttachment;
}

bool ReferenceService::listen(const std::string &host, int port)
{
    if (!soap_valid_socket(server.bind(host.c_str(), port, 16))) {
        std::cerr << "tarvel-update-service: cannot listen on " << host << ':' << port << ": ";
        server.soap_print_fault(stderr);
        return false;
    }
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (getsockname(server.master, reinterpret_cast<sockaddr *>(&address), &length) == 0) {
        if (address.ss_family == AF_INET)
            port = ntohs(reinterpret_cast<sockaddr_in *>(&address)->sin_port);
        else if (address.ss_family == AF_INET6)
            port = ntohs(reinterpret_cast<sockaddr_in6 *>(&address)->sin6_port);
    }
    std::cerr << "tarvel-update-service: serving " << package.name() << ' '
              << package.versionText().toStdString() << " (" << package.files().size() << " files, "
              << package.totalSize() << " bytes) at http://" << host << ':' << port << endpointPath
              << std::endl;
    return true;
}

void ReferenceService::run(const volatile std::sig_atomic_t &stopFlag)
{
    stop = &stopFlag;
    while (!stopFlag) {
        if (!soap_valid_socket(server.accept())) {
            if (server.errnum == 0 || server.errnum == EINTR)
                continue; // the once-a-second wake-up, or a signal
            std::cerr << "tarvel-update-service: accept failed: ";
            server.soap_print_fault(stderr);
            continue;
        }
        logOperation = "(no operation)";
        const int result = server.serve();
        std::cerr << server.host << " POST " << server.path << ' ' << logOperation << " -> ";
        if (result == SOAP_OK)
            std::cerr << "OK";
        else
            std::cerr << "error " << result;
        std::cerr << std::endl;
        server.destroy();
        soap_clr_omode(&server, SOAP_ENC_DIME);
    }
    std::cerr << "tarvel-update-service: stopped" << std::endl;
}

enum xUpdateServiceNS2__AuthStatus
ReferenceService::authenticate(const xUpdateServiceNS2__Credential *given) const
{
    if (credential.empty())
        return xUpdateServiceNS2__AuthStatus__successful;
    if (!given || given->machineid.empty())
        return xUpdateServiceNS2__AuthStatus__invalid_USCOREmachine_USCOREid;
    if (given->machineid != credential)
        return xUpdateServiceNS2__AuthStatus__access_USCOREis_USCOREdenied;
    return xUpdateServiceNS2__AuthStatus__successful;
}

xUpdateServiceNS2__Application *ReferenceService::describePackage(bool withAttachments)
{
    struct soap *soap = &server;
    auto *application = soap_new_xUpdateServiceNS2__Application(soap);
    application->UUID = TarvelSettings::applicationGuid;
    application->ApplicationName = soap_new_xUpdateServiceNS2__ApplicationName(soap);
    application->ApplicationName->Name = package.name();

    auto *part = soap_new_xUpdateServiceNS2__ApplicationPart(soap);
    part->Version = soap_new_xUpdateServiceNS2__Version(soap);
    part->Version->Major = package.version()[0];
    part->Version->Minor = package.version()[1];
    part->Version->Maintanence = package.version()[2];
    part->Version->Build = package.version()[3];
    part->InstallerType = xUpdateServiceNS2__InstallerType__full;
    part->IsActive = soap_new_xUpdateServiceNS2__IsActive(soap);
    *part->IsActive = xUpdateServiceNS2__IsActive__yes;
    part->Size = package.totalSize();
    for (const PackageFile &file : package.files()) {
        auto *entry = soap_new_xUpdateServiceNS2__ApplicationPartFile(soap);
        entry->PublicFilePath = file.publicPath;
        entry->MD5 = file.md5;
        entry->Size = file.size;
        if (withAttachments) {
            entry->AttachmentUUID = soap_new_std__string(soap);
            *entry->AttachmentUUID = file.attachmentId;
        }
        part->ApplicationPartFile.push_back(entry);
    }
    application->ApplicationPart.push_back(part);
    return application;
}

std::string ReferenceService::versionText(const xUpdateServiceNS2__Version *version) const
{
    const auto v = numbers(version);
    return std::to_string(v[0]) + '.' + std::to_string(v[1]) + '.' + std::to_string(v[2]) + '.' +
           std::to_string(v[3]);
}

int ReferenceService::getUpdateInfo(_xUpdateServiceNS2__UpdateInfoRequest *request,
                                    _xUpdateServiceNS2__UpdateInfoResponse &response)
{
    logOperation = "GetUpdateInfo";
    if (!requestForEndpoint(&server))
        return 404;
    struct soap *soap = &server;
    const auto *in = request ? request->UpdateInfoRequestBODY : nullptr;
    auto *out = soap_new_xUpdateServiceNS2__UpdateInfoResponseBODY(soap);
    response.UpdateInfoResponseBODY = out;
    out->AuthStatus = authenticate(in ? in->Credential : nullptr);
    logOperation += std::string(" auth=") + authName(out->AuthStatus);
    if (!in || out->AuthStatus != xUpdateServiceNS2__AuthStatus__successful)
        return SOAP_OK;

    for (const auto *part : in->UpdateInfoRequestPart) {
        if (!part)
            continue;
        auto *answer = soap_new_xUpdateServiceNS2__UpdateInfoResponsePart(soap);
        answer->UUID = part->UUID;
        if (!sameGuid(part->UUID, TarvelSettings::applicationGuid))
            answer->ApplicationStatus = xUpdateServiceNS2__ApplicationStatus__unknownapplication;
        else if (numbers(part->Version) < package.version()) {
            answer->ApplicationStatus = xUpdateServiceNS2__ApplicationStatus__newversion;
            answer->Application = describePackage(false);
        } else {
            answer->ApplicationStatus = xUpdateServiceNS2__ApplicationStatus__noupdate;
        }
        out->UpdateInfoResponsePart.push_back(answer);
        logOperation +=
            ' ' + versionText(part->Version) + ' ' + statusName(answer->ApplicationStatus);
    }
    return SOAP_OK;
}

int ReferenceService::downloadUpdate(_xUpdateServiceNS2__DownloadUpdateRequest *request,
                                     __xUpdateServiceNS1__DownloadUpdateResponse &response)
{
    logOperation = "DownloadUpdate";
    if (!requestForEndpoint(&server))
        return 404;
    struct soap *soap = &server;
    const auto *in = request ? request->DownloadUpdateRequestBODY : nullptr;
    auto *description = soap_new__xUpdateServiceNS2__DownloadUpdateResponse(soap);
    auto *out = soap_new_xUpdateServiceNS2__DownloadUpdateResponseBODY(soap);
    description->DownloadUpdateResponseBODY = out;
    response.xUpdateServiceNS2__DownloadUpdateResponse = description;
    out->AuthStatus = authenticate(in ? in->Credential : nullptr);
    logOperation += std::string(" auth=") + authName(out->AuthStatus);
    if (!in || out->AuthStatus != xUpdateServiceNS2__AuthStatus__successful)
        return SOAP_OK;

    for (const auto *part : in->DownloadUpdateRequestPart) {
        if (!part)
            continue;
        auto *answer = soap_new_xUpdateServiceNS2__DownloadUpdateResponsePart(soap);
        answer->UUID = part->UUID;
        if (!sameGuid(part->UUID, TarvelSettings::applicationGuid)) {
            answer->ApplicationStatus = xUpdateServiceNS2__ApplicationStatus__unknownapplication;
        } else if (part->Version && numbers(part->Version) != package.version()) {
            // Only the packaged version can be downloaded.
            answer->ApplicationStatus = xUpdateServiceNS2__ApplicationStatus__noupdate;
        } else {
            answer->ApplicationStatus = xUpdateServiceNS2__ApplicationStatus__newversion;
            answer->Application = describePackage(true);
            if (!response.xUpdateServiceNS2__DownloadUpdateResponseFile) {
                auto *files = soap_new__xUpdateServiceNS2__DownloadUpdateResponseFile(soap);
                for (const PackageFile &file : package.files()) {
                    xsd__base64Binary reference;
                    reference.soap_default(soap);
                    // The DIME output hooks receive __ptr as their handle.
                    reference.__ptr =
                        reinterpret_cast<unsigned char *>(const_cast<PackageFile *>(&file));
                    reference.__size = static_cast<int>(file.size);
                    reference.id = soap_strdup(soap, file.attachmentId.c_str());
                    reference.type = soap_strdup(soap, "application/octet-stream");
                    files->file.push_back(reference);
                }
                response.xUpdateServiceNS2__DownloadUpdateResponseFile = files;
                // Send the references as DIME attachments, not as inline base64.
                soap_set_omode(soap, SOAP_ENC_DIME);
            }
        }
        out->DownloadUpdateResponsePart.push_back(answer);
        logOperation +=
            ' ' + versionText(part->Version) + ' ' + statusName(answer->ApplicationStatus);
    }
    return SOAP_OK;
}
