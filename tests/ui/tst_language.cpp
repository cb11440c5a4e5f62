// Language selection: the catalogue of the system locale at start, the
// selector's entries, switching on demand, a switch while the worker runs, and
// the names screen readers give the controls in each language.
//
// Qt takes the system locale from the environment (LC_ALL, LANG), so CTest runs
// this program once per locale. TARVEL_TEST_LOCALE names the locale that run
// set and TARVEL_TEST_LANGUAGE the catalogue the dialog must start with; without
// them the run is under the C locale, which has no catalogue of its own.
#include "tarvelwebsetup.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QComboBox>
#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QProgressBar>
#include <QSemaphore>
#include <QTest>
#include <QToolButton>
#include <QTranslator>

#include <atomic>

namespace
{
const char unreachable[] = "http://127.0.0.1:1/cgi-bin/orvexa/cgi";
const char connectingLine[] = "Connecting to the Update Service. Please wait.";

// The form's texts of one catalogue; an entry's position in the selector; the
// names screen readers give the message list, the progress bar and the
// language selector.
struct Language {
    const char *code;
    int entry;
    const char *title;
    const char *cancel;
    const char *start;
    const char *name;
    const char *messages;
    const char *progress;
    const char *selector;
};

const Language languages[] = {
    {"en", 0, "Tarvel Web Setup", "Cancel", "Start\ndownloading", "English", "Messages",
     "Download progress", "Language"},
    {"es", 1, "Instalación Web de Tarvel", "Cancelar", "Iniciar\ndescarga", "Españoles", "Mensajes",
     "Progreso de la descarga", "Idioma"},
    {"ja", 2, "Tarvel ウエブ セットアップ", "キャンセル", "ダウンロードの\n開始", "日本語",
     "メッセージ", "ダウンロードの進行状況", "言語"},
    {"ru", 3, "Сетевая Установка Tarvel", "Отменить", "Начать\nзагрузку", "Русский", "Сообщения",
     "Ход загрузки", "Язык"},
    {"sr", 4, "Tarvel Web Подешавање", "Откажи", "Почетак\nпреузимања", "Српски (ћирилица)",
     "Поруке", "Ток преузимања", "Језик"},
};

const Language &language(const QString &code)
{
    for (const Language &l : languages) {
        if (code == QLatin1String(l.code))
            return l;
    }
    qFatal("no such language: %s", qPrintable(code));
}

QString u8(const char *text)
{
    return QString::fromUtf8(text);
}

// The language the dialog must start with in this run.
const Language &startLanguage()
{
    return language(qEnvironmentVariable("TARVEL_TEST_LANGUAGE", QStringLiteral("en")));
}

struct Form {
    explicit Form(TarvelWebSetup &dialog)
        : dialog(dialog)
        , cancel(dialog.findChild<QToolButton *>(QStringLiteral("cancelButton")))
        , start(dialog.findChild<QToolButton *>(QStringLiteral("okButton")))
        , combo(dialog.findChild<QComboBox *>(QStringLiteral("langCombo")))
        , list(dialog.findChild<QListWidget *>(QStringLiteral("listWidget")))
    {
    }
    bool complete() const { return cancel && start && combo && list; }

    TarvelWebSetup &dialog;
    QToolButton *cancel;
    QToolButton *start;
    QComboBox *combo;
    QListWidget *list;
};

// Shows the dialog with its translator installed, as main does.
bool showInstalled(TarvelWebSetup &dialog)
{
    dialog.installTranslator();
    dialog.show();
    return QTest::qWaitForWindowExposed(&dialog);
}

// Picks an entry the way a user does: open the list, move to the entry, Return.
// Use it through PICK, which ends the test when the pick failed.
void pick(QComboBox *combo, int entry)
{
    combo->showPopup();
    QAbstractItemView *view = combo->view();
    QTRY_VERIFY(view->isVisible());
    view->setCurrentIndex(combo->model()->index(entry, 0));
    QTest::keyClick(view, Qt::Key_Return);
    QTRY_VERIFY(!view->isVisible());
    QCOMPARE(combo->currentIndex(), entry);
}

QStringList rows(const QListWidget *list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

// Counts the language-change notifications a widget receives.
class LanguageChangeCounter : public QObject
{
public:
    std::atomic<int> count{0};

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::LanguageChange)
            ++count;
        return false;
    }
};

