/*
 * Builds the SOAP replies to GetUpdateInfo and DownloadUpdate from a Package handed in by the
 * caller, and keeps the mutex-guarded package pointer that current and publish exchange. Each
 * answer checks the request path first, then the credential, then whether the package files are
 * still the ones loaded. Only then does it walk the request parts, matching each by the
 * application GUID and comparing versions. Everything built is allocated in the soap context with
 * soap_new and soap_strdup. A DownloadUpdate reply adds one attachment list that points at
 * PackageFile objects, which must outlive the send.
 */
#include "packageanswers.h"

#include "tarvelsettings.h"
#include "version.h"

#include <cstring>
#include <strings.h>

namespace
{

constexpr char endpointPath[] = "/cgi-bin/orvexa/cgi";

std::array<std::uint32_t, 4> numbers(const xUpdateServiceNS2__Version *version)
{
    if (!version)
        return {0, 0, 0, 0};
    return {version->Major, version->Minor, version->Maintanence, version->Build};
}

std::string versionText(const xUpdateServiceNS2__Version *version)
{
    const auto v = numbers(version);
    return ::versionText(v[0], v[1], v[2], v[3]).toStdString();
}

bool sameGuid(const std::string &a, const std::string &b)
{
    // The match ignores case, so upper- and lower-case spellings of one GUID agree; strings of
    // different length are refused before strcasecmp runs.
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
    // Reached only for values outside the listed enumerators.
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

// The client learns only that the package is being changed; the log names
// the file.
int packageChanged(struct soap *soap, const Package &package, std::string &log,
                   std::string &failure)
{
    // On success failure is left empty; otherwise it holds the file's name and what changed, for
    // the log only.
    failure = package.changes();
    if (failure.empty())
        return SOAP_OK;
    log += " (package changed)";
    // soap_receiver_fault returns SOAP_FAULT, which both callers hand back unchanged.
    return soap_receiver_fault(
        soap, "The package is being changed on the service; try again later.", nullptr);
}

bool requestForEndpoint(const struct soap *soap)
{
    // Anything from "?" on is ignored: "/cgi-bin/orvexa/cgi?wsdl" matches, while
    // "/cgi-bin/orvexa/cgi/x" has a different length and does not.
    const size_t length = std::strcspn(soap->path, "?");
    return length == std::strlen(endpointPath) &&
           std::strncmp(soap->path, endpointPath, length) == 0;
}

} // namespace

PackageAnswers::PackageAnswers(std::shared_ptr<const Package> package, std::string credential)
    : published(std::move(package))
    , credential(std::move(credential))
{
}

std::shared_ptr<const Package> PackageAnswers::current() const
{
    // Copying the shared_ptr under the lock gives the caller its own reference, so a publish that
    // follows cannot free the package it is answering from.
    const std::lock_guard<std::mutex> guard(lock);
    return published;
}

void PackageAnswers::publish(std::shared_ptr<const Package> package)
{
    const std::lock_guard<std::mutex> guard(lock);
    // The previous package is destroyed here only if no connection still holds a reference to it.
    published = std::move(package);
}

enum xUpdateServiceNS2__AuthStatus
PackageAnswers::authenticate(const xUpdateServiceNS2__Credential *given) const
{
    // With no credential configured, every request is accepted, even one that carries no
    // credential at all.
    if (credential.empty())
        return xUpdateServiceNS2__AuthStatus__successful;
    // A missing or empty machineid reports invalid_machine_id instead of access_is_denied.
    if (!given || given->machineid.empty())
        return xUpdateServiceNS2__AuthStatus__invalid_USCOREmachine_USCOREid;
    if (given->machineid != credential)
        return xUpdateServiceNS2__AuthStatus__access_USCOREis_USCOREdenied;
    return xUpdateServiceNS2__AuthStatus__successful;
}

namespace
{

xUpdateServiceNS2__Application *describePackage(struct soap *soap, const Package &served,
                                                bool withAttachments)
{
    auto *application = soap_new_xUpdateServiceNS2__Application(soap);
    // The reply names the setup's own GUID, not whatever spelling the request used.
    application->UUID = TarvelSettings::applicationGuid;
    application->ApplicationName = soap_new_xUpdateServiceNS2__ApplicationName(soap);
    application->ApplicationName->Name = served.name();

    auto *part = soap_new_xUpdateServiceNS2__ApplicationPart(soap);
    part->Version = soap_new_xUpdateServiceNS2__Version(soap);
    part->Version->Major = served.version()[0];
    part->Version->Minor = served.version()[1];
    part->Version->Maintanence = served.version()[2];
    part->Version->Build = served.version()[3];
    part->InstallerType = xUpdateServiceNS2__InstallerType__full;
    part->IsActive = soap_new_xUpdateServiceNS2__IsActive(soap);
    *part->IsActive = xUpdateServiceNS2__IsActive__yes;
    // The part's size is the sum of the file sizes, which Package::addFile keeps within 32 bits.
    part->Size = served.totalSize();
    for (const PackageFile &file : served.files()) {
        auto *entry = soap_new_xUpdateServiceNS2__ApplicationPartFile(soap);
        entry->PublicFilePath = file.publicPath;
        entry->MD5 = file.md5;
        entry->Size = file.size;
        // Only DownloadUpdate sets AttachmentUUID, which ties each entry to the attachment that
        // has the same id.
        if (withAttachments) {
            entry->AttachmentUUID = soap_new_std__string(soap);
            *entry->AttachmentUUID = file.attachmentId;
        }
        part->ApplicationPartFile.push_back(entry);
    }
    application->ApplicationPart.push_back(part);
    return application;
}

} // namespace

int PackageAnswers::getUpdateInfo(struct soap *soap, const Package &served,
                                  _xUpdateServiceNS2__UpdateInfoRequest *request,
                                  _xUpdateServiceNS2__UpdateInfoResponse &response,
                                  std::string &log, std::string &failure) const
{
    log = "GetUpdateInfo";
    // A request on another path gets 404 before anything else, with only the operation name in the
    // log.
    if (!requestForEndpoint(soap))
        return 404;
    const auto *in = request ? request->UpdateInfoRequestBODY : nullptr;
    auto *out = soap_new_xUpdateServiceNS2__UpdateInfoResponseBODY(soap);
    response.UpdateInfoResponseBODY = out;
    out->AuthStatus = authenticate(in ? in->Credential : nullptr);
    log += std::string(" auth=") + authName(out->AuthStatus);
    // With no body or a failed authentication, the reply carries only AuthStatus, and the package
    // is neither checked nor described.
    if (!in || out->AuthStatus != xUpdateServiceNS2__AuthStatus__successful)
        return SOAP_OK;
    // The file check runs once per request, before any part is answered, so a change makes the
    // whole request fail.
    if (const int changed = packageChanged(soap, served, log, failure))
        return changed;

    for (const auto *part : in->UpdateInfoRequestPart) {
        if (!part)
            continue;
        auto *answer = soap_new_xUpdateServiceNS2__UpdateInfoResponsePart(soap);
        answer->UUID = part->UUID;
        if (!sameGuid(part->UUID, TarvelSettings::applicationGuid))
            answer->ApplicationStatus = xUpdateServiceNS2__ApplicationStatus__unknownapplication;
        else if (numbers(part->Version) < served.version()) {
            answer->ApplicationStatus = xUpdateServiceNS2__ApplicationStatus__newversion;
            answer->Application = describePackage(soap, served, false);
        } else {
            answer->ApplicationStatus = xUpdateServiceNS2__ApplicationStatus__noupdate;
        }
        out->UpdateInfoResponsePart.push_back(answer);
        log += ' ' + versionText(part->Version) + ' ' + statusName(answer->ApplicationStatus);
    }
    return SOAP_OK;
}

int PackageAnswers::downloadUpdate(struct soap *soap, const Package &served,
                                   _xUpdateServiceNS2__DownloadUpdateRequest *request,
                                   __xUpdateServiceNS1__DownloadUpdateResponse &response,
                                   std::string &log, std::string &failure) const
{
    log = "DownloadUpdate";
    if (!requestForEndpoint(soap))
        return 404;
    const auto *in = request ? request->DownloadUpdateRequestBODY : nullptr;
    auto *description = soap_new__xUpdateServiceNS2__DownloadUpdateResponse(soap);
    auto *out = soap_new_xUpdateServiceNS2__DownloadUpdateResponseBODY(soap);
    description->DownloadUpdateResponseBODY = out;
    response.xUpdateServiceNS2__DownloadUpdateResponse = description;
    out->AuthStatus = authenticate(in ? in->Credential : nullptr);
    log += std::string(" auth=") + authName(out->AuthStatus);
    if (!in || out->AuthStatus != xUpdateServiceNS2__AuthStatus__successful)
        return SOAP_OK;
    if (const int changed = packageChanged(soap, served, log, failure))
        return changed;

    for (const auto *part : in->DownloadUpdateRequestPart) {
        if (!part)
            continue;
        auto *answer = soap_new_xUpdateServiceNS2__DownloadUpdateResponsePart(soap);
        answer->UUID = part->UUID;
        if (!sameGuid(part->UUID, TarvelSettings::applicationGuid)) {
            // A part without a Version falls through to the else branch and receives the packaged
            // version.
            answer->ApplicationStatus = xUpdateServiceNS2__ApplicationStatus__unknownapplication;
        } else if (part->Version && numbers(part->Version) != served.version()) {
            // Only the packaged version can be downloaded.
            answer->ApplicationStatus = xUpdateServiceNS2__ApplicationStatus__noupdate;
        } else {
            answer->ApplicationStatus = xUpdateServiceNS2__ApplicationStatus__newversion;
            answer->Application = describePackage(soap, served, true);
            // When several parts match, they share the one attachment list built the first time.
            if (!response.xUpdateServiceNS2__DownloadUpdateResponseFile) {
                auto *files = soap_new__xUpdateServiceNS2__DownloadUpdateResponseFile(soap);
                for (const PackageFile &file : served.files()) {
                    xsd__base64Binary reference;
                    reference.soap_default(soap);
                    // The DIME read hooks receive __ptr as their handle.
                    reference.__ptr =
                        reinterpret_cast<unsigned char *>(const_cast<PackageFile *>(&file));
                    // The cast fits, since addFile allowed no file larger than the maximum of int.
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
        // Every non-null part gets an answer, in request order, and a log entry with its version
        // and status.
        out->DownloadUpdateResponsePart.push_back(answer);
        log += ' ' + versionText(part->Version) + ' ' + statusName(answer->ApplicationStatus);
    }
    return SOAP_OK;
}
