// The setup dialog: its form as built, its message list, keyboard-only use,
// and the ways it closes, with and without a running worker.
#include "setuplog.h"
#include "tarvelwebsetup.h"

#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMetaMethod>
#include <QProgressBar>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

namespace
{
// The worker's first output line; the tests that must hold the worker while it runs wait for this
// line.
const char connectingLine[] = "Connecting to the Update Service. Please wait.";
// A loopback endpoint on port 1; the tests that start a run there expect the query to fail and the
// run to end with status 1.
const char unreachable[] = "http://127.0.0.1:1/cgi-bin/orvexa/cgi";

template<typename T> T *child(QObject &parent, const char *name)
{
    // Looks the object up by name among all descendants and gives null if there is none, so
    // callers check the pointer.
    return parent.findChild<T *>(QLatin1String(name));
}
} // namespace

class TestTarvelWebSetup : public QObject
{
    Q_OBJECT

private slots:
    void formAsBuilt();
    void toolButtons_data();
    void toolButtons();
    void tabOrder();
    void keyActivatesFocusedButton_data();
    void keyActivatesFocusedButton();
    void escapeFromEveryControl_data();
    void escapeFromEveryControl();
    void focusIsVisible_data();
    void focusIsVisible();
    void languageByKeyboard();
    void slotTable();
    void outputAppendsAndFollows();
    void progressSlots();
    void closesAtOnceWhenIdle_data();
    void closesAtOnceWhenIdle();
    void closingStopsAndWaitsForWorker_data();
    void closingStopsAndWaitsForWorker();
    void failureStaysUntilClosed_data();
    void failureStaysUntilClosed();

private:
    void addClosePaths();
};

