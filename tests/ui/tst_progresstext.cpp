// The progress bar's text in every language: shares, sizes in the total's
// unit with the language's decimal sign, the time left with its plural forms;
// and the rate estimate behind it, fed with made-up times.
#include "progresstext.h"
#include "rateestimate.h"

#include <QCoreApplication>
#include <QTest>
#include <QTranslator>

namespace
{
constexpr qint64 MiB = 1024 * 1024;
}

class TestProgressText : public QObject
{
    Q_OBJECT

private slots:
    void text_data();
    void text();
    void rate_data();
    void rate();
};

void TestProgressText::text_data()
{
    QTest::addColumn<QString>("language"); // catalogue and number format
    QTest::addColumn<qint64>("received");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<double>("rate"); // bytes per second, < 0: none yet
    QTest::addColumn<QString>("expected");

    const qint64 total = 192 * MiB;
    // The cast cuts to whole bytes; 80.6 of 192 is 41.98 %, which the texts show as 41 %, so the
    // share is cut and not rounded, as 55 % for 500 of 900 bytes (55.6 %) also shows.
    const qint64 received = qint64(80.6 * MiB);
    const double rate = double(total - received) / 65; // 65 s left: about 1 minute
    QTest::newRow("en, no rate yet")
        << "en" << received << total << -1.0 << QString::fromUtf8("41% · 80.6 MB of 192.0 MB");
    QTest::newRow("en, about 1 minute")
        << "en" << received << total << rate
        << QString::fromUtf8("41% · 80.6 MB of 192.0 MB · about 1 minute left");
    // A fifth of the rate leaves 5 × 65 = 325 s, expected as "about 5 minutes"; the rows with rate
    // / 3 leave 195 s, "about 3 minutes".
    QTest::newRow("en, minutes") << "en" << received << total << rate / 5
                                 << QString::fromUtf8(
                                        "41% · 80.6 MB of 192.0 MB · about 5 minutes left");
    // 4000 bytes left at 4000/7 bytes per second take 7 s, expected as "about 10 seconds"; 5000
    // bytes are 4.88 KiB, shown as 4.9 KB, and 1000 bytes are 0.98 KiB, shown as 1.0 KB.
    QTest::newRow("en, seconds in fives")
        << "en" << qint64(1000) << qint64(5000) << 4000.0 / 7
        << QString::fromUtf8("20% · 1.0 KB of 4.9 KB · about 10 seconds left");
    // 4 GiB at this rate leave exactly 3700 s, a little over an hour; the GB total also puts a
    // received count of zero in GB.
    QTest::newRow("en, one hour") << "en" << qint64(0) << 4 * 1024 * MiB
                                  << double(4 * 1024 * MiB) / 3700
                                  << QString::fromUtf8("0% · 0.0 GB of 4.0 GB · about 1 hour left");
    // Below 1 KiB the sizes are whole bytes with no decimal place, and a negative rate drops the
    // time-left part.
    QTest::newRow("en, bytes") << "en" << qint64(500) << qint64(900) << -1.0
                               << QString::fromUtf8("55% · 500 bytes of 900 bytes");
    // Nothing is left to receive, so the time-left part is dropped even though a rate is given.
    QTest::newRow("en, done: no time left")
        << "en" << total << total << rate << QString::fromUtf8("100% · 192.0 MB of 192.0 MB");
    // 1000 KiB is 1,024,000 bytes, 0.98 MiB, rounded to 1.0 MB; the received count follows the
    // total's unit and shows 0.0 MB.
    QTest::newRow("en, 1000 KiB is shown in MB") << "en" << qint64(0) << 1000 * qint64(1024) << -1.0
                                                 << QString::fromUtf8("0% · 0.0 MB of 1.0 MB");

    // The Spanish rows check the comma as decimal sign, the space before %, and the singular
    // against the plural of both verb and noun.
    QTest::newRow("es") << "es" << received << total << rate
                        << QString::fromUtf8(
                               "41 % · 80,6 MB de 192,0 MB · falta aproximadamente 1 minuto");
    QTest::newRow("es, plural")
        << "es" << received << total << rate / 5
        << QString::fromUtf8("41 % · 80,6 MB de 192,0 MB · faltan aproximadamente 5 minutos");
    // Japanese joins the parts with "・" and puts no space before %.
    QTest::newRow("ja") << "ja" << received << total << rate / 5
                        << QString::fromUtf8("41%・80.6 MB / 192.0 MB・残り約 5 分");
    QTest::newRow("ja, no rate") << "ja" << received << total << -1.0
                                 << QString::fromUtf8("41%・80.6 MB / 192.0 MB");
    // The Russian rows cover the plural classes named one, few and many; the 21-hours row checks
    // that 21, ending in 1, takes the same form as 1.
    QTest::newRow("ru, one") << "ru" << received << total << rate
                             << QString::fromUtf8(
                                    "41 % · 80,6 МБ из 192,0 МБ · осталось около 1 минуты");
    QTest::newRow("ru, few") << "ru" << received << total << rate / 3
                             << QString::fromUtf8(
                                    "41 % · 80,6 МБ из 192,0 МБ · осталось около 3 минут");
    QTest::newRow("ru, many") << "ru" << received << total << rate / 5
                              << QString::fromUtf8(
                                     "41 % · 80,6 МБ из 192,0 МБ · осталось около 5 минут");
    QTest::newRow("ru, 21 hours") << "ru" << qint64(0) << 4 * 1024 * MiB
                                  << double(4 * 1024 * MiB) / (21 * 3600)
                                  << QString::fromUtf8(
                                         "0 % · 0,0 ГБ из 4,0 ГБ · осталось около 21 часа");
    // Serbian in Cyrillic script: the few case with 195 s, and the 7 s row shown as ten seconds.
    QTest::newRow("sr, few") << "sr" << received << total << rate / 3
                             << QString::fromUtf8("41 % · 80,6 МБ од 192,0 МБ · још око 3 минута");
    QTest::newRow("sr, seconds") << "sr" << qint64(1000) << qint64(5000) << 4000.0 / 7
                                 << QString::fromUtf8(
                                        "20 % · 1,0 КБ од 4,9 КБ · још око 10 секунди");
}

