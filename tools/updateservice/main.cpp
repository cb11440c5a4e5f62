// tarvel-update-service --package DIR [--listen HOST:PORT] [--credential-file FILE]
//                       [--max-clients N] [--request-deadline SECONDS] [--grace SECONDS]
//
// A reference update service: serves the package in DIR (see package.h) at
// http://HOST:PORT/cgi-bin/orvexa/cgi until SIGTERM or SIGINT, then lets the
// replies in progress finish for up to the grace period and exits with 0.
// SIGHUP reloads the package from DIR (see referenceservice.h).
#include "package.h"
#include "referenceservice.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>

#include <csignal>
#include <fcntl.h>
#include <iostream>
#include <memory>
#include <unistd.h>

namespace
{

// The signal handlers write to the write ends, and the read ends go to ReferenceService::run; both
// stay -1 until installSignalHandlers makes the pipes.
int stopPipe[2] = {-1, -1};
int reloadPipe[2] = {-1, -1};

// Only async-signal-safe work here: one byte into a pipe per signal.
void requestStop(int)
{
    const char byte = 1;
    // The pipe is non-blocking, so on a full pipe the write fails at once instead of stalling the
    // handler, and a byte already waiting there still carries the request.
    [[maybe_unused]] const ssize_t n = ::write(stopPipe[1], &byte, 1);
}

void requestReload(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(reloadPipe[1], &byte, 1);
}

// Both ends are non-blocking: the handler may never block on a full pipe, and a read of an empty
// pipe returns at once instead of waiting.
bool makePipe(int (&ends)[2])
{
    if (::pipe(ends) != 0)
        return false;
    ::fcntl(ends[0], F_SETFL, O_NONBLOCK);
    ::fcntl(ends[1], F_SETFL, O_NONBLOCK);
    return true;
}

void handle(int signal, void (*handler)(int))
{
    struct sigaction action {
    };
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // SA_RESTART resumes system calls interrupted by these signals instead of letting them fail
    // with EINTR.
    action.sa_flags = SA_RESTART;
    sigaction(signal, &action, nullptr);
}

// Makes the pipes whose read ends become readable with each stop signal
// (SIGTERM, SIGINT) and each reload signal (SIGHUP).
bool installSignalHandlers()
{
    if (!makePipe(stopPipe) || !makePipe(reloadPipe))
        return false;
    handle(SIGTERM, requestStop);
    handle(SIGINT, requestStop);
    handle(SIGHUP, requestReload);
    // With SIGPIPE ignored, a write to a closed connection or pipe fails with EPIPE instead of
    // ending the process.
    std::signal(SIGPIPE, SIG_IGN);
    return true;
}

// A whole number of at least minimum, or -1.
int numberOption(const QCommandLineParser &parser, const QCommandLineOption &option, int minimum)
{
    bool ok = false;
    const int value = parser.value(option).toInt(&ok);
    // toInt fails on text that is not a whole number or overflows int, so both "12x" and "0" with
    // minimum 1 give -1.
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
    // Status 2 is kept for usage errors; failures to load the package or to listen return 1.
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
        QStringLiteral("package"),
        QStringLiteral("Folder with package.json and the files (read again on SIGHUP)."),
        QStringLiteral("DIR"));
    const QCommandLineOption listenOption(
        QStringLiteral("listen"),
        QStringLiteral("Address to listen on (127.0.0.1:8080; IPv6 as [::1]:8080)."),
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

    // HOST:PORT, an IPv6 address in brackets: [::1]:8080.
    const QString listen = parser.value(listenOption);
    // Splitting at the last colon lets "[::1]:8080" give host "[::1]" and port "8080"; a colon at
    // index 0 means an empty host and is refused.
    const int colon = listen.lastIndexOf(QLatin1Char(':'));
    if (colon <= 0)
        return usage(QStringLiteral("--listen must be HOST:PORT, like 127.0.0.1:8080"));
    QString host = listen.left(colon);
    // "[::1]" becomes "::1". An unbracketed host that still holds a colon, like the "::1" from
    // "::1:8080", was split inside the address, so it is refused.
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    else if (host.contains(QLatin1Char(':')))
        return usage(
            QStringLiteral("--listen: write an IPv6 address in brackets, like [::1]:8080"));
    const QString portText = listen.mid(colon + 1);
    // Only digits are accepted, at most 18 of them so toLongLong cannot overflow; the check below
    // then refuses values such as 70000, leaving 0 to 65535.
    bool portOk = !portText.isEmpty() && portText.size() <= 18;
    for (const QChar c : portText)
        portOk = portOk && c >= QLatin1Char('0') && c <= QLatin1Char('9');
    if (!portOk || host.isEmpty())
        return usage(QStringLiteral("--listen must be HOST:PORT, like 127.0.0.1:8080"));
    const qlonglong port = portText.toLongLong();
    if (port > 65535)
        return usage(
            QStringLiteral("--listen: the port %1 is out of range (0 to 65535)").arg(portText));

    ServiceLimits limits;
    // Clients and deadline need at least 1, while grace may be 0, which gives replies in progress
    // no extra time after a stop signal.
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
        const QString path = parser.value(credentialOption);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return usage(QStringLiteral("cannot read the credential file %1: %2")
                             .arg(path, file.errorString()));
        // A credential is a short line; a larger file is not one.
        credential = file.read(4096).trimmed().toStdString();
        // Without a credential every request would be accepted: refuse it.
        if (credential.empty())
            return usage(QStringLiteral("the credential file %1 is empty").arg(path));
    }

    const QString packageDir = parser.value(packageOption);
    // The package is loaded before the signal handlers and the socket exist, so a bad package ends
    // the process with status 1 before anything is accepted.
    auto package = std::make_shared<Package>();
    if (!package->load(packageDir)) {
        std::cerr << "tarvel-update-service: " << package->errorString().toStdString() << std::endl;
        return 1;
    }

    if (!installSignalHandlers()) {
        std::cerr << "tarvel-update-service: cannot make the signal pipes" << std::endl;
        return 1;
    }
    // The service keeps the folder as given, so a reload resolves it again and follows a link that
    // now points elsewhere; the loaded package becomes the first one published.
    ReferenceService service(packageDir, std::move(package), credential, limits);
    if (!service.listen(host.toStdString(), static_cast<int>(port)))
        return 1;
    // run returns only once a stop byte has arrived and the replies in progress have had their
    // grace period; the exit status is then 0.
    service.run(stopPipe[0], reloadPipe[0]);
    return 0;
}
