// The process-wide update-service client. It exists before main runs and is
// destroyed after main returns; only the worker thread uses it, one call at a
// time. It is configured by configureUpdateService() (updateserviceconfig.h).
#pragma once

#include "soapUpdateServiceProxy.h"
#include "updateserviceconfig.h"

extern UpdateServiceProxy updateService;