void TestTarvelWebSetup::formAsBuilt()
{
    TarvelWebSetup dialog;
    // The form's properties are compared value by value, so changing the form's layout or sizes
    // also means changing these checks.
    QCOMPARE(dialog.objectName(), QStringLiteral("TarvelWebSetupClass"));
    QCOMPARE(dialog.size(), QSize(640, 480));
    QCOMPARE(dialog.font().family(), QStringLiteral("Arial"));
    QCOMPARE(dialog.font().pointSize(), 9);
    QCOMPARE(dialog.windowModality(), Qt::NonModal);
    QVERIFY(!dialog.isModal());
    QVERIFY(dialog.isSizeGripEnabled());
    QVERIFY(!dialog.windowIcon().isNull());
    QVERIFY(dialog.whatsThis().isEmpty());
    // No catalogue installed: the source texts.
    QCOMPARE(dialog.windowTitle(), QStringLiteral("TarvelWebSetup"));

    // The top layout holds four items in order: the first row, the list, the bar and the language
    // row.
    auto *top = child<QVBoxLayout>(dialog, "verticalLayout_2");
    QVERIFY(top);
    QCOMPARE(top->spacing(), 6);
    QCOMPARE(top->contentsMargins(), QMargins(11, 11, 11, 11));
    QCOMPARE(top->count(), 4);
    auto *row1 = child<QHBoxLayout>(dialog, "horizontalLayout_1");
    auto *row3 = child<QHBoxLayout>(dialog, "horizontalLayout_3");
    QVERIFY(row1 && row3);
    QCOMPARE(row1->spacing(), 6);
    QCOMPARE(row3->spacing(), 6);
    QCOMPARE(top->itemAt(0)->layout(), row1);
    QCOMPARE(top->itemAt(3)->layout(), row3);

    auto *label = child<QLabel>(dialog, "label");
    QVERIFY(label);
    QVERIFY(label->text().isEmpty());
    // The label shows only a 96 × 96 picture, no text.
    QVERIFY(label->pixmap(Qt::ReturnByValue).size() == QSize(96, 96));
    QCOMPARE(row1->itemAt(0)->widget(), label);
    // The spacer between the picture and the buttons pushes both buttons to the right edge.
    QVERIFY(row1->itemAt(1)->spacerItem());
    QCOMPARE(row1->itemAt(1)->spacerItem()->sizeHint(), QSize(40, 20));
    QCOMPARE(row1->itemAt(1)->spacerItem()->expandingDirections(), Qt::Horizontal);
    // Cancel comes before Start in the row, which is also the Tab order checked in tabOrder.
    QCOMPARE(row1->itemAt(2)->widget(), child<QToolButton>(dialog, "cancelButton"));
    QCOMPARE(row1->itemAt(3)->widget(), child<QToolButton>(dialog, "okButton"));

    auto *list = child<QListWidget>(dialog, "listWidget");
    QVERIFY(list);
    QCOMPARE(top->itemAt(1)->widget(), list);
    QVERIFY(list->isEnabled());
    QCOMPARE(list->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    QCOMPARE(list->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
    // A stretch of 100 gives the list all the extra height and width when the dialog is resized.
    QCOMPARE(list->sizePolicy().horizontalStretch(), 100);
    QCOMPARE(list->sizePolicy().verticalStretch(), 100);
    QCOMPARE(list->minimumSize(), QSize(0, 0));
    // Keyboard users read the lines with the arrow keys.
    QCOMPARE(list->focusPolicy(), Qt::StrongFocus);
    QCOMPARE(list->frameShape(), QFrame::StyledPanel);
    QVERIFY(!list->isWrapping());
    QCOMPARE(list->resizeMode(), QListView::Adjust);
    QCOMPARE(list->count(), 0);

    auto *bar = child<QProgressBar>(dialog, "progressBar");
    QVERIFY(bar);
    QCOMPARE(top->itemAt(2)->widget(), bar);
    QCOMPARE(bar->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    QCOMPARE(bar->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    QCOMPARE(bar->sizePolicy().horizontalStretch(), 100);
    QCOMPARE(bar->sizePolicy().verticalStretch(), 0);
    // Before any download the bar runs from 0 to 100 and stands at 0.
    QCOMPARE(bar->value(), 0);
    QCOMPARE(bar->minimum(), 0);
    QCOMPARE(bar->maximum(), 100);

    auto *combo = child<QComboBox>(dialog, "langCombo");
    QVERIFY(combo);
    QCOMPARE(row3->itemAt(0)->widget(), combo);
    QCOMPARE(combo->font().family(), QStringLiteral("Arial"));
    // The language selector shows the pointing-hand cursor, like both buttons.
    QCOMPARE(combo->cursor().shape(), Qt::PointingHandCursor);
    QVERIFY(row3->itemAt(1)->spacerItem());
    QCOMPARE(row3->itemAt(1)->spacerItem()->expandingDirections(), Qt::Horizontal);
}

void TestTarvelWebSetup::toolButtons_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    // One row per tool button, with the source text it shows when no catalogue is installed.
    QTest::newRow("cancel") << "cancelButton"
                            << "Cancel";
    QTest::newRow("start") << "okButton"
                           << "Start Downloading";
}

void TestTarvelWebSetup::toolButtons()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    TarvelWebSetup dialog;
    auto *button = dialog.findChild<QToolButton *>(name);
    QVERIFY(button);
    QVERIFY(button->isEnabled());
    QCOMPARE(button->text(), text);
    QCOMPARE(button->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    QCOMPARE(button->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    // Both buttons are fixed at 90 × 96 pixels, room for a 48 × 48 icon with the text under it.
    QCOMPARE(button->minimumSize(), QSize(90, 96));
    QCOMPARE(button->font().family(), QStringLiteral("Arial"));
    QCOMPARE(button->cursor().shape(), Qt::PointingHandCursor);
    QCOMPARE(button->iconSize(), QSize(48, 48));
    QVERIFY(!button->icon().isNull());
    QCOMPARE(button->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    QCOMPARE(button->popupMode(), QToolButton::DelayedPopup);
    QVERIFY(!button->autoRaise());
    QCOMPARE(button->arrowType(), Qt::NoArrow);
    QVERIFY(!button->autoFillBackground());
}

namespace
{
// The object names of the focus widgets met by pressing `key` `count` times.
QStringList focusWalk(Qt::Key key, int count)
{
    // The starting widget is recorded first, so count presses give count + 1 names; a focus widget
    // must exist or this dereferences null.
    QStringList seen{QApplication::focusWidget()->objectName()};
    for (int i = 0; i < count; ++i) {
        QTest::keyClick(QApplication::focusWidget(), key);
        seen << QApplication::focusWidget()->objectName();
    }
    return seen;
}
} // namespace

void TestTarvelWebSetup::tabOrder()
{
    // The start button has the focus first; Tab goes on to every control in
    // the order they are read, Shift+Tab back.
    TarvelWebSetup dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    QVERIFY(QApplication::focusWidget());
    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("okButton"));
    // Four Tabs lead back to the start button, so the Tab chain holds exactly these four controls.
    QCOMPARE(focusWalk(Qt::Key_Tab, 4),
             QStringList({"okButton", "cancelButton", "listWidget", "langCombo", "okButton"}));
    // Shift+Tab walks the same ring in reverse.
    QCOMPARE(focusWalk(Qt::Key_Backtab, 4),
             QStringList({"okButton", "langCombo", "listWidget", "cancelButton", "okButton"}));
}

void TestTarvelWebSetup::keyActivatesFocusedButton_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("clicks");
    // Key and modifiers go into int columns and are cast back in the test.
    const struct {
        const char *name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool clicks;
    } keys[] = {
        {"Space", Qt::Key_Space, Qt::NoModifier, true},
        {"Return", Qt::Key_Return, Qt::NoModifier, true},
        {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier, true},
        // A modified Enter is left for shortcuts of the system.
        {"Ctrl+Return", Qt::Key_Return, Qt::ControlModifier, false},
    };
    // Every key is tried on both buttons: 2 × 4 = 8 rows.
    for (const char *button : {"okButton", "cancelButton"}) {
        for (const auto &k : keys) {
            QTest::addRow("%s, %s", button, k.name)
                << button << int(k.key) << int(k.modifiers) << k.clicks;
        }
    }
}

void TestTarvelWebSetup::keyActivatesFocusedButton()
{
    // Start then begins the download (the button is disabled for good), Cancel
    // closes the dialog.
    QFETCH(QString, button);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, clicks);
    TarvelWebSetup dialog;
    // Started runs go to the unreachable endpoint, so the Start rows need no network.
    dialog.downloadThread().setServiceEndpoint(QLatin1String(unreachable));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    auto *target = dialog.findChild<QToolButton *>(button);
    QVERIFY(target);
    // The focus gets to the button by keyboard in both cases: Tab reaches Cancel, and Shift+Tab
    // then goes back to Start.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    if (button == QLatin1String("okButton"))
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), target);
    // The spy counts clicked signals, so a key that is let through without a click counts 0.
    QSignalSpy clicked(target, &QToolButton::clicked);
    QVERIFY(clicked.isValid());

    QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(clicked.count(), clicks ? 1 : 0);
    if (button == QLatin1String("okButton")) {
        // A click on Start disables it while the dialog stays open; a key that did not click
        // leaves it enabled.
        QCOMPARE(target->isEnabled(), !clicks);
        QVERIFY(dialog.isVisible());
    } else {
        QCOMPARE(dialog.isVisible(), !clicks);
    }
    // Closing stops any run that a click started, so no worker outlives the row.
    dialog.close();
    QVERIFY(!dialog.downloadThread().isRunning());
}

