// The generated server's operations, handed to the ReferenceService that the
// context's user pointer holds.
#include "referenceservice.h"

int UpdateServiceService::GetUpdateInfo(_xUpdateServiceNS2__UpdateInfoRequest *request,
                                        _xUpdateServiceNS2__UpdateInfoResponse &response)
{
    return static_cast<ReferenceService *>(user)->getUpdateInfo(request, response);
}

int UpdateServiceService::DownloadUpdate(_xUpdateServiceNS2__DownloadUpdateRequest *request,
                                         __xUpdateServiceNS1__DownloadUpdateResponse &response)
{
    return static_cast<ReferenceService *>(user)->downloadUpdate(request, response);
}
