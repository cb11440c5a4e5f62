// tarvel-update-service --package DIR [--listen HOST:PORT] [--credential-file FILE]
//                       [--max-clients N] [--request-deadline SECONDS] [--grace SECONDS]
//
// A reference update service: serves the package in DIR (see package.h) at
// http://HOST:PORT/cgi-bin/orvexa/cgi until SIGTERM or SIGINT, then lets the
// replies in progress finish for up to the grace period and exits with 0.
#include "package.h"
#include "referenceservice.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>

#include <csignal>
#include <fcntl.h>
#include <iostream>
#include <unistd.h>

namespace
{

int stopPipe[2] = {-1, -1};

// Only async-signal-safe work here: one byte into the pipe per signal.
void requestStop(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(stopPipe[1], &byte, 1);
}

// Returns the end of the pipe that becomes readable with each stop signal.
int installStopHandlers()
{
    if (::pipe(stopPipe) != 0)
        return -1;
    ::fcntl(stopPipe[1], F_SETFL, O_NONBLOCK);
    struct sigaction action {
    };
    action.sa_handler = requestStop;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    return stopPipe[0];
}

// A whole number of at least minimum, or -1.
int numberOption(const QCommandLineParser &parser, const QCommandLineOption &option, int minimum)
{
    bool ok = false;
    const int value = parser.value(option).toInt(&ok);
    return ok && value >= minimum ? value : -1;
}

int usage(const QString &message)
{
    std::cerr << "tarvel-update-service: " << message.toStdString() << '\n'
              << "usage: tarvel-update-service --package DIR [--listen HOST:PORT] "
                 "[--credential-file FILE]\n"
                 "                             [--max-clients N] [--request-deadline SECONDS] "
                 "[--grace SECONDS]"
              << std::endl;
    return 2;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Reference update service for Tarvel Web Setup"));
    parser.addHelpOption();
    const QCommandLineOption packageOption(
        QStringLiteral("package"), QStringLiteral("Folder with package.json and the files."),
        QStringLiteral("DIR"));
    const QCommandLineOption listenOption(
        QStringLiteral("listen"), QStringLiteral("Address to listen on (127.0.0.1:8080)."),
        QStringLiteral("HOST:PORT"), QStringLiteral("127.0.0.1:8080"));
    const QCommandLineOption credentialOption(
        QStringLiteral("credential-file"),
        QStringLiteral("File with the credential that requests must carry."),
        QStringLiteral("FILE"));
    const QCommandLineOption maxClientsOption(
        QStringLiteral("max-clients"),
        QStringLiteral("Connections served at once (64); more wait in the listen backlog."),
        QStringLiteral("N"), QStringLiteral("64"));
    const QCommandLineOption deadlineOption(
        QStringLiteral("request-deadline"),
        QStringLiteral("Seconds within which a request must have arrived whole (30)."),
        QStringLiteral("SECONDS"), QStringLiteral("30"));
    const QCommandLineOption graceOption(
        QStringLiteral("grace"),
        QStringLiteral("Seconds that replies in progress may go on after SIGTERM or SIGINT (10)."),
        QStringLiteral("SECONDS"), QStringLiteral("10"));
    parser.addOptions({packageOption, listenOption, credentialOption, maxClientsOption,
                       deadlineOption, graceOption});
    if (!parser.parse(app.arguments()))
        return usage(parser.errorText());
    if (parser.isSet(QStringLiteral("help"))) {
        std::cout << parser.helpText().toStdString();
        return 0;
    }
    if (!parser.isSet(packageOption))
        return usage(QStringLiteral("--package DIR is required"));

    const QString listen = parser.value(listenOption);
    const int colon = listen.lastIndexOf(QLatin1Char(':'));
    bool portOk = false;
    const int port = colon > 0 ? listen.mid(colon + 1).toInt(&portOk) : 0;
    if (!portOk || port < 0 || port > 65535)
        return usage(QStringLiteral("--listen must be HOST:PORT"));
    QString host = listen.left(colon);
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);

    ServiceLimits limits;
    limits.maxClients = numberOption(parser, maxClientsOption, 1);
    if (limits.maxClients < 0)
        return usage(QStringLiteral("--max-clients must be a number of at least 1"));
    const int deadline = numberOption(parser, deadlineOption, 1);
    if (deadline < 0)
        return usage(QStringLiteral("--request-deadline must be a number of seconds, at least 1"));
    limits.requestDeadline = std::chrono::seconds(deadline);
    const int grace = numberOption(parser, graceOption, 0);
    if (grace < 0)
        return usage(QStringLiteral("--grace must be a number of seconds"));
    limits.grace = std::chrono::seconds(grace);

    std::string credential;
    if (parser.isSet(credentialOption)) {
        QFile file(parser.value(credentialOption));
        if (!file.open(QIODevice::ReadOnly))
            return usage(QStringLiteral("cannot read the credential file: ") + file.errorString());
        credential = file.readAll().trimmed().toStdString();
        if (credential.empty())
            return usage(QStringLiteral("the credential file is empty"));
    }

    Package package;
    if (!package.load(parser.value(packageOption))) {
        std::cerr << "tarvel-update-service: " << package.errorString().toStdString() << std::endl;
        return 1;
    }

    const int stopFd = installStopHandlers();
    if (stopFd < 0) {
        std::cerr << "tarvel-update-service: cannot make the stop pipe" << std::endl;
        return 1;
    }
    ReferenceService service(package, credential, limits);
    if (!service.listen(host.toStdString(), port))
        return 1;
    service.run(stopFd);
    return 0;
}
