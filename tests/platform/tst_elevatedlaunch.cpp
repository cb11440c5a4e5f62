// The POSIX stand-in for the elevated launch: what runs (scripts through their
// interpreter, PE files through wine), what fails at once, that the call waits
// for the program and reports its exit status, and that the path never reaches
// a shell.
#include "elevatedlaunch.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace
{

// Fails if any one of opening, writing the whole content or setting the permissions fails; the
// file is closed when it goes out of scope.
bool writeFile(const QString &path, const QByteArray &content, QFile::Permissions permissions)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size() &&
           file.setPermissions(permissions);
}

// Owner read and write without execute, as a freshly downloaded file has; ownerAll adds the
// owner's execute bit.
const QFile::Permissions ownerReadWrite = QFile::ReadOwner | QFile::WriteOwner;
const QFile::Permissions ownerAll = ownerReadWrite | QFile::ExeOwner;

} // namespace

class TestElevatedLaunch : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void executeAndWait_data();
    void executeAndWait();
    void waitsForTheProgram();
    void runsInTheGivenFolder();
    void runElevatedMakesTheFileExecutable();
    void pathNeverReachesAShell();
    void relativePathLikeAnOption();
    void peFileThroughWine();
    void peFileWithoutWineFailsAtOnce();
    void ignoredSigpipeIsNotPassedOn();

private:
    // Returns an empty string when the file could not be written, which is why every caller
    // verifies that the path is not empty.
    QString script(const QString &name, const QByteArray &body,
                   QFile::Permissions permissions = ownerAll);

    // One temporary folder shared by all tests and removed with the test object, so file names
    // must differ between tests.
    QTemporaryDir dir;
};

void TestElevatedLaunch::initTestCase()
{
    // initTestCase runs before any test, so an unusable folder stops them all.
    QVERIFY(dir.isValid());
}

QString TestElevatedLaunch::script(const QString &name, const QByteArray &body,
                                   QFile::Permissions permissions)
{
    const QString path = dir.filePath(name);
    if (!writeFile(path, body, permissions))
        return QString();
    return path;
}

void TestElevatedLaunch::executeAndWait_data()
{
    // In the rows, an empty name sends a path inside the folder that is never created.
    QTest::addColumn<QString>("name"); // empty: the file is not created
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("executable");
    QTest::addColumn<QString>("parameters");
    QTest::addColumn<bool>("started");
    // -1 means the call must leave the sentinel in code unchanged.
    QTest::addColumn<int>("exitCode"); // -1: left untouched

    QTest::newRow("script exit 0")
        << "zero.sh" << QByteArray("#!/bin/sh\nexit 0\n") << true << "" << true << 0;
    QTest::newRow("script exit 3")
        << "three.sh" << QByteArray("#!/bin/sh\nexit 3\n") << true << "" << true << 3;
    QTest::newRow("other interpreter")
        << "py" << QByteArray("#!/usr/bin/env perl\nexit 7;\n") << true << "" << true << 7;
    // The script kills itself with SIGTERM (15), and the expected status is 128 + 15 = 143, in the
    // way a shell reports a signal.
    QTest::newRow("killed by a signal")
        << "term.sh" << QByteArray("#!/bin/sh\nkill -TERM $$\n") << true << "" << true << 128 + 15;
    QTest::newRow("missing interpreter")
        << "bad.sh" << QByteArray("#!/nonexistent/shell\n") << true << "" << false << -1;
    QTest::newRow("not executable")
        << "plain.sh" << QByteArray("#!/bin/sh\nexit 0\n") << false << "" << false << -1;
    // The literal is split in two so the \x7f escape does not swallow the hex digit E that
    // follows.
    QTest::newRow("neither script nor PE") << "data.bin"
                                           << QByteArray("\x7f"
                                                         "ELF not really")
                                           << true << "" << false << -1;
    QTest::newRow("empty file") << "empty" << QByteArray() << true << "" << false << -1;
    // A non-empty parameter string makes the call return false and leaves the exit code untouched.
    QTest::newRow("parameters given")
        << "params.sh" << QByteArray("#!/bin/sh\nexit 0\n") << true << "/S" << false << -1;
    QTest::newRow("missing file") << "" << QByteArray() << true << "" << false << -1;
}

