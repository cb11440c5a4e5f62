// The two calls of the update service as this program makes them: each builds
// its request (the build's credential and application GUID, and a version)
// in the client's context and sends it. The request and answer objects belong
// to the context, as every message object does, until it is cleared.
#pragma once

#include "soapUpdateServiceProxy.h"

class DimeSink;

// Four numbers of a version as the requests carry them.
struct RequestVersion {
    unsigned int major = 0;
    unsigned int minor = 0;
    unsigned int maintenance = 0;
    unsigned int build = 0;
};

// GetUpdateInfo for the installed version. Returns the runtime's error code,
// 0 on success; `response` holds the answer.
int getUpdateInfo(UpdateServiceProxy &proxy, const RequestVersion &installed,
                  _xUpdateServiceNS2__UpdateInfoResponse &response);

// DownloadUpdate of `version`, its attachments streamed to `sink`, which is
// the context's DIME sink for this call only (dimesink.h). Returns the
// runtime's error code, 0 on success; `answer` holds the answer, whose file
// entries the runtime has read before the first attachment.
int downloadUpdate(UpdateServiceProxy &proxy, const RequestVersion &version, DimeSink &sink,
                   __xUpdateServiceNS1__DownloadUpdateResponse &answer);
