#include "taskbarprogress.h"

// No taskbar progress outside Windows: the dialog's own bar is all there is.
TaskbarProgress::TaskbarProgress(quintptr window)
    : window(window)
{
}

TaskbarProgress::~TaskbarProgress() = default;

void TaskbarProgress::setRange(int min, int max)
{
    minimum = min;
    maximum = max;
}

void TaskbarProgress::setValue(int v)
{
    value = v;
}

void TaskbarProgress::setFailed() {}

void TaskbarProgress::clear() {}
