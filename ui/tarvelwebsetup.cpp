#include "tarvelwebsetup.h"

#include "enterclicksbutton.h"
#include "preflightcheck.h"
#include "progresstext.h"
#include "setuplog.h"
#include "setupoutcome.h"
#include "taskbarprogress.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QEvent>
#include <QLocale>
#include <QPixmap>
#include <QTranslator>

namespace
{
const char catalogueFolder[] = ":/Translations";
const char catalogueBase[] = "tarvelwebsetup";

// "tarvelwebsetup.qm" is English; otherwise the text between the first "_"
// and the last "." ("tarvelwebsetup_es.qm" gives "es").
QString languageCode(const QString &fileName)
{
    const int underscore = fileName.indexOf(QLatin1Char('_'));
    if (underscore < 0)
        return QStringLiteral("en");
    QString rest = fileName.mid(underscore + 1);
    const int dot = rest.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0)
        rest.truncate(dot);
    return rest;
}

// The 96-unit logo with a pixel for every device pixel: from the @2x picture
// above 100 %, smoothly scaled down to fractional factors (125 %, 150 %).
QPixmap sharpLogo()
{
    const qreal ratio = qApp->devicePixelRatio();
    const QPixmap source(ratio > 1 ? QStringLiteral(":/Images/TarvelLogo96@2x.png")
                                   : QStringLiteral(":/Images/TarvelLogo96.png"));
    const QSize pixels(qRound(96 * ratio), qRound(96 * ratio));
    QPixmap logo = source.size() == pixels
                       ? source
                       : source.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    logo.setDevicePixelRatio(ratio);
    return logo;
}
} // namespace

TarvelWebSetup::TarvelWebSetup(QWidget *parent, Qt::WindowFlags flags)
    : QDialog(parent, flags)
    , installedProductName(QStringLiteral("Unknown"))
    , worker(this, installedVersion)
{
    ui.setupUi(this);
    // The form's plain pixmap would be enlarged and blurred on a scaled display.
    ui.label->setPixmap(sharpLogo());
    auto *enterClicks = new EnterClicksButton(this);
    ui.okButton->installEventFilter(enterClicks);
    ui.cancelButton->installEventFilter(enterClicks);
    connect(&worker, SIGNAL(finished()), this, SLOT(download_thread_finished()));

    translator = new QTranslator(QCoreApplication::instance());
    loadLanguage(QLocale::system().name());
    fillLanguageList();
}

TarvelWebSetup::~TarvelWebSetup()
{
    // Deleting the translator also removes it from the application.
    delete translator;
}

void TarvelWebSetup::installTranslator()
{
    if (translator)
        QCoreApplication::installTranslator(translator);
}

void TarvelWebSetup::setSetupLog(SetupLog *log)
{
    setupLog = log;
    worker.setSetupLog(log);
}

int TarvelWebSetup::exitStatus() const
{
    return stoppedByUser ? 0 : exitStatusOf(worker.outcome());
}

void TarvelWebSetup::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        ui.retranslateUi(this);
        retranslateEnding();
        // Until a download has begun the bar keeps the form's own text.
        if (downloadClock.isValid())
            showProgressText();
    }
    QDialog::changeEvent(event);
}

void TarvelWebSetup::output(const QString &str)
{
    ui.listWidget->addItem(str);
    ui.listWidget->setCurrentRow(ui.listWidget->count() - 1);
}

TaskbarProgress &TarvelWebSetup::taskbarProgress()
{
    if (!taskbar)
        taskbar = std::make_unique<TaskbarProgress>(quintptr(winId()));
    return *taskbar;
}

void TarvelWebSetup::downloadStarted(qint64 bytesTotal)
{
    progressScale = ProgressScale(bytesTotal);
    ui.progressBar->setRange(0, progressScale.maximum());
    taskbarProgress().setRange(0, progressScale.maximum());
    bytesReceived = 0;
    rate.reset();
    downloadClock.start();
    rate.add(0, 0);
    showProgressText();
}

void TarvelWebSetup::downloadProgress(qint64 received, qint64)
{
    const int value = progressScale.value(received);
    ui.progressBar->setValue(value);
    taskbarProgress().setValue(value);
    if (!downloadClock.isValid())
        return;
    bytesReceived = qBound(qint64(0), received, progressScale.totalBytes());
    rate.add(downloadClock.elapsed(), bytesReceived);
    showProgressText();
}

