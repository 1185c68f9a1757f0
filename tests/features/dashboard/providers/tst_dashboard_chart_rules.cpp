// The rules behind the dashboard's charts and cards: the value scale and its labels, the curve, the
// totals, the period labels, the status colours and the texts of the cards.
#include "core/l10n/app_localizations.h"
#include "core/theme/dashboard_colors.h"
#include "features/dashboard/providers/dashboard_chart_rules.h"
#include "features/dashboard/providers/dashboard_texts.h"
#include "support/test_main.h"

#include <QTest>

#include <algorithm>
#include <ctime>

using namespace velmora;

namespace {

// Builds wall-clock time in the process's time zone, so it gives the expected instants only after
// initTestCase has set TZ. Without a time it gives midnight, the form in which the calendar
// functions return a day, a week start or a month.
QDateTime local(int y, int m, int d, int h = 0, int min = 0, int s = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min, s), Qt::LocalTime);
}

// Keeps the order of the ticks, so one comparison checks the number and order of the labels as
// well as their text.
QStringList tickLabels(const ChartScale &scale)
{
    QStringList out;
    for (const ChartTick &t : scale.ticks)
        out << t.label;
    return out;
}

// The index becomes x, so neighbouring points lie exactly 1 apart and a point's x equals its
// position. The curve and nearest-point tests both count on this.
std::vector<QPointF> pointsOf(const QList<double> &ys)
{
    std::vector<QPointF> out;
    for (int i = 0; i < ys.size(); ++i)
        out.emplace_back(i, ys[i]);
    return out;
}

// Shared by the tests that need a language. greeting() has fetched strings called english and
// arabic, which hide these two inside that slot.
const AppLocalizationsEn english;
const AppLocalizationsAr arabic;

} // namespace

