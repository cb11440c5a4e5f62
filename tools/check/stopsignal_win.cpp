#include "stopsignal.h"

#include <QMetaObject>

#include <windows.h>

namespace
{
StopSignal *instance = nullptr;

// Runs on a thread of the system's; hand the request over to ours.
BOOL WINAPI onConsoleEvent(DWORD)
{
    if (instance)
        QMetaObject::invokeMethod(instance, "requested", Qt::QueuedConnection);
    return TRUE;
}
} // namespace

StopSignal::StopSignal(QObject *parent)
    : QObject(parent)
{
    instance = this;
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

StopSignal::~StopSignal()
{
    SetConsoleCtrlHandler(onConsoleEvent, FALSE);
    instance = nullptr;
}