void TestProgressText::text()
{
    QFETCH(QString, language);
    QFETCH(qint64, received);
    QFETCH(qint64, total);
    QFETCH(double, rate);
    QFETCH(QString, expected);
    // The catalogue's own language also picks the QLocale, so the decimal sign and the words come
    // from the same language.
    QTranslator catalogue;
    // Catalogues are looked up as tarvelwebsetup_<language> in the Translations resource folder; a
    // missing one fails the row instead of falling back to the source texts.
    QVERIFY(catalogue.load(QStringLiteral("tarvelwebsetup_") + language,
                           QStringLiteral(":/Translations")));
    QVERIFY(QCoreApplication::installTranslator(&catalogue));
    const QString text = ProgressText::format(received, total, rate, QLocale(catalogue.language()));
    // Removed before the comparison because QCOMPARE returns on a mismatch, and the next row
    // installs its own catalogue.
    QCoreApplication::removeTranslator(&catalogue);
    QCOMPARE(text, expected);
}

void TestProgressText::rate_data()
{
    using Samples = QList<QPair<qint64, qint64>>; // ms, bytes
    QTest::addColumn<Samples>("samples");
    QTest::addColumn<double>("expected"); // < 0: no estimate

    QTest::newRow("nothing yet") << Samples{} << -1.0;
    // The samples span 2999 ms, one short of the three seconds needed before any estimate.
    QTest::newRow("not steady before 3 s") << Samples{{0, 0}, {1000, 1000}, {2999, 2999}} << -1.0;
    // 3000 bytes over 3000 ms give exactly 1000 bytes per second.
    QTest::newRow("steady from 3 s") << Samples{{0, 0}, {1000, 1000}, {3000, 3000}} << 1000.0;
    Samples dense;
    // 401 samples 10 ms apart at 2 bytes per ms: the estimate stays at 2000 bytes per second
    // however many samples arrive.
    for (qint64 ms = 0; ms <= 4000; ms += 10)
        dense.append({ms, ms * 2});
    QTest::newRow("many blocks, the same rate") << dense << 2000.0;
    // Fast at first, then slow: only the last ten seconds count.
    Samples changing;
    // 10000 bytes per second up to 10 s, then 100; from 10 s to 20 s the count goes from 100000 to
    // 101000, so 1000 bytes in 10 s give 100.
    for (qint64 s = 0; s <= 20; ++s)
        changing.append({s * 1000, s <= 10 ? s * 10000 : 100000 + (s - 10) * 100});
    QTest::newRow("the last ten seconds count") << changing << 100.0;
    // No bytes over 5 s mean a rate of zero, which is expected as no estimate.
    QTest::newRow("stalled") << Samples{{0, 500}, {5000, 500}} << -1.0;
    // The count falling from 40000 to 10 marks a new attempt; after it only 1000 ms of samples
    // remain, too short for an estimate.
    QTest::newRow("a new attempt starts over")
        << Samples{{0, 0}, {4000, 40000}, {5000, 10}, {6000, 20}} << -1.0;
}

void TestProgressText::rate()
{
    using Samples = QList<QPair<qint64, qint64>>;
    QFETCH(Samples, samples);
    QFETCH(double, expected);
    RateEstimate estimate;
    for (const auto &sample : samples)
        estimate.add(sample.first, sample.second);
    // A missing estimate may be any negative value, so only its sign is checked.
    if (expected < 0)
        QVERIFY(estimate.bytesPerSecond() < 0);
    else
        QCOMPARE(estimate.bytesPerSecond(), expected);
}

QTEST_GUILESS_MAIN(TestProgressText)
#include "tst_progresstext.moc"