void TestTarvelWebSetup::escapeFromEveryControl_data()
{
    // The start button has the focus only before the download; the others
    // are tried while the worker runs.
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("running");
    QTest::newRow("start button, idle") << "okButton" << false;
    QTest::newRow("cancel button, running") << "cancelButton" << true;
    QTest::newRow("message list, running") << "listWidget" << true;
    QTest::newRow("language selector, running") << "langCombo" << true;
}

void TestTarvelWebSetup::escapeFromEveryControl()
{
    // Wherever the focus is, Escape takes the cancel path: the worker is
    // stopped and waited for, the dialog closes with result 0.
    QFETCH(QString, name);
    QFETCH(bool, running);
    TarvelWebSetup dialog;
    // The worker is a member of the dialog and is reached by reference.
    DownloadThread &worker = dialog.downloadThread();
    worker.setServiceEndpoint(QLatin1String(unreachable));
    QSemaphore inFirstLine, carryOn;
    // A direct connection runs the lambda in the worker's thread when it emits, so the worker
    // itself waits here.
    connect(
        &worker, &DownloadThread::output, &worker,
        [&](const QString &line) {
            if (line != QLatin1String(connectingLine))
                return;
            // Tells the test thread that the worker is inside its first line.
            inFirstLine.release();
            // Holds the worker until the test releases carryOn, for 20 s at most.
            carryOn.tryAcquire(1, 20000);
        },
        Qt::DirectConnection);
    // Preset to 42 so that a result of 0 shows the cancel path set it.
    dialog.setResult(42);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    if (running) {
        // Space on the focused start button begins the run.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QVERIFY(inFirstLine.tryAcquire(1, 20000));
    }
    // At most four Tabs go around the whole ring, so the named control is reached or the
    // comparison below fails.
    for (int i = 0; i < 4 && QApplication::focusWidget()->objectName() != name; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QWidget *focus = QApplication::focusWidget();
    QCOMPARE(focus->objectName(), name);
    // The worker is held in its first line, so this holds steadily.
    QCOMPARE(worker.isRunning(), running);
    // Freed before Escape; otherwise the closing, which waits for the worker, would wait out the
    // 20 s.
    carryOn.release();

    QTest::keyClick(focus, Qt::Key_Escape);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), 0);
    QVERIFY(!worker.isRunning());
}

