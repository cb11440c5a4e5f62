#include "referenceserviceprocess.h"

#include <QDeadlineTimer>
#include <QRegularExpression>

#include <csignal>

ReferenceServiceProcess::~ReferenceServiceProcess()
{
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
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(executable(),
                  QStringList{QStringLiteral("--package"), packageDir, QStringLiteral("--listen"),
                              QStringLiteral("127.0.0.1:0")} +
                      extraArguments);
    if (!process.waitForStarted(10000))
        return false;
    const QRegularExpression listening(QStringLiteral(" at (http://127\\.0\\.0\\.1:\\d+/\\S+)"));
    QDeadlineTimer deadline(30000);
    while (!deadline.hasExpired()) {
        const QRegularExpressionMatch match = listening.match(QString::fromUtf8(output));
        if (match.hasMatch()) {
            url = match.captured(1);
            return true;
        }
        if (process.state() == QProcess::NotRunning)
            return false;
        process.waitForReadyRead(100);
        output += process.readAllStandardError();
    }
    return false;
}

bool ReferenceServiceProcess::stop()
{
    if (process.state() == QProcess::NotRunning)
        return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
    const bool finished = process.waitForFinished(10000);
    output += process.readAllStandardError();
    return finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

QString ReferenceServiceProcess::log()
{
    output += process.readAllStandardError();
    return QString::fromUtf8(output);
}
