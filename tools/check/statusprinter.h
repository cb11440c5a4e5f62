// StatusPrinter: the checker's stand-in for the dialog as the worker's owner.
// Each status line goes to stdout as UTF-8 the moment it arrives; with
// progress on, the progress bar's range and values go to stderr.
#pragma once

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
    void progressSetRange(int minimum, int maximum);
    void progressSetValue(int value);

private:
    bool showProgress;
};