void TestTarvelWebSetup::focusIsVisible_data()
{
    QTest::addColumn<QString>("name");
    for (const char *name : {"okButton", "cancelButton", "listWidget", "langCombo"})
        QTest::newRow(name) << name;
}

void TestTarvelWebSetup::focusIsVisible()
{
    // A control reached with Tab looks different from the same control
    // without the focus.
    QFETCH(QString, name);
    TarvelWebSetup dialog;
    // The list gets one row, so it has an item to draw while it has the focus.
    QVERIFY(QMetaObject::invokeMethod(&dialog, "output", Q_ARG(QString, "line")));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    auto *control = dialog.findChild<QWidget *>(name);
    QVERIFY(control);
    // An extra focusable button, moved out of sight, takes the focus so the control can be grabbed
    // without it.
    auto *spare = new QToolButton(&dialog); // holds the focus meanwhile
    spare->setFocusPolicy(Qt::StrongFocus);
    spare->move(-100, -100);
    spare->show();
    spare->setFocus(Qt::OtherFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), spare);
    const QImage unfocused = control->grab().toImage();
    // At most eight Tabs, enough to go round the ring that now also holds the spare button.
    for (int i = 0; i < 8 && QApplication::focusWidget() != control; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), control);
    const QImage focused = control->grab().toImage();
    // Only a difference between the two images is required, not any particular focus style.
    QVERIFY(focused != unfocused);
}

void TestTarvelWebSetup::languageByKeyboard()
{
    // The selector is reached with Tab and changed with the arrow keys, which
    // switches the language as a pick with the mouse does.
    TarvelWebSetup dialog;
    // With the catalogues installed, a change of selector entry translates the window.
    dialog.installTranslator();
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    auto *combo = child<QComboBox>(dialog, "langCombo");
    QVERIFY(combo);
    for (int i = 0; i < 4 && QApplication::focusWidget() != combo; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), combo);
    QSignalSpy activated(combo, QOverload<int>::of(&QComboBox::activated));
    QVERIFY(activated.isValid());
    // Down moves to the second entry and, like a mouse pick, emits activated exactly once.
    QTest::keyClick(combo, Qt::Key_Down);
    QCOMPARE(combo->currentIndex(), 1);
    QCOMPARE(activated.count(), 1);
    // The title changes after the selection, so it is polled.
    QTRY_COMPARE(dialog.windowTitle(), QString::fromUtf8("Instalación Web de Tarvel"));
}

void TestTarvelWebSetup::slotTable()
{
    const QMetaObject &meta = TarvelWebSetup::staticMetaObject;
    QCOMPARE(meta.className(), "TarvelWebSetup");
    QStringList found;
    // From methodOffset on, only methods TarvelWebSetup declares itself are listed, in declaration
    // order.
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        if (meta.method(i).methodType() == QMetaMethod::Slot)
            found << QString::fromLatin1(meta.method(i).methodSignature());
    }
    // The list is compared whole, so adding, renaming or reordering a slot fails; the on_ slots
    // follow connectSlotsByName's naming of object and signal.
    const QStringList wanted{"output(QString)",
                             "downloadStarted(qlonglong)",
                             "downloadProgress(qlonglong,qlonglong)",
                             "download_thread_finished()",
                             "on_langCombo_activated(int)",
                             "on_cancelButton_clicked()",
                             "on_okButton_clicked()",
                             "reject()",
                             "accept()",
                             "done(int)"};
    QCOMPARE(found, wanted);
}

