/*
 * Follows the answer down to the file list of its first application part, returning null at the
 * first missing link or empty list, so callers need only one null check.
 */
#include "downloadpackage.h"

#include "soapStub.h"

const std::vector<xUpdateServiceNS2__ApplicationPartFile *> *
packageFiles(const __xUpdateServiceNS1__DownloadUpdateResponse &answer)
{
    if (!answer.xUpdateServiceNS2__DownloadUpdateResponse)
        return nullptr;
    const auto *responseBody =
        answer.xUpdateServiceNS2__DownloadUpdateResponse->DownloadUpdateResponseBODY;
    if (!responseBody || responseBody->DownloadUpdateResponsePart.empty())
        return nullptr;
    const auto *first = responseBody->DownloadUpdateResponsePart.front();
    if (!first || !first->Application || first->Application->ApplicationPart.empty())
        return nullptr;
    const auto *part = first->Application->ApplicationPart.front();
    if (!part || part->ApplicationPartFile.empty())
        return nullptr;
    // The pointer points into the answer, so it is valid only while the answer lives.
    return &part->ApplicationPartFile;
}
