// Entry point: style and display scaling, application, the setup log, the
// setup dialog run modally. The exit code is the dialog's exit status: 1 after
// a failed setup, 0 otherwise.
#include "displayscaling.h"
#include "dllsearch.h"
#include "setuplog.h"
#include "tarvelwebsetup.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    // First of all: no DLL from the program's own (download) folder.
    restrictDllSearchPath();
    // Chosen before the application exists so that it is applied on creation;
    // an unknown name (any system but Windows) keeps the default style.
    QApplication::setStyle(QStringLiteral("WindowsVista"));
    // Like the style, read when the application is created.
    setUpDisplayScaling();
    QApplication app(argc, argv);
    // A log that cannot be made leaves the setup working without one.
    SetupLog log;
    (void)log.open(QStringLiteral("TarvelWebSetup"));
    TarvelWebSetup dialog;
    dialog.setSetupLog(&log);
    dialog.installTranslator();
    dialog.exec();
    const int status = dialog.exitStatus();
    log.write(QStringLiteral("exit status: %1").arg(status));
    return status;
}
