// PackageAnswers: the reference service's answers to GetUpdateInfo and
// DownloadUpdate. It holds the package being published, which a reload
// replaces as a whole (publish); a connection takes the current one when its
// request arrives and answers from it, keeping it alive until its reply has
// gone out, so a reload never changes a reply in progress. One instance
// serves every connection's thread at once; each answer is built in the
// calling connection's own context.
//
// Before it describes the package, each answer checks that every file is
// still the one whose size and MD5 it announces (Package::changes); when one
// is not, the answer is a SOAP fault and names the file for the log.
//
// A DownloadUpdate answer refers to each file as a DIME attachment whose id is
// the file's AttachmentUUID and whose __ptr is the PackageFile itself: the
// connection's DIME read hooks stream the bytes from disk while the reply goes
// out.
#pragma once

#include "package.h"
#include "soapH.h"

#include <memory>
#include <mutex>
#include <string>

class PackageAnswers
{
public:
    // credential: when not empty, requests must carry exactly this machineid.
    PackageAnswers(std::shared_ptr<const Package> package, std::string credential);

    // The package that new requests are answered from.
    std::shared_ptr<const Package> current() const;
    // Makes package the one that new requests are answered from.
    void publish(std::shared_ptr<const Package> package);

    // Both answer from package and return the SOAP result of the request
    // (404 for another path, SOAP_FAULT for a package file that has changed).
    // They set log to what they answered (never the credential) and, with a
    // fault, failure to the file and what changed.
    int getUpdateInfo(struct soap *soap, const Package &package,
                      _xUpdateServiceNS2__UpdateInfoRequest *request,
                      _xUpdateServiceNS2__UpdateInfoResponse &response, std::string &log,
                      std::string &failure) const;
    int downloadUpdate(struct soap *soap, const Package &package,
                       _xUpdateServiceNS2__DownloadUpdateRequest *request,
                       __xUpdateServiceNS1__DownloadUpdateResponse &response, std::string &log,
                       std::string &failure) const;

private:
    enum xUpdateServiceNS2__AuthStatus
    authenticate(const xUpdateServiceNS2__Credential *credential) const;

    mutable std::mutex lock;
    std::shared_ptr<const Package> published;
    const std::string credential;
};
