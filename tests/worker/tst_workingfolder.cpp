// The working folder: a private GUID-named folder directly in the temporary
// directory, replaced per attempt and removed completely, touching nothing
// it did not create.
#include "workingfolder.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

class TestWorkingFolder : public QObject
{
    Q_OBJECT

private slots:
    // Taken once, before init redirects TMPDIR, so that each test's own temporary directory is
    // made in the real one.
    void initTestCase() { systemTemp = QDir::tempPath(); }
    void init();
    void cleanup();
    void noFolderAtFirst();
    void freshPrivateGuidFolder();
    void nextAttemptReplacesFolder();
    void removesHiddenFilesInSubfolders();
    void leavesEverythingElseAlone();
    void folderThatCannotBeCreated_data();
    void folderThatCannotBeCreated();

private:
    bool touch(const QString &path);
    QString systemTemp;
    // Per-test directory that TMPDIR points to during the test; resetting it deletes it along with
    // anything left inside.
    QScopedPointer<QTemporaryDir> temp;
};

// Creates or truncates the file with one byte; true only when both opening and writing succeed.
bool TestWorkingFolder::touch(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("x", 1) == 1;
}

void TestWorkingFolder::init()
{
    // Not under the previous test's TMPDIR, which goes away with its folder.
    temp.reset(new QTemporaryDir(systemTemp + QStringLiteral("/tarvel-test-XXXXXX")));
    QVERIFY(temp->isValid());
    qputenv("TMPDIR", QFile::encodeName(temp->path()));
    // QDir::tempPath gives the canonical path, so this only passes once Qt reads the new TMPDIR.
    QCOMPARE(QDir::tempPath(), QDir(temp->path()).canonicalPath());
}

void TestWorkingFolder::cleanup()
{
    // The working folder goes first, so that the shared workingFolder reads "." again for the next
    // test. Its result is ignored because some tests have already removed it.
    removeWorkingFolder();
    temp.reset();
}

void TestWorkingFolder::noFolderAtFirst()
{
    // workingFolder reads "." while no folder exists. Removing then reports false and must leave
    // the current directory standing.
    QCOMPARE(workingFolder.path(), QStringLiteral("."));
    QVERIFY(!removeWorkingFolder());
    QVERIFY(QFileInfo::exists(QStringLiteral(".")));
}

void TestWorkingFolder::freshPrivateGuidFolder()
{
    QVERIFY(prepareWorkingFolder());
    QVERIFY(hasWorkingFolder());
    const QFileInfo info(workingFolder.absolutePath());
    QVERIFY(info.isDir());
    QCOMPARE(info.absolutePath(), QDir::tempPath());
    static const QRegularExpression guid(
        QStringLiteral("^\\{[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\}$"));
    QVERIFY2(guid.match(info.fileName()).hasMatch(), qPrintable(info.fileName()));
    // Owner only: mode 0700.
    const QFileDevice::Permissions ownerGroupOther(0x70ff);
    QCOMPARE(info.permissions() & ownerGroupOther,
             QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QVERIFY(
        workingFolder.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
}

void TestWorkingFolder::nextAttemptReplacesFolder()
{
    QVERIFY(prepareWorkingFolder());
    const QString first = workingFolder.absolutePath();
    QVERIFY(touch(workingFolder.filePath(QStringLiteral("setup.exe"))));
    // Preparing again drops the first folder along with its file and picks a new name.
    QVERIFY(prepareWorkingFolder());
    const QString second = workingFolder.absolutePath();
    QVERIFY(first != second);
    QVERIFY(!QFileInfo::exists(first));
    QVERIFY(QFileInfo(second).isDir());
    QVERIFY(removeWorkingFolder());
    QVERIFY(!QFileInfo::exists(second));
    QCOMPARE(workingFolder.path(), QStringLiteral("."));
}

void TestWorkingFolder::removesHiddenFilesInSubfolders()
{
    QVERIFY(prepareWorkingFolder());
    const QString root = workingFolder.absolutePath();
    // Hidden entries in nested folders are missed by a listing that lacks QDir::Hidden.
    QVERIFY(workingFolder.mkpath(QStringLiteral("sub/.hidden-dir")));
    QVERIFY(touch(workingFolder.filePath(QStringLiteral("sub/.hidden"))));
    QVERIFY(touch(workingFolder.filePath(QStringLiteral("sub/.hidden-dir/file"))));
    QVERIFY(touch(workingFolder.filePath(QStringLiteral(".top"))));
    QVERIFY(removeWorkingFolder());
    QVERIFY(!QFileInfo::exists(root));
    // A tree that is already gone counts as removed.
    QVERIFY(removeDirectoryTree(root)); // already gone
}

void TestWorkingFolder::leavesEverythingElseAlone()
{
    const QString neighbour = temp->filePath(QStringLiteral("neighbour.txt"));
    QVERIFY(touch(neighbour));
    QTemporaryDir outside;
    QVERIFY(outside.isValid());
    const QString precious = outside.filePath(QStringLiteral("precious"));
    QVERIFY(touch(precious));

    QVERIFY(prepareWorkingFolder());
    // A link inside the folder is removed as a link; its target stays.
    QVERIFY(QFile::link(outside.path(), workingFolder.filePath(QStringLiteral("link"))));
    QVERIFY(removeWorkingFolder());
    QVERIFY(QFileInfo::exists(neighbour));
    QVERIFY(QFileInfo::exists(precious));
    // The surrounding temporary directory survives, so only the GUID folder was deleted.
    QVERIFY(QFileInfo(temp->path()).isDir());
}

void TestWorkingFolder::folderThatCannotBeCreated_data()
{
    QTest::addColumn<bool>("isFile");
    // Qt gives an empty temporary path for a directory that does not exist.
    QTest::newRow("temporary directory is a file") << true;
    QTest::newRow("temporary directory does not exist") << false;
}

void TestWorkingFolder::folderThatCannotBeCreated()
{
    QFETCH(bool, isFile);
    // TMPDIR points either at a regular file or at nothing.
    const QString notADir = temp->filePath(QStringLiteral("file"));
    if (isFile)
        QVERIFY(touch(notADir));
    qputenv("TMPDIR", QFile::encodeName(notADir));
    // Never the current directory instead: it is where the test runs from.
    const QString current = temp->filePath(QStringLiteral("current"));
    QVERIFY(QDir().mkpath(current));
    const QString previous = QDir::currentPath();
    // Runs from an empty folder, so any fallback into "." would leave entries there. The previous
    // directory is restored before any check can fail.
    QVERIFY(QDir::setCurrent(current));
    const bool prepared = prepareWorkingFolder();
    QVERIFY(QDir::setCurrent(previous));
    // Preparing still succeeds without a folder; hasWorkingFolder is false and the path stays ".".
    QVERIFY(prepared);
    QVERIFY(!hasWorkingFolder());
    QCOMPARE(workingFolder.path(), QStringLiteral("."));
    QVERIFY(!removeWorkingFolder());
    // The file, or its absence, is left as it was.
    QCOMPARE(QFileInfo(notADir).isFile(), isFile);
    QVERIFY(
        QDir(current).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
}

QTEST_GUILESS_MAIN(TestWorkingFolder)
#include "tst_workingfolder.moc"