// Whether a tool button whose size hint was oneLineHeight with a one-line
// text has grown by the second line of `twoLines`, as the button's own font
// measures that line. Font metrics differ between machines (line
// spacing, leading, fallback fonts), so the growth is compared with the
// button's measure of its own text, not with a fixed figure; one pixel of
// tolerance covers rounding in the layout's line heights.
bool growsBySecondLine(const QToolButton *button, int oneLineHeight, const QString &twoLines,
                       QString *why)
{
    const QFontMetrics metrics = button->fontMetrics();
    const int firstLineOnly =
        metrics.size(Qt::TextShowMnemonic, twoLines.section(QLatin1Char('\n'), 0, 0)).height();
    const int secondLine = metrics.size(Qt::TextShowMnemonic, twoLines).height() - firstLineOnly;
    const int growth = button->sizeHint().height() - oneLineHeight;
    *why = QStringLiteral("grew %1 px, second line %2 px").arg(growth).arg(secondLine);
    return secondLine > 0 && growth >= secondLine - 1;
}
} // namespace

#define PICK(combo, entry)                                                                         \
    do {                                                                                           \
        pick(combo, entry);                                                                        \
        if (QTest::currentTestFailed())                                                            \
            return;                                                                                \
    } while (false)

// Waits until the form shows the texts of the language; the re-translation
// arrives as a posted event.
#define QTRY_COMPARE_FORM(form, lang)                                                              \
    do {                                                                                           \
        QTRY_COMPARE((form).dialog.windowTitle(), u8((lang).title));                               \
        QCOMPARE((form).cancel->text(), u8((lang).cancel));                                        \
        QCOMPARE((form).start->text(), u8((lang).start));                                          \
    } while (false)

class TestLanguage : public QObject
{
    Q_OBJECT

private slots:
    void startsInSystemLanguage();
    void selectorEntries();
    void switchesOnDemand_data();
    void switchesOnDemand();
    void pickingCurrentEntryAgain();
    void startButtonLines_data();
    void startButtonLines();
    void startButtonGrowthNeedsTwoLines();
    void switchWhileWorkerRuns();
    void accessibleControls_data();
    void accessibleControls();
};
void TestLanguage::startsInSystemLanguage()
{
    // The environment reached Qt: no C library locale is needed for that.
    QCOMPARE(QLocale::system().name(),
             qEnvironmentVariable("TARVEL_TEST_LOCALE", QStringLiteral("C")));
    TarvelWebSetup dialog;
    Form form(dialog);
    QVERIFY(form.complete());
    QVERIFY(showInstalled(dialog));
    QTRY_COMPARE_FORM(form, startLanguage());
    // The selector does not follow the loaded catalogue.
    QCOMPARE(form.combo->currentIndex(), 0);
    QCOMPARE(form.combo->currentText(), QStringLiteral("English"));
}

void TestLanguage::selectorEntries()
{
    TarvelWebSetup dialog;
    Form form(dialog);
    QVERIFY(form.complete());
    QStringList texts, codes;
    for (int i = 0; i < form.combo->count(); ++i) {
        texts << form.combo->itemText(i);
        codes << form.combo->itemData(i).toString();
    }
    QStringList wantedTexts, wantedCodes;
    for (const Language &l : languages) {
        wantedTexts << u8(l.name);
        wantedCodes << QLatin1String(l.code);
    }
    QCOMPARE(texts, wantedTexts);
    QCOMPARE(codes, wantedCodes);
    QCOMPARE(form.combo->currentIndex(), 0);
}

void TestLanguage::switchesOnDemand_data()
{
    QTest::addColumn<QString>("code");
    for (const Language &l : languages)
        QTest::newRow(l.code) << QString::fromLatin1(l.code);
}

void TestLanguage::switchesOnDemand()
{
    // From the system's language to the picked one and back again; the
    // selector and the message list stay as they were.
    QFETCH(QString, code);
    TarvelWebSetup dialog;
    Form form(dialog);
    QVERIFY(form.complete());
    QVERIFY(showInstalled(dialog));
    QTRY_COMPARE_FORM(form, startLanguage());
    QVERIFY(QMetaObject::invokeMethod(&dialog, "output", Q_ARG(QString, "row")));
    QStringList entries;
    for (int i = 0; i < form.combo->count(); ++i)
        entries << form.combo->itemText(i);

    const Language &target = language(code);
    PICK(form.combo, target.entry);
    QTRY_COMPARE_FORM(form, target);

    PICK(form.combo, startLanguage().entry);
    QTRY_COMPARE_FORM(form, startLanguage());

    QStringList entriesAfter;
    for (int i = 0; i < form.combo->count(); ++i)
        entriesAfter << form.combo->itemText(i);
    QCOMPARE(entriesAfter, entries);
    QCOMPARE(rows(form.list), QStringList{"row"});
}