void TarvelWebSetup::showProgressText()
{
    const QString text = ProgressText::format(bytesReceived, progressScale.totalBytes(),
                                              rate.bytesPerSecond(), catalogueLocale());
    ui.progressBar->setFormat(text);
    // Screen readers give the bar's value as a bare number (in the bar's
    // units); the text that sighted users read comes as its description.
    if (ui.progressBar->accessibleDescription() != text)
        ui.progressBar->setAccessibleDescription(text);
}

QLocale TarvelWebSetup::catalogueLocale() const
{
    // No catalogue loaded means the source texts, which are English.
    const QString language = translator ? translator->language() : QString();
    return QLocale(language.isEmpty() ? QStringLiteral("en_US") : language);
}

void TarvelWebSetup::download_thread_finished()
{
    workerFinished = true;
    const SetupEnding ending = endingOf(worker.outcome());
    if (ending.failed && setupLog && setupLog->isOpen())
        output(setupLog->detailsLine());
    // Red on the taskbar too, for a window that is not in front.
    if (ending.failed)
        taskbarProgress().setFailed();
    else if (taskbar)
        taskbar->clear();
    if (ending.closesDialog) {
        done(0);
        return;
    }
    // The lines stay for the user to read; only closing is left to do.
    retranslateEnding();
}

void TarvelWebSetup::retranslateEnding()
{
    if (workerFinished)
        //: The cancel button's text once the setup has ended without starting the
        //: installer: it closes the window.
        ui.cancelButton->setText(tr("Close"));
}

void TarvelWebSetup::on_langCombo_activated(int i)
{
    loadLanguage(ui.langCombo->itemData(i).toString());
}

void TarvelWebSetup::on_cancelButton_clicked()
{
    stopDownloadThread("the dialog's cancel button");
    reject();
}

void TarvelWebSetup::closeEvent(QCloseEvent *event)
{
    stopDownloadThread("the dialog's close box");
    QDialog::closeEvent(event);
}

void TarvelWebSetup::on_okButton_clicked()
{
    // Refused: the button stays enabled and each press repeats the line.
    if (!runPreflightChecks([this](const QString &line) { output(line); }, setupLog,
                            installedVersion, installedProductName))
        return;
    ui.okButton->setEnabled(false);
    if (setupLog)
        setupLog->write(QStringLiteral("installed copy: %1 %2")
                            .arg(installedProductName, versionText(installedVersion)));
    worker.start();
}

void TarvelWebSetup::reject()
{
    // Escape, unless a button or the close box was first.
    stopDownloadThread("the dialog was closed (Escape)");
    QDialog::reject();
}

void TarvelWebSetup::accept()
{
    stopDownloadThread("the dialog was closed");
    QDialog::accept();
}

void TarvelWebSetup::done(int r)
{
    stopDownloadThread("the dialog was closed");
    QDialog::done(r);
}

void TarvelWebSetup::loadLanguage(const QString &code)
{
    // The load result does not matter: a failed load leaves the translator
    // empty and the dialog shows its source texts.
    if (translator)
        (void)translator->load(QLatin1String(catalogueBase) + QLatin1Char('_') + code,
                               QLatin1String(catalogueFolder));
}

void TarvelWebSetup::fillLanguageList()
{
    const QStringList files = QDir(QLatin1String(catalogueFolder))
                                  .entryList({QLatin1String(catalogueBase) + QLatin1String("*.qm")},
                                             QDir::Files, QDir::Name | QDir::IgnoreCase);
    for (const QString &file : files) {
        QTranslator probe;
        if (!probe.load(file, QLatin1String(catalogueFolder)))
            continue;
        ui.langCombo->addItem(probe.translate("TarvelWebSetupClass", "Language"),
                              languageCode(file));
    }
    ui.langCombo->setCurrentIndex(0);
}

void TarvelWebSetup::stopDownloadThread(const char *cause)
{
    if (worker.isRunning()) {
        // Closed by the user: not a failure, whatever the worker records.
        stoppedByUser = true;
        if (setupLog)
            setupLog->write(QStringLiteral("stop: ") + QLatin1String(cause));
        worker.stop();
        worker.wait();
    }
}
