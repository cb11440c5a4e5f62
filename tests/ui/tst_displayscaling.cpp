// The dialog on a scaled display: with the settings main makes before the
// application exists, the window and everything in it (fixed sizes, text,
// images) scale together by the display's factor, fractional ones included,
// the pictures come sharp from their @2x variants, and no button text, entry
// of the language selector or progress text is cut off in any language.
//
// The factor is read when the application is created, so CTest runs this
// program once per factor: QT_FONT_DPI gives the display's DPI as Windows
// reports it (96 per 100 %), TARVEL_TEST_SCALE the factor expected from it.
#include "displayscaling.h"
#include "progresstext.h"
#include "tarvelwebsetup.h"

#include <QApplication>
#include <QComboBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QProgressBar>
#include <QStyleOptionComboBox>
#include <QTest>
#include <QToolButton>
#include <QTranslator>

namespace
{
// The factor this run expects; 0 when the run does not say.
qreal expectedFactor()
{
    bool ok = false;
    const qreal factor = qEnvironmentVariable("TARVEL_TEST_SCALE").toDouble(&ok);
    return ok ? factor : 0;
}

// A pixmap's size in device pixels, and the size a logical one takes at
// `factor`.
QSize devicePixels(const QSize &logical, qreal factor)
{
    return QSize(qRound(logical.width() * factor), qRound(logical.height() * factor));
}

struct Form {
    explicit Form(TarvelWebSetup &dialog)
        : logo(dialog.findChild<QLabel *>(QStringLiteral("label")))
        , cancel(dialog.findChild<QToolButton *>(QStringLiteral("cancelButton")))
        , start(dialog.findChild<QToolButton *>(QStringLiteral("okButton")))
        , bar(dialog.findChild<QProgressBar *>(QStringLiteral("progressBar")))
        , combo(dialog.findChild<QComboBox *>(QStringLiteral("langCombo")))
    {
    }
    bool complete() const { return logo && cancel && start && bar && combo; }

    QLabel *logo;
    QToolButton *cancel;
    QToolButton *start;
    QProgressBar *bar;
    QComboBox *combo;
};

// Where `text` fits into `room` as the widget's font lays it out; `why` says
// how big each was.
bool fits(const QWidget *widget, const QString &text, const QSize &room, QString *why)
{
    const QRect needed =
        widget->fontMetrics().boundingRect(QRect(), Qt::AlignCenter | Qt::TextShowMnemonic, text);
    *why = QStringLiteral("%1: \"%2\" needs %3x%4, has %5x%6")
               .arg(widget->objectName(), text)
               .arg(needed.width())
               .arg(needed.height())
               .arg(room.width())
               .arg(room.height());
    return needed.width() <= room.width() && needed.height() <= room.height();
}
} // namespace

class TestDisplayScaling : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void scalesWithTheFactor();
    void textFits_data();
    void textFits();

private:
    qreal factor = 0;
};

void TestDisplayScaling::initTestCase()
{
    factor = expectedFactor();
    QVERIFY2(factor >= 1, "TARVEL_TEST_SCALE must give the factor of this run");
}

