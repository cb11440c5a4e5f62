// TarvelWebSetup: the program's only window. It shows the worker's status lines
// and progress (share, bytes and time left), switches the interface language,
// runs the pre-flight checks and starts the worker when the user presses
// Start. When the worker has finished it closes itself only if the installer
// ran; after any other ending its lines stay on screen (a failure's last line
// names the setup log) and the cancel button, now "Close", closes it. Every
// way of closing it first stops the worker and waits for its thread, then
// ends the dialog with result 0; exitStatus() is what the process returns.
// It is usable with the keyboard alone (Tab through every control, Space or
// Enter on the focused button, Escape to cancel), names each control for
// screen readers (the progress text is the bar's description) and draws its
// pictures sharp on scaled displays.
#pragma once

#include "downloadthread.h"
#include "installedversion.h"
#include "progressscale.h"
#include "rateestimate.h"
#include "ui_tarvelwebsetup.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QLocale>
#include <QString>

#include <memory>

class QTranslator;
class TaskbarProgress;
class SetupLog;

class TarvelWebSetup : public QDialog
{
    Q_OBJECT

public:
    explicit TarvelWebSetup(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~TarvelWebSetup() override;

    // Installs the dialog's translator in the application; main calls it once.
    void installTranslator();

    // The worker, for callers that set it up before Start (tests, tools).
    DownloadThread &downloadThread() { return worker; }

    // The run's log, handed to the worker too; none by default. Must outlive
    // the dialog.
    void setSetupLog(SetupLog *log);

    // 0 when the installer ran, nothing newer was offered, or the user closed
    // the dialog before the worker had finished; 1 after a failure.
    int exitStatus() const;

protected:
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private slots:
    void output(const QString &str);
    void downloadStarted(qint64 bytesTotal);
    void downloadProgress(qint64 bytesReceived, qint64 bytesTotal);
    void download_thread_finished();
    void on_langCombo_activated(int i);
    void on_cancelButton_clicked();
    void on_okButton_clicked();
    void reject() override;
    void accept() override;
    void done(int r) override;

private:
    void loadLanguage(const QString &code);
    void fillLanguageList();
    // cause names who stopped the worker, for the setup log.
    void stopDownloadThread(const char *cause);
    // The loaded catalogue's language, for numbers in the progress text.
    QLocale catalogueLocale() const;
    void showProgressText();
    void retranslateEnding();
    // The taskbar button's progress, made for the window when first needed.
    TaskbarProgress &taskbarProgress();

    QTranslator *translator = nullptr;
    InstalledVersion installedVersion;
    QString installedProductName;
    Ui::TarvelWebSetupClass ui;
    DownloadThread worker;
    SetupLog *setupLog = nullptr;
    bool workerFinished = false;
    bool stoppedByUser = false;
    // The progress bar counts in scaled units; the text counts bytes.
    ProgressScale progressScale;
    qint64 bytesReceived = 0;
    RateEstimate rate;
    QElapsedTimer downloadClock;
    std::unique_ptr<TaskbarProgress> taskbar;
};
