// The progress of a window on its taskbar button, where the system shows one
// (Windows 7 and later: ITaskbarList3); elsewhere every call does nothing.
// A download shows its share done, a failure turns the button red, and
// clear() takes the progress away. Used on the GUI thread only; the window
// must outlive the object.
#pragma once

#include <QtGlobal>

class TaskbarProgress
{
public:
    // window: the native window id (QWidget::winId()).
    explicit TaskbarProgress(quintptr window);
    ~TaskbarProgress();
    TaskbarProgress(const TaskbarProgress &) = delete;
    TaskbarProgress &operator=(const TaskbarProgress &) = delete;

    void setRange(int minimum, int maximum);
    void setValue(int value);
    void setFailed();
    void clear();

private:
    quintptr window;
    void *taskbar = nullptr; // Windows: the ITaskbarList3, when there is one
    bool comStarted = false;
    int minimum = 0;
    int maximum = 0;
    int value = 0;
};
