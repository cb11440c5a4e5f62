// The generated server's operations, handed to the ServiceConnection whose
// context received the request.
#include "serviceconnection.h"

int UpdateServiceService::GetUpdateInfo(_xUpdateServiceNS2__UpdateInfoRequest *request,
                                        _xUpdateServiceNS2__UpdateInfoResponse &response)
{
    return ServiceConnection::of(this).getUpdateInfo(request, response);
}

int UpdateServiceService::DownloadUpdate(_xUpdateServiceNS2__DownloadUpdateRequest *request,
                                         __xUpdateServiceNS1__DownloadUpdateResponse &response)
{
    return ServiceConnection::of(this).downloadUpdate(request, response);
}
