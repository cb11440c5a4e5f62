// StopSignal: turns the system's interrupt requests (SIGINT and SIGTERM on
// POSIX, Ctrl+C and console close on Windows) into a Qt signal delivered on
// the thread that created the object, so that the checker can stop the worker
// the way the dialog's cancel button does. One instance per process.
#pragma once

#include <QObject>

class StopSignal : public QObject
{
    Q_OBJECT

public:
    explicit StopSignal(QObject *parent = nullptr);
    ~StopSignal() override;

signals:
    // cause names the request for the setup log: "SIGINT", "SIGTERM",
    // "Ctrl+C", "Ctrl+Break" or "the console was closed".
    void requested(const QString &cause);
};