void TestLanguage::pickingCurrentEntryAgain()
{
    TarvelWebSetup dialog;
    Form form(dialog);
    QVERIFY(form.complete());
    QVERIFY(showInstalled(dialog));
    const Language &spanish = language(QStringLiteral("es"));
    PICK(form.combo, spanish.entry);
    QTRY_COMPARE_FORM(form, spanish);
    QVERIFY(QMetaObject::invokeMethod(&dialog, "output", Q_ARG(QString, "row")));

    // A title that no catalogue holds shows whether the form was translated anew.
    LanguageChangeCounter counter;
    dialog.installEventFilter(&counter);
    dialog.setWindowTitle(QStringLiteral("scribbled"));
    PICK(form.combo, spanish.entry);
    QTRY_COMPARE_FORM(form, spanish);
    QVERIFY(counter.count > 0);
    QCOMPARE(form.combo->currentIndex(), spanish.entry);
    QCOMPARE(form.combo->count(), 5);
    QCOMPARE(form.combo->itemText(spanish.entry), u8(spanish.name));
    QCOMPARE(rows(form.list), QStringList{"row"});
}

void TestLanguage::startButtonLines_data()
{
    // Two fonts of different families and sizes on the button, so that the
    // rule is shown to hold for more than the machine's default font.
    QTest::addColumn<QString>("code");
    QTest::addColumn<QFont>("font");
    const QFont fonts[] = {QFont(QStringLiteral("DejaVu Sans"), 9),
                           QFont(QStringLiteral("DejaVu Serif"), 16)};
    for (const Language &l : languages) {
        for (const QFont &font : fonts) {
            QTest::addRow("%s, %s %dpt", l.code, qPrintable(font.family()), font.pointSize())
                << QString::fromLatin1(l.code) << font;
        }
    }
}

void TestLanguage::startButtonLines()
{
    // The lookup falls back to the English catalogue for every code, so no
    // pick can leave the dialog without one; the only state without a
    // catalogue is the dialog before its translator is installed, as main
    // finds it after construction. There the start button shows the source
    // text on one line; every catalogue breaks it into two.
    QFETCH(QString, code);
    QFETCH(QFont, font);
    TarvelWebSetup dialog;
    Form form(dialog);
    QVERIFY(form.complete());
    form.start->setFont(font);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(form.start->text(), QStringLiteral("Start Downloading"));
    const int oneLine = form.start->sizeHint().height();

    dialog.installTranslator();
    const Language &lang = language(code);
    PICK(form.combo, lang.entry);
    QTRY_COMPARE_FORM(form, lang);
    QCOMPARE(form.start->text().count(QLatin1Char('\n')), 1);
    QString why;
    QVERIFY2(growsBySecondLine(form.start, oneLine, u8(lang.start), &why), qPrintable(why));
}

void TestLanguage::startButtonGrowthNeedsTwoLines()
{
    // The check above must fail for a catalogue whose start text stays on one
    // line: the button then keeps its one-line height.
    class OneLineCatalogue : public QTranslator
    {
    public:
        bool isEmpty() const override { return false; }
        QString translate(const char *context, const char *source, const char *, int) const override
        {
            if (qstrcmp(context, "TarvelWebSetupClass") == 0 &&
                qstrcmp(source, "Start Downloading") == 0)
                return QStringLiteral("Start downloading");
            return QString();
        }
    } catalogue;
    TarvelWebSetup dialog;
    Form form(dialog);
    QVERIFY(form.complete());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const int oneLine = form.start->sizeHint().height();
    QVERIFY(QCoreApplication::installTranslator(&catalogue));
    QTRY_COMPARE(form.start->text(), QStringLiteral("Start downloading"));
    QString why;
    const bool grew =
        growsBySecondLine(form.start, oneLine, u8(language(QStringLiteral("en")).start), &why);
    QCoreApplication::removeTranslator(&catalogue);
    QVERIFY2(!grew, qPrintable(why));
}

