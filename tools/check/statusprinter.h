// StatusPrinter: the checker's stand-in for the dialog as the worker's owner.
// Each status line goes to stdout as UTF-8 the moment it arrives; with
// progress on, the progress bar's range and values go to stderr, in the
// units the setup's bar counts in (progressscale.h).
#pragma once

#include "progressscale.h"

#include <QObject>
#include <QString>

class StatusPrinter : public QObject
{
    Q_OBJECT

public:
    explicit StatusPrinter(bool showProgress)
        : showProgress(showProgress)
    {
    }

public slots:
    void output(const QString &str);
    void downloadStarted(qint64 bytesTotal);
    void downloadProgress(qint64 bytesReceived, qint64 bytesTotal);

private:
    bool showProgress;
    ProgressScale scale;
};
