// Entry point: style, application, the setup dialog run modally. The exit code
// is the dialog's result, which is 0 on every path.
#include "dllsearch.h"
#include "tarvelwebsetup.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    // First of all: no DLL from the program's own (download) folder.
    restrictDllSearchPath();
    // Chosen before the application exists so that it is applied on creation;
    // an unknown name (any system but Windows) keeps the default style.
    QApplication::setStyle(QStringLiteral("WindowsVista"));
    QApplication app(argc, argv);
    TarvelWebSetup dialog;
    dialog.installTranslator();
    return dialog.exec();
}