void TestTarvelWebSetup::outputAppendsAndFollows()
{
    TarvelWebSetup dialog;
    auto *list = child<QListWidget>(dialog, "listWidget");
    QVERIFY(list);
    // The slots are invoked by name, the way the worker's queued signals reach them.
    QVERIFY(QMetaObject::invokeMethod(&dialog, "output", Q_ARG(QString, "one")));
    QVERIFY(QMetaObject::invokeMethod(&dialog, "output", Q_ARG(QString, "two")));
    QCOMPARE(list->count(), 2);
    QCOMPARE(list->currentRow(), 1);
    // Even when the user has moved to an earlier row, each new line moves the current row to the
    // newest.
    list->setCurrentRow(0); // the user looks at an earlier row
    QVERIFY(QMetaObject::invokeMethod(&dialog, "output", Q_ARG(QString, "three")));
    QCOMPARE(list->count(), 3);
    QCOMPARE(list->item(2)->text(), QStringLiteral("three"));
    QCOMPARE(list->currentRow(), 2);
}

void TestTarvelWebSetup::progressSlots()
{
    TarvelWebSetup dialog;
    auto *bar = child<QProgressBar>(dialog, "progressBar");
    QVERIFY(bar);
    // A total of 5000 fits in int, so the bar counts bytes directly.
    QVERIFY(QMetaObject::invokeMethod(&dialog, "downloadStarted", Q_ARG(qint64, 5000)));
    QVERIFY(QMetaObject::invokeMethod(&dialog, "downloadProgress", Q_ARG(qint64, 1234),
                                      Q_ARG(qint64, 5000)));
    QCOMPARE(bar->minimum(), 0);
    QCOMPARE(bar->maximum(), 5000);
    QCOMPARE(bar->value(), 1234);
    // Above 2 GiB the bar counts in scaled units.
    QVERIFY(QMetaObject::invokeMethod(&dialog, "downloadStarted", Q_ARG(qint64, 4294967295)));
    QVERIFY(QMetaObject::invokeMethod(&dialog, "downloadProgress", Q_ARG(qint64, 4294967295),
                                      Q_ARG(qint64, 4294967295)));
    QCOMPARE(bar->maximum(), 2147483647);
    QCOMPARE(bar->value(), 2147483647);
}

using ClosePath = std::function<void(TarvelWebSetup &)>;
// The metatype lets a std::function be stored in a data column and fetched with QFETCH.
Q_DECLARE_METATYPE(ClosePath)

void TestTarvelWebSetup::addClosePaths()
{
    QTest::addColumn<ClosePath>("closeIt");
    QTest::addColumn<QString>("stopCause"); // as the setup log names it
    // Each of the three rows closes the dialog in its own way and carries the stop cause the setup
    // log must name for it; tests that do not fetch the cause ignore it.
    QTest::newRow("escape") << ClosePath([](TarvelWebSetup &d) {
        QTest::keyClick(&d, Qt::Key_Escape);
    }) << "the dialog was closed (Escape)";
    QTest::newRow("close box") << ClosePath([](TarvelWebSetup &d) { d.close(); })
                               << "the dialog's close box";
    QTest::newRow("cancel") << ClosePath([](TarvelWebSetup &d) {
        QTest::mouseClick(d.findChild<QToolButton *>(QStringLiteral("cancelButton")),
                          Qt::LeftButton);
    }) << "the dialog's cancel button";
}

void TestTarvelWebSetup::closesAtOnceWhenIdle_data()
{
    addClosePaths();
}

void TestTarvelWebSetup::closesAtOnceWhenIdle()
{
    QFETCH(ClosePath, closeIt);
    TarvelWebSetup dialog;
    // Preset to 42 so that the 0 read after closing shows the close set it.
    dialog.setResult(42);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // No run was started, so the dialog closes at once and no worker runs.
    closeIt(dialog);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), 0);
    QVERIFY(!dialog.downloadThread().isRunning());
}

void TestTarvelWebSetup::closingStopsAndWaitsForWorker_data()
{
    addClosePaths();
}

