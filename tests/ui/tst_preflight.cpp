// The checks made when Start is pressed: the 64-bit refusal, the installed
// copy found through the machine-wide settings and its executable's version
// resource (with executables made by the mingw-w64 resource compiler), the
// report line, and the order in which the dialog does it all.
#include "installedcopy.h"
#include "preflightcheck.h"
#include "tarvelwebsetup.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace
{

// Read by this program's isWow64. Only dialogRefusesOn64BitWindows sets it, and that test's guard
// puts it back to false so later slots see a 32-bit host.
bool simulatedWow64 = false;

// The first line the worker adds to the message list. The dialog's report line, when there is one,
// comes before it.
const char connectingLine[] = "Connecting to the Update Service. Please wait.";
const char refusalLine[] = "Tarvel is not compatible with 64-bit Windows.";
// An endpoint the worker cannot reach, so every run that starts the worker ends with the service
// unreachable and never touches a real service.
const char unreachable[] = "http://127.0.0.1:1/cgi-bin/orvexa/cgi";

// TARVEL_PE_FIXTURES comes from the build. The fixtures may be absent, which the tests detect with
// QFile::exists and answer with QSKIP.
QString fixture(const QString &name)
{
    return QStringLiteral(TARVEL_PE_FIXTURES "/") + name;
}

// None writes no settings file at all. Empty writes the "path" key with empty text. Folder writes
// the folder with a trailing '/', and FolderWithoutSeparator writes it without one.
enum class PathValue { None, Empty, Folder, FolderWithoutSeparator };

} // namespace

// Needed so that addColumn<PathValue> and QFETCH can carry the enum through the data rows.
Q_DECLARE_METATYPE(PathValue)

// This program's own isWow64: the linker takes it and never pulls the
// platform library's (which is always false here), so that the refusal on
// 64-bit Windows can be exercised on this machine.
bool isWow64()
{
    return simulatedWow64;
}

class TestPreflight : public QObject
{
    Q_OBJECT

public:
    // The folder that main put last in XDG_CONFIG_DIRS, behind a missing one.
    explicit TestPreflight(const QString &xdgSystemDir)
        : xdgSystemDir(xdgSystemDir)
    {
    }

private slots:
    void xdgConfigDirsAreSearched();
    void executablePath();
    void detectInstalledCopy_data();
    void detectInstalledCopy();
    void reportLine_data();
    void reportLine();
    void dialogRefusesOn64BitWindows();
    void dialogReportsThenStartsWorker_data();
    void dialogReportsThenStartsWorker();

private:
    // Records an installed copy in settings of its own under root: the
    // "path" value as asked, and the given file (none when empty) installed
    // as bin/TARVEL.exe in the folder it names.
    bool installCopy(const QTemporaryDir &root, PathValue value, const QString &executable);

    QString xdgSystemDir;
};

// Both the native and the INI formats are pointed at the private settings folder for the system
// scope, so the detection code reads this root whichever format it uses. QSettings::setPath
// replaces the system folders for the rest of the process, so xdgConfigDirsAreSearched must run
// before the first installCopy. Slots run in declaration order, which keeps it first.
bool TestPreflight::installCopy(const QTemporaryDir &root, PathValue value,
                                const QString &executable)
{
    const QString settingsDir = root.filePath(QStringLiteral("settings"));
    QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, settingsDir);
    QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, settingsDir);
    const QString folder = root.filePath(QStringLiteral("Program Files/Tarvel"));
    if (value != PathValue::None) {
        // This is the same ORVEXA/TARVEL.conf path that xdgConfigDirsAreSearched writes under the
        // XDG folder.
        QSettings settings(settingsDir + QLatin1String("/ORVEXA/TARVEL.conf"),
                           QSettings::IniFormat);
        QString text;
        if (value == PathValue::Folder)
            text = folder + QLatin1Char('/');
        else if (value == PathValue::FolderWithoutSeparator)
            text = folder;
        settings.setValue(QStringLiteral("path"), text);
        // Without sync the file may not be on disk when detection reads it. The status check turns
        // a failed write into a failed QVERIFY instead of a row that looks like "nothing
        // recorded".
        settings.sync();
        if (settings.status() != QSettings::NoError)
            return false;
    }
    // No executable means no bin folder either, which is the "executable missing" row.
    if (executable.isEmpty())
        return true;
    // The executable goes under the folder even for None and Empty, where the settings do not lead
    // to it. For FolderWithoutSeparator the recorded text yields ".../Tarvelbin/TARVEL.exe", so
    // the copy placed here is not found.
    const QString target = folder + QLatin1String("/bin/TARVEL.exe");
    if (!QDir().mkpath(folder + QLatin1String("/bin")))
        return false;
    // "text" names no fixture. It writes a file that starts with MZ but is no PE image, for the
    // "not a PE file" row.
    if (executable == QLatin1String("text")) {
        QFile file(target);
        return file.open(QIODevice::WriteOnly) && file.write("MZ but nothing else") > 0;
    }
    return QFile::copy(fixture(executable), target);
}

