/*
 * Checks the short text that tells when a saved filter was last used, in English and Arabic. Each
 * row gives an age in seconds, which is subtracted from a fixed moment, so the real clock plays no
 * part. The text goes from moments to whole minutes, hours and days, and from 30 days on it is a
 * date.
 */
#include "shared/filters/saved_filter.h"
#include "support/test_main.h"

#include <QTest>

using namespace velmora;


class SavedFilterTextTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void lastUseText_data()
    {
        QTest::addColumn<std::optional<qint64>>("secondsAgo");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("arabic");
        QTest::newRow("never") << std::optional<qint64>() << "Not used yet" << QStringLiteral("لم يُستخدم بعد");
        QTest::newRow("59 seconds") << std::optional<qint64>(59) << "moments ago" << QStringLiteral("قبل لحظات");
        QTest::newRow("61 seconds") << std::optional<qint64>(61) << "1m ago" << QStringLiteral("قبل 1 دقيقة");
        // 59 * 60 + 59 is 3599 seconds, one short of an hour. Units are cut down, not rounded, so
        // this stays at 59 minutes.
        QTest::newRow("59 minutes") << std::optional<qint64>(59 * 60 + 59) << "59m ago" << QStringLiteral("قبل 59 دقيقة");
        QTest::newRow("61 minutes") << std::optional<qint64>(61 * 60) << "1h ago" << QStringLiteral("قبل 1 ساعة");
        QTest::newRow("23 hours") << std::optional<qint64>(23 * 3600 + 3599) << "23h ago" << QStringLiteral("قبل 23 ساعة");
        QTest::newRow("29 days") << std::optional<qint64>(29 * 86400 + 100) << "29d ago" << QStringLiteral("قبل 29 يوم");
        // The first age shown as a date: 30 days before 1 June 2024 is 2 May, written alike in
        // both languages.
        QTest::newRow("30 days") << std::optional<qint64>(30 * 86400) << "2024-05-02" << "2024-05-02";
    }

    void lastUseText()
    {
        QFETCH(std::optional<qint64>, secondsAgo);
        QFETCH(QString, english);
        QFETCH(QString, arabic);
        // Noon leaves room for a daylight saving shift of an hour, which could otherwise move the
        // 30-day row to another date.
        const QDateTime now(QDate(2024, 6, 1), QTime(12, 0));
        std::optional<QDateTime> used;
        if (secondsAgo)
            used = now.addSecs(-*secondsAgo);
        QCOMPARE(savedFilterLastUseText(used, now, false), english);
        QCOMPARE(savedFilterLastUseText(used, now, true), arabic);
    }

    void oldDateHasTwoDigitMonthAndDay()
    {
        const QDateTime now(QDate(2024, 6, 1), QTime(12, 0));
        // Month 3 and day 4 are padded to two digits, while the year 987 keeps its three.
        QCOMPARE(savedFilterLastUseText(QDateTime(QDate(987, 3, 4), QTime(1, 0)), now, false), QStringLiteral("987-03-04"));
    }
};

VELMORA_TEST_GUILESS_MAIN(SavedFilterTextTest)
#include "tst_saved_filter_text.moc"