void TestElevatedLaunch::executeAndWait()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(bool, executable);
    QFETCH(QString, parameters);
    QFETCH(bool, started);
    QFETCH(int, exitCode);
    // Only the "py" row needs perl; without it that row is skipped rather than failed.
    if (name == QLatin1String("py") &&
        QStandardPaths::findExecutable(QStringLiteral("perl")).isEmpty())
        QSKIP("perl is not installed");

    QString path = dir.filePath(QStringLiteral("does-not-exist.sh"));
    if (!name.isEmpty()) {
        path = script(name, content, executable ? ownerAll : ownerReadWrite);
        QVERIFY(!path.isEmpty());
    }
    const std::wstring file = path.toStdWString();
    const std::wstring params = parameters.toStdWString();
    // Sentinel value: a call that writes no exit code leaves it in place, which the last
    // comparison checks.
    unsigned long code = 0xdeadbeef;
    QCOMPARE(::executeAndWait(nullptr, L"runas", file.c_str(),
                              parameters.isEmpty() ? nullptr : params.c_str(), nullptr, &code),
             started);
    QCOMPARE(code, exitCode < 0 ? 0xdeadbeefUL : static_cast<unsigned long>(exitCode));
}

void TestElevatedLaunch::waitsForTheProgram()
{
    // The script sleeps one second before it writes the marker. A return after at least 900 ms,
    // with the marker present, shows that the call waited for the program to exit; the 100 ms
    // margin allows for timer coarseness.
    const QString marker = dir.filePath(QStringLiteral("finished"));
    const QString path = script(QStringLiteral("slow.sh"),
                                "#!/bin/sh\nsleep 1\necho done > \"" + marker.toUtf8() + "\"\n");
    QVERIFY(!path.isEmpty());
    QElapsedTimer timer;
    timer.start();
    QVERIFY(
        ::executeAndWait(nullptr, nullptr, path.toStdWString().c_str(), nullptr, nullptr, nullptr));
    QVERIFY(timer.elapsed() >= 900);
    QVERIFY(QFile::exists(marker));
}

void TestElevatedLaunch::runsInTheGivenFolder()
{
    // The space in the folder name checks that the folder is passed on as one argument.
    const QString folder = dir.filePath(QStringLiteral("work folder"));
    QVERIFY(QDir().mkpath(folder));
    const QString out = dir.filePath(QStringLiteral("pwd.txt"));
    const QString path =
        script(QStringLiteral("pwd.sh"), "#!/bin/sh\npwd -P > \"" + out.toUtf8() + "\"\n");
    QVERIFY(!path.isEmpty());
    QVERIFY(::executeAndWait(nullptr, nullptr, path.toStdWString().c_str(), nullptr,
                             folder.toStdWString().c_str(), nullptr));
    QFile file(out);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // pwd -P resolves symbolic links, so the folder is compared in canonical form; this still
    // matches when the temporary folder lies under a symlink.
    QCOMPARE(QString::fromUtf8(file.readAll()).trimmed(), QFileInfo(folder).canonicalFilePath());

    // A folder that does not exist: nothing runs.
    QVERIFY(!::executeAndWait(nullptr, nullptr, path.toStdWString().c_str(), nullptr,
                              L"/nonexistent/folder", nullptr));
}

void TestElevatedLaunch::runElevatedMakesTheFileExecutable()
{
    // A downloaded installer has no execute permission.
    const QString marker = dir.filePath(QStringLiteral("installed"));
    // Written without execute permission; after the run, the owner must have the execute bit and
    // others must not.
    const QString path =
        script(QStringLiteral("setup.sh"), "#!/bin/sh\ntouch \"" + marker.toUtf8() + "\"\nexit 5\n",
               ownerReadWrite);
    QVERIFY(!path.isEmpty());
    unsigned long exitCode = 0;
    QVERIFY(::runElevated(nullptr, path.toStdWString().c_str(), nullptr, nullptr, &exitCode));
    QVERIFY(QFile::exists(marker));
    QCOMPARE(exitCode, 5ul);
    QVERIFY(QFileInfo(path).permissions().testFlag(QFile::ExeOwner));
    QVERIFY(!QFileInfo(path).permissions().testFlag(QFile::ExeOther));

    // An empty path, a null path and a missing file all fail. The last case, with a preset 12345,
    // shows that a failed call writes no exit code.
    QVERIFY(!::runElevated(nullptr, L"", nullptr, nullptr));
    QVERIFY(!::runElevated(nullptr, nullptr, nullptr, nullptr));
    exitCode = 12345;
    QVERIFY(!::runElevated(nullptr, dir.filePath(QStringLiteral("gone.exe")).toStdWString().c_str(),
                           nullptr, nullptr, &exitCode));
    QCOMPARE(exitCode, 12345ul);
}

void TestElevatedLaunch::pathNeverReachesAShell()
{
    // The name holds a space, a semicolon, $(...), backquotes and quotes. If any shell parsed the
    // path, the touch commands would create files in the current folder, which is set to the test
    // folder just below.
    const QString name = QStringLiteral("a b;$(touch injected)`touch injected2` 'c'.sh");
    const QString path = script(name, "#!/bin/sh\nexit 9\n");
    QVERIFY(!path.isEmpty());
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));
    unsigned long code = 0;
    const bool ran =
        ::executeAndWait(nullptr, nullptr, path.toStdWString().c_str(), nullptr, nullptr, &code);
    // The current folder is restored before the verdict is checked, because a failing QVERIFY
    // returns at once and would otherwise leave it changed for later tests.
    QVERIFY(QDir::setCurrent(before));
    QVERIFY(ran);
    QCOMPARE(code, 9UL);
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("injected"))));
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("injected2"))));
}

