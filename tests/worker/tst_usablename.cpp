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

// Separators "/" and "\" both split folders. A name that stays inside the folder is accepted, and
// so are dots that are not a whole component ("..setup..exe", "./"). Any ".." is refused, even
// "docs/.." which ends at the folder itself.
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
    // Windows opens a device for these names, in any folder and with any extension.
    QTest::newRow("device CON") << "CON" << false;
    QTest::newRow("device nul, lower case") << "nul" << false;
    QTest::newRow("device with an extension") << "nul.txt" << false;
    QTest::newRow("device with two extensions") << "Aux.tar.gz" << false;
    QTest::newRow("device PRN") << "prn" << false;
    QTest::newRow("device COM1") << "COM1" << false;
    QTest::newRow("device com9.dll") << "com9.dll" << false;
    QTest::newRow("device LPT1") << "lpt1" << false;
    QTest::newRow("device LPT9") << "LPT9.log" << false;
    QTest::newRow("device as a folder") << "docs/CON/readme.txt" << false;
    QTest::newRow("device as a folder, backslashes") << "docs\\aux\\x.dll" << false;
    // Blanks and dots after the device part are expected not to hide it: "con . .txt" counts as
    // CON.
    QTest::newRow("device with trailing blanks and dots") << "con . .txt" << false;
    // A colon after a name is refused as a stream name, alone, after a folder, or with a stream
    // type.
    QTest::newRow("alternate data stream") << "notes:hidden" << false;
    QTest::newRow("stream of a file in a folder") << "docs/setup.exe:hidden" << false;
    QTest::newRow("stream type") << "setup.exe::$DATA" << false;
    // Only a whole base name counts as a device, and COM and LPT need exactly one digit from 1 to
    // 9.
    QTest::newRow("device name inside a longer name") << "console.txt" << true;
    QTest::newRow("COM without a digit") << "com.dll" << true;
    QTest::newRow("COM10 is no device") << "com10.txt" << true;
    QTest::newRow("LPT0 is no device") << "lpt0" << true;
    QTest::newRow("device name as an extension") << "readme.con" << true;
}

void TestUsableName::names()
{
    QFETCH(QString, name);
    QFETCH(bool, usable);
    // Each row runs isUsableName once and compares the result with the row's expected column.
    QCOMPARE(isUsableName(name), usable);
}

QTEST_GUILESS_MAIN(TestUsableName)
#include "tst_usablename.moc"
