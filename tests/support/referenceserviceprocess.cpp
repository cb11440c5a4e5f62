/*
 * Owns one QProcess running the update service. startWith starts it and scans its collected stderr
 * for the announced URL. stop, requestStop and waitForExit end it with SIGTERM. Every call that
 * reads stderr appends it to output, which log() returns. endpoint() and port() mean something
 * only after a successful start, because url is set from that announcement.
 */
#include "referenceserviceprocess.h"

#include <QDeadlineTimer>
#include <QRegularExpression>

#include <csignal>

ReferenceServiceProcess::~ReferenceServiceProcess()
{
    // When SIGTERM does not end the process within stop()'s wait, it is killed, so destruction
    // does not leave it running.
    if (process.state() != QProcess::NotRunning) {
        stop();
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
}

QString ReferenceServiceProcess::executable()
{
    return QStringLiteral(TARVEL_UPDATE_SERVICE_EXECUTABLE);
}

bool ReferenceServiceProcess::start(const QString &packageDir, const QStringList &extraArguments)
{
    return startWith(QStringList{QStringLiteral("--package"), packageDir,
                                 QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0")} +
                     extraArguments);
}

bool ReferenceServiceProcess::startWith(const QStringList &arguments)
{
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(executable(), arguments);
    // Generous: a sanitizer build on a busy machine can take seconds to start.
    if (!process.waitForStarted(60000)) {
        output +=
            "(the test could not start the service: " + process.errorString().toUtf8() + ")\n";
        return false;
    }
    const QRegularExpression listening(QStringLiteral(" at (http://\\S+:\\d+/\\S+)"));
    QDeadlineTimer deadline(30000);
    while (!deadline.hasExpired()) {
        const QRegularExpressionMatch match = listening.match(QString::fromUtf8(output));
        if (match.hasMatch()) {
            url = match.captured(1);
            return true;
        }
        // A process that ended before announcing counts as a failed start; its remaining stderr is
        // kept for log().
        if (process.state() == QProcess::NotRunning) {
            output += process.readAllStandardError();
            if (process.exitStatus() != QProcess::NormalExit)
                output += "(the service ended by signal " + QByteArray::number(process.exitCode()) +
                          ")\n";
            return false;
        }
        // Wakes at least every 100 ms, so the deadline and the process state are both checked
        // again.
        process.waitForReadyRead(100);
        output += process.readAllStandardError();
    }
    output += "(the service did not listen within 30 s)\n";
    return false;
}

bool ReferenceServiceProcess::stop()
{
    requestStop();
    // Beyond the service's default grace period for replies in progress.
    return waitForExit(30000);
}

void ReferenceServiceProcess::requestStop()
{
    if (process.state() != QProcess::NotRunning)
        ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
}

bool ReferenceServiceProcess::waitForExit(int msecs)
{
    const bool finished = process.state() == QProcess::NotRunning || process.waitForFinished(msecs);
    output += process.readAllStandardError();
    // A crash or a non-zero exit gives false even when the process did end within msecs.
    return finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

int ReferenceServiceProcess::exitCode() const
{
    return process.state() == QProcess::NotRunning && process.exitStatus() == QProcess::NormalExit
               ? process.exitCode()
               : -1;
}

void ReferenceServiceProcess::reload()
{
    if (process.state() != QProcess::NotRunning)
        ::kill(static_cast<pid_t>(process.processId()), SIGHUP);
}

quint16 ReferenceServiceProcess::port() const
{
    const QRegularExpression port(QStringLiteral("^http://\\S+:(\\d+)/"));
    return quint16(port.match(url).captured(1).toUInt());
}

QString ReferenceServiceProcess::log()
{
    output += process.readAllStandardError();
    return QString::fromUtf8(output);
}