void TestPreflight::xdgConfigDirsAreSearched()
{
    // main() pointed XDG_CONFIG_DIRS at a missing folder, then at this one.
    QVERIFY(QDir().mkpath(xdgSystemDir + QLatin1String("/ORVEXA")));
    QFile conf(xdgSystemDir + QLatin1String("/ORVEXA/TARVEL.conf"));
    QVERIFY(conf.open(QIODevice::WriteOnly));
    QVERIFY(conf.write("[General]\npath=/opt/orvexa/tarvel/\n") > 0);
    conf.close();
    // The folder comes back exactly as stored, trailing separator included.
    QCOMPARE(installedCopyFolder(), QStringLiteral("/opt/orvexa/tarvel/"));
}

void TestPreflight::executablePath()
{
    // The folder text is used as it stands and "bin/TARVEL.exe" is appended. That is why the
    // trailing '/' matters.
    QCOMPARE(installedExecutable(QStringLiteral("/opt/tarvel/")),
             QStringLiteral("/opt/tarvel/bin/TARVEL.exe"));
    // No separator is inserted.
    QCOMPARE(installedExecutable(QStringLiteral("/opt/tarvel")),
             QStringLiteral("/opt/tarvelbin/TARVEL.exe"));
}

void TestPreflight::detectInstalledCopy_data()
{
    QTest::addColumn<PathValue>("pathValue");
    QTest::addColumn<QString>("executable");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("line");

    const QString unknown = QStringLiteral("Unknown");
    QTest::newRow("nothing recorded") << PathValue::None << "tarvel64.exe" << unknown << "0.0.0.0"
                                      << "";
    QTest::newRow("empty path value") << PathValue::Empty << "tarvel64.exe" << unknown << "0.0.0.0"
                                      << "";
    QTest::newRow("installed copy")
        << PathValue::Folder << "tarvel64.exe"
        << "Tarvel"
        << "2.1.0.17"
        << "A version of Tarvel 2.1.0.17 is already installed on this computer.";
    QTest::newRow("32-bit installed copy")
        << PathValue::Folder << "tarvel32.exe"
        << "Tarvel"
        << "2.1.0.17"
        << "A version of Tarvel 2.1.0.17 is already installed on this computer.";
    QTest::newRow("non-ASCII name")
        << PathValue::Folder << "russian.exe" << QString::fromUtf8("Тарвел 𝔗") << "5.4.3.2"
        << QString::fromUtf8(
               "A version of Тарвел 𝔗 5.4.3.2 is already installed on this computer.");
    QTest::newRow("path without a trailing separator")
        << PathValue::FolderWithoutSeparator << "tarvel64.exe"
        << ""
        << "0.0.0.0"
        << "";
    QTest::newRow("executable missing") << PathValue::Folder << ""
                                        << ""
                                        << "0.0.0.0"
                                        << "";
    QTest::newRow("not a PE file") << PathValue::Folder << "text"
                                   << ""
                                   << "0.0.0.0"
                                   << "";
    QTest::newRow("no resources") << PathValue::Folder << "norsrc.exe"
                                  << ""
                                  << "0.0.0.0"
                                  << "";
    QTest::newRow("no version resource") << PathValue::Folder << "noversion.exe"
                                         << ""
                                         << "0.0.0.0"
                                         << "";
    // With no name read, the line still appears and holds two spaces: "A version of " plus an
    // empty name plus " 65535.0.10.65534".
    QTest::newRow("fixed block only")
        << PathValue::Folder << "fixedonly.exe"
        << ""
        << "65535.0.10.65534"
        << "A version of  65535.0.10.65534 is already installed on this computer.";
    QTest::newRow("no translation table")
        << PathValue::Folder << "notranslation.exe"
        << ""
        << "1.2.3.4"
        << "A version of  1.2.3.4 is already installed on this computer.";
    QTest::newRow("file version 0.0.0.0") << PathValue::Folder << "zero.exe"
                                          << "Tarvel"
                                          << "0.0.0.0"
                                          << "";
}