void TestTarvelWebSetup::closingStopsAndWaitsForWorker()
{
    QFETCH(ClosePath, closeIt);
    QFETCH(QString, stopCause);
    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    // The setup log is created under TMPDIR, here inside the temporary folder.
    qputenv("TMPDIR", QFile::encodeName(temp.path()));
    SetupLog log;
    QVERIFY(log.open(QStringLiteral("test")));
    TarvelWebSetup dialog;
    dialog.setSetupLog(&log);
    DownloadThread &worker = dialog.downloadThread();
    worker.setServiceEndpoint(QLatin1String(unreachable));

    // Hold the worker inside its first line until it has been told to stop,
    // so that closing finds it running and must wait for it.
    QSemaphore inFirstLine;
    // Written by the worker's thread and read only after closing has waited for that thread.
    bool sawStop = false;
    connect(
        &worker, &DownloadThread::output, &worker,
        [&](const QString &line) {
            if (line != QLatin1String(connectingLine))
                return;
            inFirstLine.release();
            QDeadlineTimer deadline(20000);
            // Polls every millisecond until the close has asked the worker to stop, for 20 s at
            // most.
            while (!worker.isStopped() && !deadline.hasExpired())
                QThread::msleep(1);
            sawStop = worker.isStopped();
        },
        Qt::DirectConnection);

    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto *start = dialog.findChild<QToolButton *>(QStringLiteral("okButton"));
    QVERIFY(start);
    QTest::mouseClick(start, Qt::LeftButton);
    QVERIFY(!start->isEnabled());
    // The worker is inside its first line, so closing finds it running.
    QVERIFY(inFirstLine.tryAcquire(1, 20000));
    QVERIFY(worker.isRunning());

    closeIt(dialog);

    // Closing returned only after the worker thread had ended.
    QVERIFY(worker.isFinished());
    QVERIFY(sawStop);
    QVERIFY(worker.isStopped());
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), 0);
    // The log says once what stopped the run.
    QFile file(log.path());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    // Exactly one stop line, so a close path that passes through another records no second cause.
    QCOMPARE(text.count(QStringLiteral(" stop: ")), 1);
    // The cause ends the line; on a miss the log's last 600 characters are printed.
    QVERIFY2(text.contains(QStringLiteral(" stop: ") + stopCause + QLatin1Char('\n')),
             qPrintable(text.right(600)));
    QVERIFY(text.contains(QStringLiteral(" outcome: stopped\n")));
}

void TestTarvelWebSetup::failureStaysUntilClosed_data()
{
    addClosePaths();
}

void TestTarvelWebSetup::failureStaysUntilClosed()
{
    QFETCH(ClosePath, closeIt);
    TarvelWebSetup dialog;
    dialog.downloadThread().setServiceEndpoint(QLatin1String(unreachable));
    dialog.setResult(42);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTest::mouseClick(dialog.findChild<QToolButton *>(QStringLiteral("okButton")), Qt::LeftButton);
    auto *cancel = child<QToolButton>(dialog, "cancelButton");
    QVERIFY(cancel);
    // The failed query changes Cancel to Close; up to 30 s are allowed for the run to fail.
    QTRY_COMPARE_WITH_TIMEOUT(cancel->text(), QStringLiteral("Close"), 30000);
    QVERIFY(dialog.isVisible());
    // The worker has ended while the dialog stays open until it is closed.
    QVERIFY(dialog.downloadThread().isFinished());
    auto *list = child<QListWidget>(dialog, "listWidget");
    QVERIFY(list->count() >= 2);
    QCOMPARE(list->item(0)->text(), QLatin1String(connectingLine));
    // Without a setup log there is nothing to point at.
    QCOMPARE(list->item(list->count() - 1)->text(), QStringLiteral("Done."));
    // Re-translating the form keeps the closing text.
    QEvent languageChange(QEvent::LanguageChange);
    QCoreApplication::sendEvent(&dialog, &languageChange);
    QCOMPARE(cancel->text(), QStringLiteral("Close"));
    closeIt(dialog);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), 0);
    // Status 1 marks the failed run, whichever way the dialog was closed.
    QCOMPARE(dialog.exitStatus(), 1);
}

QTEST_MAIN(TestTarvelWebSetup)
#include "tst_tarvelwebsetup.moc"
