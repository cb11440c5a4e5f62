// tarvelwebsetup-check: runs the setup's worker without a window and prints
// the status lines that the dialog would show, so that a maker can try an
// update service before shipping a build.
//
// Exit status: as the setup program's (setupoutcome.h): 0 when the service
// answered and offered nothing newer or an attempt verified every file (and
// ran the installer); 1 when the service was unavailable, the transfer failed,
// verification failed in every attempt, the installer's signature failed the
// publisher check, or the package held no installer or it could not be
// started; 130 after SIGINT or SIGTERM; 2 for a usage error. Each run that gets past its options
// writes a setup log; after a failure stderr names it.
#include "dllsearch.h"
#include "downloadthread.h"
#include "endpointscheme.h"
#include "preflightcheck.h"
#include "setuplog.h"
#include "setupoutcome.h"
#include "statusprinter.h"
#include "stopsignal.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QTranslator>

#include <cstdio>

namespace
{
enum ExitCode { Success = 0, Failure = 1, UsageError = 2, Interrupted = 130 };

int finish(SetupLog &log, int status)
{
    log.write(QStringLiteral("exit status: %1").arg(status));
    return status;
}

bool parseVersion(const QString &text, InstalledVersion &version)
{
    static const QRegularExpression form(QStringLiteral("^(\\d+)\\.(\\d+)\\.(\\d+)\\.(\\d+)$"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return false;
    qint32 numbers[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        const uint value = match.captured(i + 1).toUInt(&ok);
        // Installed versions come from 16-bit words of a version resource.
        if (!ok || value > 65535)
            return false;
        numbers[i] = qint32(value);
    }
    version = {numbers[0], numbers[1], numbers[2], numbers[3]};
    return true;
}

int usageError(const QString &message)
{
    std::fprintf(stderr, "tarvelwebsetup-check: %s\nTry --help.\n", qPrintable(message));
    return UsageError;
}
} // namespace

int main(int argc, char *argv[])
{
    // As the setup: no DLL from the program's own folder.
    restrictDllSearchPath();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tarvelwebsetup-check"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Runs the Tarvel Web Setup worker without a window and prints its status lines."));
    parser.addHelpOption();
    const QCommandLineOption endpointOption(
        QStringLiteral("endpoint"),
        QStringLiteral("Update service URL, http:// or https:// (default: the built-in one)."),
        QStringLiteral("URL"));
    const QCommandLineOption installedOption(
        QStringLiteral("installed-version"),
        QStringLiteral("Version to report as installed (default 0.0.0.0)."),
        QStringLiteral("A.B.C.D"));
    const QCommandLineOption detectOption(
        QStringLiteral("detect-installed"),
        QStringLiteral("Look for an installed copy first, as the Start button does, and report "
                       "its version to the service."));
    const QCommandLineOption noInstallOption(
        QStringLiteral("no-install"), QStringLiteral("Verify the download but start nothing."));
    const QCommandLineOption publisherOption(
        QStringLiteral("publisher"),
        QStringLiteral("Start the installer only when it is signed by this common name (replaces "
                       "the built-in publisher)."),
        QStringLiteral("CN"));
    const QCommandLineOption organizationOption(
        QStringLiteral("publisher-organization"),
        QStringLiteral("The organization that the publisher's certificate must name."),
        QStringLiteral("O"));
    const QCommandLineOption anchorsOption(
        QStringLiteral("trust-anchors"),
        QStringLiteral("PEM file of the root certificates that the publisher check trusts "
                       "(not on Windows, which uses its own store)."),
        QStringLiteral("FILE"));
    const QCommandLineOption progressOption(
        QStringLiteral("progress"),
        QStringLiteral("Print the progress bar's range and values on stderr."));
    parser.addOption(endpointOption);
    parser.addOption(installedOption);
    parser.addOption(detectOption);
    parser.addOption(noInstallOption);
    parser.addOption(publisherOption);
    parser.addOption(organizationOption);
    parser.addOption(anchorsOption);
    parser.addOption(progressOption);
    if (!parser.parse(QCoreApplication::arguments()))
        return usageError(parser.errorText());
    if (parser.isSet(QStringLiteral("help"))) {
        std::fputs(qPrintable(parser.helpText()), stdout);
        return Success;
    }
    if (!parser.positionalArguments().isEmpty())
        return usageError(
            QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments().first()));

    if ((parser.isSet(organizationOption) || parser.isSet(anchorsOption)) &&
        !parser.isSet(publisherOption))
        return usageError(
            QStringLiteral("--publisher-organization and --trust-anchors need --publisher"));
    if (parser.isSet(publisherOption) && parser.value(publisherOption).isEmpty())
        return usageError(QStringLiteral("--publisher wants a common name"));
    if (parser.isSet(installedOption) && parser.isSet(detectOption))
        return usageError(
            QStringLiteral("--installed-version and --detect-installed exclude each other"));
    if (parser.isSet(endpointOption) &&
        endpointScheme(parser.value(endpointOption).toUtf8().constData()) ==
            EndpointScheme::Unsupported)
        return usageError(
            QStringLiteral("--endpoint wants an http:// or https:// URL with a host"));
    InstalledVersion installedVersion;
    if (parser.isSet(installedOption) &&
        !parseVersion(parser.value(installedOption), installedVersion))
        return usageError(
            QStringLiteral("--installed-version wants A.B.C.D with numbers up to 65535"));

    // The same catalogue the dialog would pick for the system locale.
    QTranslator translator;
    (void)translator.load(QLatin1String("tarvelwebsetup_") + QLocale::system().name(),
                          QStringLiteral(":/Translations"));
    QCoreApplication::installTranslator(&translator);

    // A log that cannot be made leaves the check working without one.
    SetupLog log;
    (void)log.open(QStringLiteral("tarvelwebsetup-check"));
    StatusPrinter printer(parser.isSet(progressOption));
    if (parser.isSet(detectOption)) {
        // The Start button's checks, with their lines.
        QString installedProductName = QStringLiteral("Unknown");
        if (!runPreflightChecks([&printer](const QString &line) { printer.output(line); }, &log,
                                installedVersion, installedProductName))
            return finish(log, Failure);
    }
    log.write(QStringLiteral("installed version: ") + versionText(installedVersion));
    DownloadThread worker(&printer, installedVersion);
    worker.setSetupLog(&log);
    if (parser.isSet(endpointOption))
        worker.setServiceEndpoint(parser.value(endpointOption));
    worker.setInstallEnabled(!parser.isSet(noInstallOption));
    if (parser.isSet(publisherOption))
        worker.setInstallerPublisher(
            {parser.value(publisherOption).toStdWString(),
             parser.value(organizationOption).toStdWString(),
             parser.isSet(anchorsOption)
                 ? QFile::encodeName(parser.value(anchorsOption)).toStdString()
                 : worker.installerPublisher().trustAnchors});

    bool interrupted = false;
    StopSignal stopSignal;
    QObject::connect(&stopSignal, &StopSignal::requested, &app, [&](const QString &cause) {
        // As the dialog's cancel button: stop, then wait for the worker.
        if (!interrupted)
            log.write(QStringLiteral("stop: ") + cause);
        interrupted = true;
        worker.stop();
        worker.wait();
        QCoreApplication::quit();
    });
    QObject::connect(&worker, &QThread::finished, &app, &QCoreApplication::quit);
    worker.start();
    app.exec();
    worker.wait();
    // Lines queued before the end are still to be printed.
    QCoreApplication::processEvents();

    if (interrupted)
        return finish(log, Interrupted);
    const int status = exitStatusOf(worker.outcome());
    if (endingOf(worker.outcome()).failed && log.isOpen())
        std::fprintf(stderr, "%s\n", log.detailsLine().toLocal8Bit().constData());
    return finish(log, status);
}
