/*
 * A console control handler turns each event into a cause text. It queues requested onto the live
 * instance's thread and returns TRUE to mark the event as handled.
 */
#include "stopsignal.h"

#include <QMetaObject>

#include <windows.h>

namespace
{
StopSignal *instance = nullptr;

// Runs on a thread of the system's; hand the request over to ours.
BOOL WINAPI onConsoleEvent(DWORD event)
{
    const QString cause = event == CTRL_C_EVENT       ? QStringLiteral("Ctrl+C")
                          : event == CTRL_BREAK_EVENT ? QStringLiteral("Ctrl+Break")
                                                      : QStringLiteral("the console was closed");
    if (instance)
        QMetaObject::invokeMethod(instance, "requested", Qt::QueuedConnection,
                                  Q_ARG(QString, cause));
    return TRUE;
}
} // namespace

StopSignal::StopSignal(QObject *parent)
    : QObject(parent)
{
    // Only one instance is reachable by the handler.
    instance = this;
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

StopSignal::~StopSignal()
{
    SetConsoleCtrlHandler(onConsoleEvent, FALSE);
    instance = nullptr;
}