// Qt Test runs a slot once for each row of the function with the same name plus _data, and QFETCH
// reads the row's columns by name and type. A renamed slot therefore has to take its _data
// function along, and a column's type has to match in both places.
class DashboardChartRulesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // Runs before the other slots, so each local() call sees Berlin time. The dates around 29
        // March 2026 depend on it: the clocks go forward that Sunday, which makes the day 23 hours
        // long. tzset makes the C library read the changed variable.
        qputenv("TZ", "Europe/Berlin");
        tzset();
    }

    void scale_data()
    {
        QTest::addColumn<double>("largest");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<double>("top");
        QTest::addColumn<QStringList>("labels");
        QTest::newRow("the previous day's 3200 over today's 1000")
            << 3200.0 << QString() << 4000.0 << QStringList{"1.0K", "2.0K", "3.0K", "4.0K"};
        QTest::newRow("1600") << 1600.0 << QString() << 2000.0 << QStringList{"500", "1.0K", "1.5K", "2.0K"};
        // The empty label list tells scale() to leave the texts unchecked; the top, the number of
        // ticks and the first tick's value still count.
        QTest::newRow("0.40 gives a top of 1, not 0.5") << 0.40 << QString() << 1.0 << QStringList{};
        QTest::newRow("with the base symbol") << 1600.0 << QStringLiteral("$") << 2000.0
                                              << QStringList{"$500", "$1.0K", "$1.5K", "$2.0K"};
    }
    void scale()
    {
        QFETCH(double, largest);
        QFETCH(QString, symbol);
        QFETCH(double, top);
        QFETCH(QStringList, labels);
        // The ticks cut the top into quarters and leave out zero: 3200 gives a top of 4000 and a
        // first tick of 1000. For 0.40 the top is 1, so the first tick stands at 0.25.
        const ChartScale s = ChartScale::of(largest, symbol);
        QCOMPARE(s.top, top);
        if (!labels.isEmpty())
            QCOMPARE(tickLabels(s), labels);
        QCOMPARE(int(s.ticks.size()), 4);
        QCOMPARE(s.ticks.front().value, top / 4);
    }

    // Shapes on which an ordinary smooth curve swings past its points: beside a lone peak it would
    // dip below zero, and at the edge of a plateau it would rise above it. A chart drawn that way
    // would show revenue that no point has.
    void curveNeverLeavesItsNeighboursRange_data()
    {
        QTest::addColumn<QList<double>>("ys");
        QTest::newRow("a lone peak") << QList<double>{0, 0, 1000, 0, 0};
        QTest::newRow("a step then a plateau") << QList<double>{0, 10, 1000, 1000, 1000, 20};
        QTest::newRow("zig-zag") << QList<double>{5, 900, 10, 850, 0, 700, 690};
        QTest::newRow("a dip below zero") << QList<double>{300, 320, -150, 310, 305};
        QTest::newRow("steep rise after a flat start") << QList<double>{0, 0, 0, 1, 5000, 5001};
    }
    void curveNeverLeavesItsNeighboursRange()
    {
        QFETCH(QList<double>, ys);
        const int samples = 12;
        const std::vector<QPointF> curve = monotoneCurve(pointsOf(ys), samples);
        // Each gap between two points gives 12 samples and the last point closes the curve, so
        // five points give 4 * 12 + 1 = 49. The indices used below rest on this layout.
        QCOMPARE(int(curve.size()), (ys.size() - 1) * samples + 1);
        for (int k = 0; k + 1 < ys.size(); ++k) {
            // The small margin absorbs rounding in the interpolation. On a flat stretch both
            // bounds would otherwise be the same number, and the last bit of a sum could fail the
            // test.
            const double lo = std::min(ys[k], ys[k + 1]) - 1e-9;
            const double hi = std::max(ys[k], ys[k + 1]) + 1e-9;
            // Sample k * samples is the data point itself, so the curve has to pass through the
            // points and not merely near them.
            QCOMPARE(curve[size_t(k * samples)].y(), ys[k]);
            // The upper end is included, so a point shared by two segments is held to the bounds
            // of both. For the last segment the index reaches (n - 1) * samples, which is the
            // final element.
            for (int i = 0; i <= samples; ++i) {
                const QPointF p = curve[size_t(k * samples + i)];
                QVERIFY2(p.y() >= lo && p.y() <= hi,
                         qPrintable(QStringLiteral("x %1 gives %2 outside %3..%4").arg(p.x()).arg(p.y()).arg(lo).arg(hi)));
            }
        }
        // The loop compares only the starting point of each segment, so the last point needs a
        // check of its own.
        QCOMPARE(curve.back().y(), ys.back());
    }

    void curveBendsRatherThanJoiningStraight()
    {
        // With two samples per segment the curve has five entries, and entry 1 is the middle of
        // the rise from 0 to 10. The lower bound rules out a straight line, the upper one a curve
        // that reaches the peak early.
        const std::vector<QPointF> curve = monotoneCurve(pointsOf({0, 10, 0}), 2);
        // Half-way up the first segment a straight line reads 5; the curve rises sooner.
        QVERIFY(curve[1].y() > 5.5);
        QVERIFY(curve[1].y() < 10);
    }

    void nearestPoint()
    {
        const std::vector<QPointF> points = pointsOf({1, 2, 3, 4});
        // The positions compared are x values, here 0 to 3, not the y values 1 to 4. A position
        // left of the first point gives the first index, and 2.6 is nearer to 3 than to 2.
        QCOMPARE(nearestPointIndex(points, -3), 0);
        QCOMPARE(nearestPointIndex(points, 1.4), 1);
        QCOMPARE(nearestPointIndex(points, 2.6), 3);
        // No points gives -1, so a caller has to test the result before using it as an index.
        QCOMPARE(nearestPointIndex({}, 1), -1);
    }

    void trendTotal_data()
    {
        QTest::addColumn<double>("current");
        QTest::addColumn<double>("previous");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<QString>("change"); // "▲ x" / "▼ x", empty: no badge
        // The change is measured against the previous amount: 30 / 120 is 25%, while the same 30
        // against 150 is 20%. The text carries no minus sign; the direction is told by the rising
        // flag alone.
        QTest::newRow("150 against 120") << 150.0 << 120.0 << true << "▲ 25.0%";
        QTest::newRow("120 against 150") << 120.0 << 150.0 << true << "▼ 20.0%";
        QTest::newRow("nothing today, 500 yesterday") << 0.0 << 500.0 << true << "▼ 100.0%";
        // A previous total of zero gives no base for a percentage, so the pill shows its total
        // without a badge. An unchanged total does have a base and counts as rising by 0.0%.
        QTest::newRow("100 against nothing") << 100.0 << 0.0 << true << "";
        QTest::newRow("unchanged") << 100.0 << 100.0 << true << "▲ 0.0%";
        QTest::newRow("both nothing") << 0.0 << 0.0 << false << "";
        QTest::newRow("returns above sales, nothing before") << -20.0 << 0.0 << false << "";
    }
    void trendTotal()
    {
        QFETCH(double, current);
        QFETCH(double, previous);
        QFETCH(bool, shown);
        QFETCH(QString, change);
        const TotalPill pill = trendTotalPill(Money::fromDoubleKeepingPlaces(current), Money::fromDoubleKeepingPlaces(previous));
        QCOMPARE(pill.shown, shown);
        // For a hidden pill the total and the change are left unchecked. The return ends this row
        // only.
        if (!shown)
            return;
        QCOMPARE(pill.total, Money::fromDoubleKeepingPlaces(current));
        // Joins the flag and the text into one string, so a wrong direction fails as surely as a
        // wrong figure. A pill without a change gives a null QString, which compares equal to the
        // empty text in the rows.
        const QString got =
            pill.change ? (pill.change->rising ? QStringLiteral("▲ ") : QStringLiteral("▼ ")) + pill.change->text : QString();
        QCOMPARE(got, change);
    }

    void monthTotalShowsOnlyAboveZero()
    {
        QVERIFY(!monthTotalPill(Money::zero()).shown);
        QVERIFY(!monthTotalPill(Money::fromMinor(-500)).shown);
        // A single minor unit is enough to show the pill, so a limit or a rounding to whole units
        // would fail here.
        QVERIFY(monthTotalPill(Money::fromMinor(1)).shown);
        QVERIFY(monthTotalPill(Money::fromMinor(1, 3)).shown);
        // The month's pill is built from one amount, with nothing to compare it to, so it has no
        // change even when shown.
        QVERIFY(!monthTotalPill(Money::fromMinor(1000)).change);
    }

    void monthDayLabels_data()
    {
        QTest::addColumn<int>("days");
        QTest::addColumn<QList<int>>("labelled");
        // Labelled are day 1, the multiples of 5 and the last day. In a 31-day month 30 and 31
        // therefore both appear, side by side, and a 28-day month ends on 28.
        QTest::newRow("30 days") << 30 << QList<int>{1, 5, 10, 15, 20, 25, 30};
        QTest::newRow("31 days") << 31 << QList<int>{1, 5, 10, 15, 20, 25, 30, 31};
        QTest::newRow("28 days") << 28 << QList<int>{1, 5, 10, 15, 20, 25, 28};
    }
    void monthDayLabels()
    {
        QFETCH(int, days);
        QFETCH(QList<int>, labelled);
        QList<int> got;
        // Walks through the whole month, so a label too many fails as well as one too few.
        for (int d = 1; d <= days; ++d)
            if (monthDayLabelled(d, days))
                got << d;
        QCOMPARE(got, labelled);
    }

    void axisLabels()
    {
        QStringList hours;
        // Starts at -1 and ends at 24, one step outside the day on each side; both have to give an
        // empty text, or the list below would grow.
        for (int h = -1; h <= 24; ++h)
            if (!hourAxisLabel(h).isEmpty())
                hours << hourAxisLabel(h);
        QCOMPARE(hours, (QStringList{"12am", "3am", "6am", "9am", "12pm", "3pm", "6pm", "9pm"}));
        // Weekdays count from 0 for Monday to 6 for Sunday, and 7 gives an empty text.
        // arabicWeekday, tested in greeting(), answers Sunday for an index that is too high.
        QCOMPARE(weekdayAxisLabel(0, false), QStringLiteral("Mon"));
        QCOMPARE(weekdayAxisLabel(6, true), QStringLiteral("الأحد"));
        QCOMPARE(weekdayAxisLabel(7, false), QString());
    }

    void dayNavigation()
    {
        const QDateTime today = local(2026, 3, 31);
        QCOMPARE(dayNavLabel(today, today, english), QStringLiteral("Today"));
        QCOMPARE(dayNavLabel(DashboardCalendar::addDays(today, -1), today, arabic), QStringLiteral("أمس"));
        QCOMPARE(dayNavLabel(DashboardCalendar::addDays(today, -2), today, english), QStringLiteral("2026/03/29"));
        // The comparison goes by date, not by time: at 23:59 the chosen midnight is nearly a day
        // old but still today, so there is no later day to go to.
        QVERIFY(!dayCanGoLater(today, local(2026, 3, 31, 23, 59)));
        QVERIFY(dayCanGoLater(DashboardCalendar::addDays(today, -1), today));
        // Past midnight the day chosen yesterday reads as yesterday and can move on.
        QCOMPARE(dayNavLabel(today, local(2026, 4, 1, 0, 1), english), QStringLiteral("Yesterday"));
        QVERIFY(dayCanGoLater(today, local(2026, 4, 1, 0, 1)));
        // A step across the clock change lands on the next midnight, not an hour off it.
        QCOMPARE(DashboardCalendar::addDays(local(2026, 3, 29), 1), local(2026, 3, 30));
        // Seven times 24 hours before this midnight would be 23:00 on 22 March, because the clocks
        // changed in between.
        QCOMPARE(DashboardCalendar::addDays(local(2026, 3, 30), -7), local(2026, 3, 23));
    }

    void weekNavigation()
    {
        // The label runs from the Monday to the Sunday six days later, with no leading zeros and
        // no year, so 29 December ends on 4/1.
        QCOMPARE(weekNavLabel(local(2025, 12, 29)), QStringLiteral("29/12 - 4/1"));
        QCOMPARE(weekNavLabel(local(2025, 12, 8)), QStringLiteral("8/12 - 14/12"));
        // Weeks begin on Monday, so a Sunday evening still belongs to the week of 23 March. That
        // week is then the current one and cannot move on.
        const QDateTime sunday = local(2026, 3, 29, 20);
        QCOMPARE(DashboardCalendar::weekStart(sunday), local(2026, 3, 23));
        QCOMPARE(DashboardCalendar::weekStart(local(2026, 3, 30, 8)), local(2026, 3, 30));
        QVERIFY(!weekCanGoLater(local(2026, 3, 23), sunday));
        QVERIFY(weekCanGoLater(local(2026, 3, 16), sunday));
    }

    void monthNavigation()
    {
        const QDateTime january = local(2026, 1, 1);
        QCOMPARE(DashboardCalendar::addMonths(january, -1), local(2025, 12, 1));
        QCOMPARE(DashboardCalendar::addMonths(local(2025, 12, 1), 1), january);
        QCOMPARE(monthNavLabel(local(2025, 12, 1), false), QStringLiteral("December 2025"));
        QCOMPARE(monthNavLabel(january, true), QStringLiteral("يناير 2026"));
        // Late on the 31st the month is still the current one. Two days into January, December can
        // move on.
        QVERIFY(!monthCanGoLater(january, local(2026, 1, 31, 23)));
        QVERIFY(monthCanGoLater(local(2025, 12, 1), local(2026, 1, 2)));
    }

    void statuses_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<QString>("englishLabel");
        QTest::addColumn<QString>("arabicLabel");
        // The same colour is handed to orderStatusColor in statuses(), so the rows that expect it
        // show the caller's colour coming back, for confirmed and for a status the function does
        // not know.
        const QColor primary = AppColors::primary;
        QTest::newRow("completed") << "completed" << DashboardColors::statusDone << "Completed" << "مكتمل";
        QTest::newRow("capitals") << "COMPLETED" << DashboardColors::statusDone << "Completed" << "مكتمل";
        QTest::newRow("delivered") << "delivered" << DashboardColors::statusDone << "Delivered" << "تم التسليم";
        QTest::newRow("pending") << "pending" << DashboardColors::statusPending << "Pending" << "قيد الانتظار";
        QTest::newRow("cancelled") << "cancelled" << DashboardColors::statusCancelled << "Cancelled" << "ملغي";
        QTest::newRow("refunded") << "refunded" << DashboardColors::statusCancelled << "Refund" << "استرجاع";
        QTest::newRow("confirmed") << "confirmed" << primary << "Confirmed" << "مؤكد";
        QTest::newRow("processing") << "processing" << DashboardColors::statusProcessing << "Processing" << "قيد المعالجة";
        // Draft has a colour of its own but no translation, so both languages show the stored
        // text. An unknown status keeps its text too.
        QTest::newRow("draft keeps its text") << "draft" << DashboardColors::statusDraft << "draft" << "draft";
        QTest::newRow("unknown") << "on_hold" << primary << "on_hold" << "on_hold";
    }
    void statuses()
    {
        QFETCH(QString, status);
        QFETCH(QColor, colour);
        QFETCH(QString, englishLabel);
        QFETCH(QString, arabicLabel);
        QCOMPARE(orderStatusColor(status, AppColors::primary), colour);
        QCOMPARE(orderStatusLabel(status, english), englishLabel);
        QCOMPARE(orderStatusLabel(status, arabic), arabicLabel);
    }

    void sharesAndPercentages()
    {
        QCOMPARE(wholePercentText(30.0), QStringLiteral("30%"));
        QCOMPARE(wholePercentText(100.0 / 3), QStringLiteral("33%"));
        QCOMPARE(productBarShare(1000, 1000), 1.0);
        QCOMPARE(productBarShare(500, 1000), 0.5);
        // 20 / 1000 would be 0.02, and the share is raised to 0.05, the least a bar gets. A
        // largest value of zero or below also gives 0.05; plain division would turn -5 / -5 into a
        // full bar.
        QCOMPARE(productBarShare(20, 1000), 0.05);
        QCOMPARE(productBarShare(0, 0), 0.05);
        QCOMPARE(productBarShare(-5, -5), 0.05);
        QCOMPARE(productRankColor(5), DashboardColors::rankBlue);
        QCOMPARE(productRankColor(4), DashboardColors::rankPink);
    }

    void relativeTime_data()
    {
        QTest::addColumn<qint64>("secondsAgo"); // -1: never synced
        QTest::addColumn<QString>("englishText");
        QTest::addColumn<QString>("arabicText");
        // Each unit is cut off, not rounded: 3599 seconds are 59 minutes, and 86340 seconds are 23
        // hours. The next unit starts exactly at 60 seconds and at 24 hours.
        QTest::newRow("59 s") << qint64(59) << "Just now" << "الآن";
        QTest::newRow("60 s") << qint64(60) << "1 min ago" << "منذ 1 دقيقة";
        QTest::newRow("59 min 59 s") << qint64(3599) << "59 min ago" << "منذ 59 دقيقة";
        QTest::newRow("23 h 59 min") << qint64(86340) << "23 h ago" << "منذ 23 ساعة";
        QTest::newRow("24 h") << qint64(86400) << "1 d ago" << "منذ 1 يوم";
        QTest::newRow("5 min in the future") << qint64(-300) << "Just now" << "الآن";
        QTest::newRow("never") << qint64(-1) << "Never synced" << "لم تتم المزامنة بعد";
    }
    void relativeTime()
    {
        QFETCH(qint64, secondsAgo);
        QFETCH(QString, englishText);
        QFETCH(QString, arabicText);
        const QDateTime now = local(2026, 3, 31, 10);
        // The value -1 stands for no sync at all, so no row can test one second in the future.
        // Other negative values do lie ahead of now: -300 becomes now plus 300 seconds.
        const std::optional<QDateTime> shown =
            secondsAgo == -1 ? std::nullopt : std::optional<QDateTime>(now.addSecs(-secondsAgo));
        QCOMPARE(relativeSyncText(shown, now, false, english), englishText);
        QCOMPARE(relativeSyncText(shown, now, true, arabic), arabicText);
    }

    void statChange_data()
    {
        QTest::addColumn<double>("percent");
        QTest::addColumn<QString>("shown"); // empty: no delta row
        QTest::newRow("0") << 0.0 << "";
        QTest::newRow("12.345") << 12.345 << "▲ 12.3%";
        // 7.25 has an exact binary form, so this row really tests a tie: rounding half to even
        // would give 7.2.
        QTest::newRow("-7.25 rounds away from zero") << -7.25 << "▼ 7.3%";
        QTest::newRow("100") << 100.0 << "▲ 100.0%";
    }
    void statChange()
    {
        QFETCH(double, percent);
        QFETCH(QString, shown);
        // The namespace is needed: inside the class the bare name finds this slot, which takes no
        // arguments.
        const std::optional<StatChange> c = velmora::statChange(percent);
        QCOMPARE(c ? (c->up ? QStringLiteral("▲ ") : QStringLiteral("▼ ")) + c->text : QString(), shown);
        QVERIFY(!velmora::statChange(std::nullopt));
    }

    void greeting_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("arabic");
        QTest::addColumn<QString>("english");
        // Noon is the border: 11:59 is the last minute of the morning greeting and 12:00 already
        // belongs to the evening one. Midnight counts as morning.
        QTest::newRow("11:59 on a Tuesday") << local(2026, 3, 31, 11, 59) << "صباح الخير · الثلاثاء" << "Good morning · Tuesday";
        QTest::newRow("12:00") << local(2026, 3, 31, 12, 0) << "مساء الخير · الثلاثاء" << "Good evening · Tuesday";
        QTest::newRow("Sunday") << local(2026, 3, 29, 20) << "مساء الخير · الأحد" << "Good evening · Sunday";
        QTest::newRow("Monday at midnight") << local(2026, 3, 30) << "صباح الخير · الاثنين" << "Good morning · Monday";
    }
    // The greeting reads in the language shown.
    void greeting()
    {
        QFETCH(QDateTime, now);
        QFETCH(QString, arabic);
        QFETCH(QString, english);
        QCOMPARE(dashboardGreeting(now, true), arabic);
        QCOMPARE(dashboardGreeting(now, false), english);
        QCOMPARE(arabicWeekday(0), QStringLiteral("الاثنين"));
        QCOMPARE(arabicWeekday(9), QStringLiteral("الأحد"));
    }

    void widths()
    {
        // 460 is the first width with four columns. The tile widths fit gaps of 10: (460 - 30) / 4
        // = 107.5 and (459 - 10) / 2 = 224.5.
        QCOMPARE(quickActionColumns(459), 2);
        QCOMPARE(quickActionColumns(460), 4);
        QCOMPARE(quickActionTileWidth(460), 107.5);
        QCOMPARE(quickActionTileWidth(459), 224.5);
        // These widths fit gaps of 12, with four cards across for true and two for false: (636 -
        // 36) / 4 = 150 and (332 - 12) / 2 = 160.
        QCOMPARE(statCardWidth(636, true), 150.0);
        QCOMPARE(statCardWidth(332, false), 160.0);
    }

    void stockBadges()
    {
        QCOMPARE(lowStockQuantityText(5), QStringLiteral("5.0"));
        QCOMPARE(lowStockQuantityText(2.5), QStringLiteral("2.5"));
        QCOMPARE(lowStockQuantityText(0), QStringLiteral("0.0"));
        // The limit of 3 is included, and a stock below zero is critical too.
        QVERIFY(lowStockCritical(3.0));
        QVERIFY(lowStockCritical(-2.0));
        QVERIFY(!lowStockCritical(3.5));
        QVERIFY(!lowStockCritical(9.99));

        ExpiringProductInfo info;
        // One info is changed step by step, so the order matters: isExpired stays set once it is
        // set and therefore comes last. Seven days is the last critical value, and zero days still
        // reads as days left.
        info.daysLeft = 7;
        QVERIFY(expiryCritical(info));
        QCOMPARE(expiryBadgeText(info, english), QStringLiteral("7 days left"));
        info.daysLeft = 8;
        QVERIFY(!expiryCritical(info));
        info.daysLeft = 0;
        QCOMPARE(expiryBadgeText(info, arabic), QStringLiteral("0 يوم متبقي"));
        QVERIFY(expiryCritical(info));
        // Twenty days left would be neither critical nor expired, so both results below can come
        // only from the flag, which outranks the days.
        info.daysLeft = 20;
        info.isExpired = true;
        QCOMPARE(expiryBadgeText(info, english), QStringLiteral("Expired"));
        QVERIFY(expiryCritical(info));
    }

    void names()
    {
        QCOMPARE(productDisplayName(QStringLiteral("Tea"), QStringLiteral("شاي"), false), QStringLiteral("Tea"));
        QCOMPARE(productDisplayName(QStringLiteral("Tea"), QStringLiteral("شاي"), true), QStringLiteral("شاي"));
        // An empty Arabic name falls back to the other name just as an absent one does, so the
        // card does not show a blank.
        QCOMPARE(productDisplayName(QStringLiteral("Tea"), QString(), true), QStringLiteral("Tea"));
        QCOMPARE(productDisplayName(QStringLiteral("Tea"), std::nullopt, true), QStringLiteral("Tea"));
        // The id is put in capitals and cut to its first eight characters; a shorter one is kept
        // whole.
        QCOMPARE(recentOrderIdText(QStringLiteral("abc")), QStringLiteral("#ABC"));
        QCOMPARE(recentOrderIdText(QStringLiteral("0123456789abcdef")), QStringLiteral("#01234567"));
    }
};

// The moc file is included below because the Q_OBJECT class is defined in this .cpp and not in a
// header.
VELMORA_TEST_GUILESS_MAIN(DashboardChartRulesTest)
#include "tst_dashboard_chart_rules.moc"