void TestPreflight::detectInstalledCopy()
{
    QFETCH(PathValue, pathValue);
    QFETCH(QString, executable);
    QFETCH(QString, name);
    QFETCH(QString, version);
    QFETCH(QString, line);
    // A "text" row builds its file in place, so it needs no fixture.
    if (!executable.isEmpty() && executable != QLatin1String("text") &&
        !QFile::exists(fixture(executable)))
        QSKIP("the PE fixtures were not built (mingw-w64 missing)");
    QTemporaryDir root;
    QVERIFY(root.isValid());
    QVERIFY(installCopy(root, pathValue, executable));

    InstalledVersion installed;
    // Preset so the test can show which rows leave the name untouched.
    QString productName = QStringLiteral("Unknown");
    // Qualified because the slot of the same name would otherwise hide the free function.
    QCOMPARE(::detectInstalledCopy(installed, productName), line);
    QCOMPARE(productName, name);
    QCOMPARE(QStringLiteral("%1.%2.%3.%4")
                 .arg(installed.major)
                 .arg(installed.minor)
                 .arg(installed.maintenance)
                 .arg(installed.build),
             version);
}

void TestPreflight::reportLine_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QList<int>>("version"); // major, minor, maintenance, build
    QTest::addColumn<QString>("line");
    QTest::newRow("plain") << "Tarvel" << QList<int>{2, 1, 0, 17}
                           << "A version of Tarvel 2.1.0.17 is already installed on this computer.";
    QTest::newRow("only the build")
        << "Tarvel" << QList<int>{0, 0, 0, 1}
        << "A version of Tarvel 0.0.0.1 is already installed on this computer.";
    // The name's %2 and %1 come through literally, so the name must not go through a later arg()
    // substitution.
    QTest::newRow("placeholders in the name stay")
        << "%2 Tarvel %1" << QList<int>{4, 3, 2, 1}
        << "A version of %2 Tarvel %1 4.3.2.1 is already installed on this computer.";
    // An all-zero version means nothing installed, and the line is empty.
    QTest::newRow("nothing installed") << "Tarvel" << QList<int>{0, 0, 0, 0} << "";
}

void TestPreflight::reportLine()
{
    QFETCH(QString, name);
    QFETCH(QList<int>, version);
    QFETCH(QString, line);
    InstalledVersion installed;
    installed.major = version[0];
    installed.minor = version[1];
    installed.maintenance = version[2];
    installed.build = version[3];
    QCOMPARE(installedCopyLine(name, installed), line);
}

void TestPreflight::dialogRefusesOn64BitWindows()
{
    QTemporaryDir root;
    QVERIFY(root.isValid());
    // A copy whose executable has no version, so detection would add no line of its own.
    QVERIFY(installCopy(root, PathValue::Folder, QStringLiteral("text")));
    simulatedWow64 = true;
    // The destructor restores the flag even when a QVERIFY returns early.
    struct Restore {
        ~Restore() { simulatedWow64 = false; }
    } restore;

    TarvelWebSetup dialog;
    auto *start = dialog.findChild<QToolButton *>(QStringLiteral("okButton"));
    auto *list = dialog.findChild<QListWidget *>(QStringLiteral("listWidget"));
    QVERIFY(start && list);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // Each click adds one refusal line. Start stays enabled, the worker is never started (neither
    // running nor finished), and the dialog stays open.
    QTest::mouseClick(start, Qt::LeftButton);
    QTest::mouseClick(start, Qt::LeftButton);
    QCOMPARE(list->count(), 2);
    QCOMPARE(list->item(0)->text(), QLatin1String(refusalLine));
    QCOMPARE(list->item(1)->text(), QLatin1String(refusalLine));
    QVERIFY(start->isEnabled());
    QVERIFY(!dialog.downloadThread().isRunning());
    QVERIFY(!dialog.downloadThread().isFinished());
    QVERIFY(dialog.isVisible());
}

