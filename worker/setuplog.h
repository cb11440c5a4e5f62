// SetupLog: the record of one run of the setup or the checker, for whoever has
// to find out later why a setup failed. The file is
// TarvelWebSetup-<yyyyMMdd-HHmmss>.log directly in the temporary directory,
// beside the working folders and never inside one (those are removed), UTF-8,
// one line per entry with the time of day in front; control characters in an
// entry are written escaped ("\n", "\x1b"), so one write is one line. The
// file is the user's alone from its creation. Opening a log removes the
// user's own older logs so that the newest `kept` remain.
//
// Writers: the worker (status lines in English, service calls, files, the
// launch, the outcome) and the program around it (its start and end). Safe
// from any thread. Nothing here knows the service credential, and no caller
// may pass it in: the build settings it records are the endpoint and the
// application GUID only.
#pragma once

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QMutex>
#include <QString>

class SetupLog
{
    Q_DECLARE_TR_FUNCTIONS(SetupLog)

public:
    static constexpr int kept = 10;

    SetupLog() = default;
    SetupLog(const SetupLog &) = delete;
    SetupLog &operator=(const SetupLog &) = delete;

    // Creates a new log in the temporary directory for the given time and
    // writes its header (program, version, build settings, system). False
    // when no file could be made; writing then does nothing.
    bool open(const QString &programName, const QDateTime &now = QDateTime::currentDateTime());
    bool isOpen() const;
    QString path() const;

    void write(const QString &line);

    // The translated line that points the user at this log after a failure:
    // "Details are in <path>."; empty text when there is no log.
    QString detailsLine() const;

    // "TarvelWebSetup-20261216-043000.log"
    static QString fileNameFor(const QDateTime &time);

private:
    void removeOlderLogs();

    mutable QMutex mutex;
    QFile file;
    QString filePath; // a file opened on a descriptor has no name of its own
};
