#include "taskbarprogress.h"

#include <objbase.h>
#include <shobjidl.h>
#include <windows.h>

namespace
{
ITaskbarList3 *list(void *taskbar)
{
    return static_cast<ITaskbarList3 *>(taskbar);
}
} // namespace

TaskbarProgress::TaskbarProgress(quintptr window)
    : window(window)
{
    // Qt has usually started COM on the GUI thread already; S_FALSE then, and
    // either way the call is balanced in the destructor. Another apartment
    // model (RPC_E_CHANGED_MODE) still allows the object below.
    const HRESULT started = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    comStarted = SUCCEEDED(started);
    ITaskbarList3 *created = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_ITaskbarList3, reinterpret_cast<void **>(&created)))) {
        // Without a working taskbar (no shell, an old system) there is nothing to show.
        if (SUCCEEDED(created->HrInit()))
            taskbar = created;
        else
            created->Release();
    }
}

TaskbarProgress::~TaskbarProgress()
{
    if (taskbar)
        list(taskbar)->Release();
    if (comStarted)
        CoUninitialize();
}

void TaskbarProgress::setRange(int min, int max)
{
    minimum = min;
    maximum = max;
    value = min;
    if (taskbar) {
        list(taskbar)->SetProgressState(reinterpret_cast<HWND>(window), TBPF_NORMAL);
        setValue(min);
    }
}

void TaskbarProgress::setValue(int v)
{
    value = v;
    if (!taskbar || maximum <= minimum)
        return;
    const ULONGLONG done = ULONGLONG(qint64(qBound(minimum, v, maximum)) - minimum);
    const ULONGLONG total = ULONGLONG(qint64(maximum) - minimum);
    list(taskbar)->SetProgressValue(reinterpret_cast<HWND>(window), done, total);
}

void TaskbarProgress::setFailed()
{
    if (!taskbar)
        return;
    // A full red bar when nothing had been shown yet (the query failed).
    if (maximum <= minimum)
        list(taskbar)->SetProgressValue(reinterpret_cast<HWND>(window), 1, 1);
    list(taskbar)->SetProgressState(reinterpret_cast<HWND>(window), TBPF_ERROR);
}

void TaskbarProgress::clear()
{
    if (taskbar)
        list(taskbar)->SetProgressState(reinterpret_cast<HWND>(window), TBPF_NOPROGRESS);
}
