// TarvelWebSetup: the program's only window. It shows the worker's status lines
// and progress, switches the interface language, runs the pre-flight checks and
// starts the worker when the user presses Start, and closes itself when the
// worker has finished. Every way of closing it (cancel, close box, Escape, the
// worker's end) first stops the worker and waits for its thread, then ends the
// dialog with result 0.
#pragma once

#include "downloadthread.h"
#include "installedversion.h"
#include "ui_tarvelwebsetup.h"

#include <QDialog>
#include <QString>

class QTranslator;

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

protected:
    void changeEvent(QEvent *event) override;

private slots:
    void output(const QString &str);
    void progressSetRange(int minimum, int maximum);
    void progressSetValue(int value);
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
    void stopDownloadThread();

    QTranslator *translator = nullptr;
    InstalledVersion installedVersion;
    QString installedProductName;
    Ui::TarvelWebSetupClass ui;
    DownloadThread worker;
};