void TestPreflight::dialogReportsThenStartsWorker_data()
{
    QTest::addColumn<PathValue>("pathValue");
    QTest::addColumn<QString>("executable");
    QTest::addColumn<QStringList>("firstLines");
    QTest::newRow("installed copy")
        << PathValue::Folder << "tarvel64.exe"
        << QStringList{QStringLiteral(
                           "A version of Tarvel 2.1.0.17 is already installed on this computer."),
                       QLatin1String(connectingLine)};
    QTest::newRow("nothing installed")
        << PathValue::None << "" << QStringList{QLatin1String(connectingLine)};
    // The executable exists but has no version, so no report line appears and the connecting line
    // comes first.
    QTest::newRow("executable without version")
        << PathValue::Folder << "noversion.exe" << QStringList{QLatin1String(connectingLine)};
}

void TestPreflight::dialogReportsThenStartsWorker()
{
    QFETCH(PathValue, pathValue);
    QFETCH(QString, executable);
    QFETCH(QStringList, firstLines);
    if (!executable.isEmpty() && !QFile::exists(fixture(executable)))
        QSKIP("the PE fixtures were not built (mingw-w64 missing)");
    QTemporaryDir root;
    QVERIFY(root.isValid());
    QVERIFY(installCopy(root, pathValue, executable));

    TarvelWebSetup dialog;
    // Set before Start is clicked, so the worker's first attempt already goes to the unreachable
    // endpoint.
    dialog.downloadThread().setServiceEndpoint(QLatin1String(unreachable));
    auto *start = dialog.findChild<QToolButton *>(QStringLiteral("okButton"));
    auto *list = dialog.findChild<QListWidget *>(QStringLiteral("listWidget"));
    QVERIFY(start && list);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTest::mouseClick(start, Qt::LeftButton);
    // Start is disabled synchronously by the click, before any event loop runs.
    QVERIFY(!start->isEnabled());
    // The worker may already have finished by the time of this check, so either state passes.
    QVERIFY(dialog.downloadThread().isRunning() || dialog.downloadThread().isFinished());
    // The report comes before any line of the worker, which ends with the
    // service unreachable: the dialog keeps its lines.
    QTRY_VERIFY_WITH_TIMEOUT(list->count() > 0 &&
                                 list->item(list->count() - 1)->text() == QLatin1String("Done."),
                             30000);
    QVERIFY(dialog.isVisible());
    // Only the leading lines are compared. The worker's later lines depend on how its attempt
    // fails.
    QVERIFY(list->count() >= firstLines.size());
    QStringList shown;
    for (int i = 0; i < firstLines.size(); ++i)
        shown << list->item(i)->text();
    QCOMPARE(shown, firstLines);
    // After the failed run Start stays disabled.
    QVERIFY(!start->isEnabled());
}

// This main replaces QTEST_MAIN because XDG_CONFIG_DIRS must be set before QApplication exists and
// before anything reads settings.
int main(int argc, char **argv)
{
    // Before anything reads settings: the machine-wide folders are a missing
    // one and a private one.
    QTemporaryDir xdg;
    // Without a temporary folder the settings could fall back to the machine's real ones, so the
    // program exits with 1 instead.
    if (!xdg.isValid())
        return 1;
    const QString system = xdg.filePath(QStringLiteral("system"));
    // The list is colon-separated. The missing folder comes first so the test shows that the
    // search goes past it to the private one.
    qputenv("XDG_CONFIG_DIRS",
            QFile::encodeName(xdg.filePath(QStringLiteral("missing")) + QLatin1Char(':') + system));
    QApplication app(argc, argv);
    TestPreflight test(system);
    // xdg outlives qExec and removes both folders only when main returns.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_preflight.moc"