void TestElevatedLaunch::relativePathLikeAnOption()
{
    // A file literally named --help in the current folder: the relative path must be run as that
    // file, not taken as an option, and status 4 proves the script ran.
    QVERIFY(!script(QStringLiteral("--help"), "#!/bin/sh\nexit 4\n").isEmpty());
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));
    unsigned long code = 0;
    const bool ran = ::executeAndWait(nullptr, nullptr, L"--help", nullptr, nullptr, &code);
    QVERIFY(QDir::setCurrent(before));
    QVERIFY(ran);
    QCOMPARE(code, 4UL);
}

void TestElevatedLaunch::peFileThroughWine()
{
    // TARVEL_PE_FIXTURES is a folder path fixed at build time; the test is skipped when the
    // fixture or wine is absent.
    const QString exe = QStringLiteral(TARVEL_PE_FIXTURES "/tarvel64.exe");
    if (!QFile::exists(exe))
        QSKIP("the PE fixtures were not built (mingw-w64 missing)");
    if (QStandardPaths::findExecutable(QStringLiteral("wine")).isEmpty())
        QSKIP("wine is not installed");
    // A private Wine prefix: creating it takes several seconds the first time.
    QTemporaryDir prefix;
    QVERIFY(prefix.isValid());
    // A private prefix keeps the user's own Wine setup untouched, and WINEDEBUG=-all silences
    // Wine's log output.
    qputenv("WINEPREFIX", prefix.path().toLocal8Bit());
    qputenv("WINEDEBUG", "-all");
    const QString copy = dir.filePath(QStringLiteral("installer.exe"));
    QVERIFY(QFile::copy(exe, copy));
    unsigned long code = 0;
    QVERIFY(
        ::executeAndWait(nullptr, L"runas", copy.toStdWString().c_str(), nullptr, nullptr, &code));
    QCOMPARE(code, 42UL);
    // wineserver may outlive the program for a few seconds; it ends by itself.
}

void TestElevatedLaunch::peFileWithoutWineFailsAtOnce()
{
    const QString path =
        script(QStringLiteral("setup.exe"), QByteArray("MZ") + QByteArray(62, '\0'));
    QVERIFY(!path.isEmpty());
    QTemporaryDir emptyBin;
    QVERIFY(emptyBin.isValid());
    const QByteArray oldPath = qgetenv("PATH");
    // With PATH set to an empty folder, wine cannot be found; PATH is restored before the verdict
    // so that a failure does not leak the change to other tests.
    qputenv("PATH", emptyBin.path().toLocal8Bit());
    QElapsedTimer timer;
    timer.start();
    const bool ran =
        ::executeAndWait(nullptr, nullptr, path.toStdWString().c_str(), nullptr, nullptr, nullptr);
    qputenv("PATH", oldPath);
    QVERIFY(!ran);
    // Nothing was started, so nothing was waited for: far below any wait for a
    // program, with room for a loaded machine.
    QVERIFY2(timer.elapsed() < 10000, qPrintable(QString::number(timer.elapsed())));
}

void TestElevatedLaunch::ignoredSigpipeIsNotPassedOn()
{
    // The SOAP client ignores SIGPIPE; the installer must get the default.
    const QString status = dir.filePath(QStringLiteral("sigignored"));
    const QString path =
        script(QStringLiteral("sigpipe.sh"),
               "#!/bin/sh\ngrep SigIgn /proc/$$/status > \"" + status.toUtf8() + "\"\n");
    QVERIFY(!path.isEmpty());
    // An ignored signal stays ignored across exec, so the call must reset SIGPIPE for the child;
    // the previous disposition is restored afterwards.
    void (*previous)(int) = std::signal(SIGPIPE, SIG_IGN);
    const bool started =
        ::executeAndWait(nullptr, nullptr, path.toStdWString().c_str(), nullptr, nullptr, nullptr);
    std::signal(SIGPIPE, previous);
    QVERIFY(started);
    QFile file(status);
    QVERIFY(file.open(QIODevice::ReadOnly));
    bool ok = false;
    // The SigIgn line of /proc/PID/status holds a hex mask after the colon, for example
    // "SigIgn:\t0000000000001000"; bit n-1 stands for signal n, so SIGPIPE (13) is bit 12.
    const qulonglong ignored = file.readAll().split(':').value(1).trimmed().toULongLong(&ok, 16);
    QVERIFY(ok);
    QCOMPARE(ignored & (1ull << (SIGPIPE - 1)), 0ull);
}

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestElevatedLaunch)
#include "tst_elevatedlaunch.moc"