void TestDisplayScaling::scalesWithTheFactor()
{
    TarvelWebSetup dialog;
    Form form(dialog);
    QVERIFY(form.complete());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    // Fractional factors pass through unrounded.
    QVERIFY2(qFuzzyCompare(dialog.devicePixelRatioF(), factor),
             qPrintable(QString::number(dialog.devicePixelRatioF())));
    // Text is measured in the same 96-DPI units as the fixed sizes and the
    // layout, so both grow by the factor on screen: a 9-point font is 12
    // units high whatever the display. Unscaled, the text alone would grow.
    QCOMPARE(dialog.logicalDpiY(), 96);
    QCOMPARE(QFontInfo(form.start->font()).pixelSize(), 12);
    QCOMPARE(dialog.size(), QSize(640, 480));
    const QPixmap window = dialog.grab();
    QCOMPARE(window.size(), devicePixels(dialog.size(), factor));
    qInfo("factor %g: window %dx%d, start button %dx%d, in device pixels", factor, window.width(),
          window.height(), qRound(form.start->width() * factor),
          qRound(form.start->height() * factor));

    // The pictures have a pixel for every device pixel: the logo and the
    // button icons come from their @2x variants above 100 %, not enlarged.
    const QPixmap logo = form.logo->pixmap(Qt::ReturnByValue);
    QCOMPARE(logo.size(), devicePixels(QSize(96, 96), factor));
    QVERIFY(qFuzzyCompare(logo.devicePixelRatio(), factor));
    for (const QToolButton *button : {form.cancel, form.start}) {
        const QPixmap icon = button->icon().pixmap(button->iconSize());
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
        // The shipped build is Qt 5; Qt 6's icon engine gives the 1x picture
        // at fractional factors (still open).
        if (!qFuzzyCompare(factor, qreal(qRound(factor))))
            QEXPECT_FAIL("", "Qt 6 icons at fractional factors: the 1x picture", Continue);
#endif
        QCOMPARE(icon.size(), devicePixels(QSize(48, 48), factor));
    }
}

void TestDisplayScaling::textFits_data()
{
    QTest::addColumn<int>("entry");
    const char *const codes[] = {"en", "es", "ja", "ru", "sr"};
    for (int i = 0; i < 5; ++i)
        QTest::newRow(codes[i]) << i;
}

void TestDisplayScaling::textFits()
{
    // Fonts set here, so that the run does not depend on the machine's
    // choice for "Arial"; the check holds for any font that has the letters.
    QFETCH(int, entry);
    TarvelWebSetup dialog;
    Form form(dialog);
    QVERIFY(form.complete());
    const QFont font(QStringLiteral("DejaVu Sans"), 9);
    for (QWidget *widget :
         std::initializer_list<QWidget *>{&dialog, form.cancel, form.start, form.bar, form.combo})
        widget->setFont(font);
    dialog.installTranslator();
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    form.combo->setCurrentIndex(entry);
    QVERIFY(QMetaObject::invokeMethod(&dialog, "on_langCombo_activated", Q_ARG(int, entry)));
    QTranslator catalogue;
    QVERIFY(catalogue.load(QLatin1String(":/Translations/tarvelwebsetup_") +
                               form.combo->itemData(entry).toString(),
                           QStringLiteral(":/Translations")));
    QTRY_COMPARE(form.start->text(),
                 catalogue.translate("TarvelWebSetupClass", "Start Downloading"));
    // A long progress text: three-digit sizes with a decimal each, the time
    // left in minutes.
    const qint64 megabyte = 1024 * 1024;
    form.bar->setFormat(ProgressText::format(988 * megabyte, 999 * megabyte,
                                             11.0 * megabyte / (59 * 60), QLocale::system()));
    QTRY_VERIFY(dialog.layout()->geometry().isValid());
    QCoreApplication::processEvents();

    QString why;
    for (const QToolButton *button : {form.cancel, form.start}) {
        // The text sits under the icon.
        const QSize room = button->contentsRect().size() - QSize(0, button->iconSize().height());
        QVERIFY2(fits(button, button->text(), room, &why), qPrintable(why));
    }
    QStyleOptionComboBox option;
    option.initFrom(form.combo);
    option.editable = false;
    option.frame = form.combo->hasFrame();
    const QRect field = form.combo->style()->subControlRect(
        QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, form.combo);
    for (int i = 0; i < form.combo->count(); ++i)
        QVERIFY2(fits(form.combo, form.combo->itemText(i), field.size(), &why), qPrintable(why));
    QVERIFY2(form.bar->text().contains(QLatin1String("999.0")), qPrintable(form.bar->text()));
    QVERIFY2(fits(form.bar, form.bar->text(), form.bar->contentsRect().size(), &why),
             qPrintable(why));
}

int main(int argc, char *argv[])
{
    // As main does, before the application exists.
    setUpDisplayScaling();
    QApplication app(argc, argv);
    TestDisplayScaling test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_displayscaling.moc"