void TestLanguage::switchWhileWorkerRuns()
{
    TarvelWebSetup dialog;
    Form form(dialog);
    QVERIFY(form.complete());
    DownloadThread &worker = dialog.downloadThread();
    worker.setServiceEndpoint(QLatin1String(unreachable));
    QVERIFY(showInstalled(dialog));
    const Language &english = language(QStringLiteral("en"));
    const Language &russian = language(QStringLiteral("ru"));
    PICK(form.combo, english.entry);
    QTRY_COMPARE_FORM(form, english);

    // Hold the worker inside its first line until the switch is done.
    QSemaphore inFirstLine, carryOn;
    bool first = true;
    connect(
        &worker, &DownloadThread::output, &worker,
        [&](const QString &) {
            if (!first)
                return;
            first = false;
            inFirstLine.release();
            carryOn.tryAcquire(1, 20000);
        },
        Qt::DirectConnection);
    QTest::mouseClick(form.start, Qt::LeftButton);
    QVERIFY(inFirstLine.tryAcquire(1, 20000));
    QTRY_COMPARE(rows(form.list), QStringList{connectingLine});

    PICK(form.combo, russian.entry);
    QTRY_COMPARE_FORM(form, russian);
    QVERIFY(worker.isRunning());
    QCOMPARE(rows(form.list), QStringList{connectingLine});
    carryOn.release();

    // The service is unreachable: the dialog stays open, its cancel button
    // turned into a closing one, in the language now chosen.
    QTranslator ru;
    QVERIFY(ru.load(QStringLiteral(":/Translations/tarvelwebsetup_ru.qm")));
    QTRY_COMPARE_WITH_TIMEOUT(form.cancel->text(), ru.translate("TarvelWebSetup", "Close"), 30000);
    QVERIFY(dialog.isVisible());
    const QStringList lines = rows(form.list);
    QVERIFY2(lines.size() >= 2, qPrintable(lines.join(QLatin1Char('|'))));
    QCOMPARE(lines.first(), QLatin1String(connectingLine));

    // Every later line is one of the worker's texts in Russian.
    const char *const sources[] = {"The Update Service is unavailable.",
                                   "No updates detected. The application is already up to date.",
                                   "Downloading...",
                                   "The operation failed.",
                                   "Verifying...",
                                   "Uncompressing...",
                                   "Installing...",
                                   "Cleaning up...",
                                   "Done."};
    QStringList russianLines;
    for (const char *source : sources) {
        const QString text = ru.translate("DownloadThread", source);
        QVERIFY2(!text.isEmpty(), source);
        russianLines << text;
    }
    for (int i = 1; i < lines.size(); ++i)
        QVERIFY2(russianLines.contains(lines.at(i)), qPrintable(lines.at(i)));
    QCOMPARE(lines.last(), ru.translate("DownloadThread", "Done."));
}

void TestLanguage::accessibleControls_data()
{
    // From the start language to the picked one: the names follow the switch.
    QTest::addColumn<QString>("code");
    for (const Language &l : languages)
        QTest::newRow(l.code) << QString::fromLatin1(l.code);
}

void TestLanguage::accessibleControls()
{
    // Every control tells a screen reader what it is and what it is called.
    QFETCH(QString, code);
    TarvelWebSetup dialog;
    Form form(dialog);
    QVERIFY(form.complete());
    auto *bar = dialog.findChild<QProgressBar *>(QStringLiteral("progressBar"));
    auto *logo = dialog.findChild<QLabel *>(QStringLiteral("label"));
    QVERIFY(bar && logo);
    QVERIFY(showInstalled(dialog));
    QTRY_COMPARE_FORM(form, startLanguage());
    const Language &lang = language(code);
    PICK(form.combo, lang.entry);
    QTRY_COMPARE_FORM(form, lang);
    QVERIFY(QMetaObject::invokeMethod(&dialog, "downloadStarted", Q_ARG(qint64, 1000)));
    QVERIFY(QMetaObject::invokeMethod(&dialog, "downloadProgress", Q_ARG(qint64, 410),
                                      Q_ARG(qint64, 1000)));

    const struct {
        QObject *object;
        QAccessible::Role role;
        QString name;
    } controls[] = {
        {&dialog, QAccessible::Dialog, u8(lang.title)},
        {logo, QAccessible::Graphic, QStringLiteral("Tarvel")},
        {form.cancel, QAccessible::Button, u8(lang.cancel)},
        {form.start, QAccessible::Button, u8(lang.start)},
        {form.list, QAccessible::List, u8(lang.messages)},
        {bar, QAccessible::ProgressBar, u8(lang.progress)},
        // Qt on Linux names a combo box after its current entry and leaves
        // the rest to a label relation; on Windows the name set is read out.
        {form.combo, QAccessible::ComboBox, QString()},
    };
    for (const auto &control : controls) {
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(control.object);
        QVERIFY2(face, qPrintable(control.object->objectName()));
        QCOMPARE(face->role(), control.role);
        const QString name = face->text(QAccessible::Name);
        QVERIFY2(!name.isEmpty(), qPrintable(control.object->objectName()));
        if (!control.name.isNull())
            QCOMPARE(name, control.name);
    }
    QCOMPARE(form.combo->accessibleName(), u8(lang.selector));

    // The bar's value with its range, and the text shown on it.
    QAccessibleValueInterface *value = QAccessible::queryAccessibleInterface(bar)->valueInterface();
    QVERIFY(value);
    QCOMPARE(value->currentValue().toInt(), 410);
    QCOMPARE(value->maximumValue().toInt(), 1000);
    QVERIFY(!bar->text().isEmpty());
    QCOMPARE(QAccessible::queryAccessibleInterface(bar)->text(QAccessible::Description),
             bar->text());
}

QTEST_MAIN(TestLanguage)
#include "tst_language.moc"
