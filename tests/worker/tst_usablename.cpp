// Names from the service may only name something inside the working folder.
#include "usablename.h"

#include <QTest>

class TestUsableName : public QObject
{
    Q_OBJECT

private slots:
    void names_data();
    void names();
};

void TestUsableName::names_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("usable");
    QTest::newRow("plain") << "setup.exe" << true;
    QTest::newRow("subfolder") << "docs/readme.txt" << true;
    QTest::newRow("windows subfolder") << "docs\\readme.txt" << true;
    QTest::newRow("dots in a name") << "..setup..exe" << true;
    QTest::newRow("dot component") << "./setup.exe" << true;
    QTest::newRow("guid id") << "{8e3c0c52-56a8-4bb0-9a0f-1f2b9a3c4d5e}" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("absolute") << "/etc/passwd" << false;
    QTest::newRow("backslash root") << "\\Windows\\evil.dll" << false;
    QTest::newRow("unc") << "\\\\server\\share\\x.exe" << false;
    QTest::newRow("drive absolute") << "C:/Windows/evil.dll" << false;
    QTest::newRow("drive relative") << "c:evil.dll" << false;
    QTest::newRow("parent") << ".." << false;
    QTest::newRow("climbs out") << "../setup.exe" << false;
    QTest::newRow("climbs out midway") << "docs/../../setup.exe" << false;
    QTest::newRow("climbs out with backslashes") << "docs\\..\\..\\setup.exe" << false;
    QTest::newRow("trailing parent") << "docs/.." << false;
}

void TestUsableName::names()
{
    QFETCH(QString, name);
    QFETCH(bool, usable);
    QCOMPARE(isUsableName(name), usable);
}

QTEST_GUILESS_MAIN(TestUsableName)
#include "tst_usablename.moc"
