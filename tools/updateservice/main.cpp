// tarvel-update-service --package DIR [--listen HOST:PORT] [--credential-file FILE]
//
// A reference update service: serves the package in DIR (see package.h) at
// http://HOST:PORT/cgi-bin/orvexa/cgi until SIGTERM or SIGINT.
#include "package.h"
#include "referenceservice.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>

#include <csignal>
#include <iostream>

namespace
{

volatile std::sig_atomic_t stopRequested = 0;

void requestStop(int)
{
    stopRequested = 1;
}

// Without SA_RESTART, so that a blocking accept() returns at once.
void installStopHandlers()
{
    struct sigaction action {
    };
    action.sa_handler = requestStop;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
}

int usage(const QString &message)
{
    std::cerr << "tarvel-update-service: " << message.toStdString() << '\n'
              << "usage: tarvel-update-service --package DIR [--listen HOST:PORT] "
                 "[--credential-file FILE]"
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
    parser.addOptions({packageOption, listenOption, credentialOption});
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

    installStopHandlers();
    ReferenceService service(package, credential);
    if (!service.listen(host.toStdString(), port))
        return 1;
    service.run(stopRequested);
    return 0;
}
