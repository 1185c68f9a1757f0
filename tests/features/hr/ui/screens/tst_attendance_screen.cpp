// The attendance screen offscreen on a temporary database: the status chips and the check-in and
// check-out buttons write what the day's card shows, the date selector moves by day and by month
// (the monthly view counting the month it names), and the empty and failed states.
#include "core/router/ui/page_app_bar.h"
#include "features/hr/providers/hr_providers.h"
#include "features/hr/ui/screens/attendance_screen.h"
#include "features/hr/ui/widgets/attendance_cards.h"
#include "features/hr/ui/widgets/attendance_date_selector.h"
#include "features/hr/ui/widgets/hr_widgets.h"
#include "shared/widgets/v_empty_state.h"
#include "shared/widgets/v_icon_button.h"
#include "shared/widgets/v_text.h"
#include "../hr_screen_support.h"
#include "support/test_main.h"
#include "support/ui/calendar_support.h"

#include <QCalendarWidget>
#include <QTest>

using namespace velmora;
using test::HrScreenSession;
using test::settle;

namespace {

// The day of the default time in HrScreenSession::Options. The two must change together, or
// records seeded for this day would no longer be on the day the screen opens with.
const QDate kToday(2026, 1, 15);

// Null when the grid has no attendance card at that index. The grid rebuilds its cards from the
// data, so the tests ask again after a write instead of keeping an old pointer.
EmployeeAttendanceCard *cardOf(AttendanceScreen *screen, int index)
{
    return qobject_cast<EmployeeAttendanceCard *>(screen->dailyView()->grid()->itemWidget(index));
}

// Opens the screen and waits until the grid has built exactly count cards, so that many employees
// must be seeded before the call. Returns null at once when the location shows another screen.
AttendanceScreen *openWithEmployees(HrScreenSession &s, int count)
{
    auto *screen = s.open<AttendanceScreen>(QStringLiteral("/hr/attendance"));
    if (screen)
        QTest::qWaitFor([&] { return screen->dailyView()->grid()->builtIndexes().size() == size_t(count) && cardOf(screen, 0); });
    return screen;
}

// Null when the card has no chip with that status. The comparison uses the stored status, not the
// translated label, so it works in either language.
AttendanceStatusChip *chipOf(EmployeeAttendanceCard *card, const QString &status)
{
    for (AttendanceStatusChip *chip : card->chips())
        if (chip->status() == status)
            return chip;
    return nullptr;
}

// The employee's record of the day, once the card has been rebuilt from it.
std::optional<QueryRow> recordOf(HrScreenSession &s, const QString &contactId)
{
    const auto rows = s.rows(QStringLiteral("SELECT * FROM attendances WHERE contact_id = ?"), {contactId});
    // Two rows count as a failure just as none does, so a screen that inserted a second record
    // instead of updating the first would be caught by the caller's check.
    if (rows.size() != 1)
        return std::nullopt;
    return rows.front();
}

// Turns a null column into "<null>", which keeps it apart from an empty string and lets the data
// tables state it as ordinary text.
QString optionalText(const QueryRow &row, const char *column)
{
    const QString name = QString::fromLatin1(column);
    return row.readNullable<QString>(name).value_or(QStringLiteral("<null>"));
}

} // namespace

// Each test builds its own HrScreenSession as a local, after seeding options and language as it
// needs them, so there is no init or cleanup and no state passes between tests.
class AttendanceScreenTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void aChipRecordsTheCardsDay_data()
    {
        QTest::addColumn<QString>("recorded"); // empty: nothing recorded
        QTest::addColumn<QString>("chip");
        QTest::addColumn<QString>("checkIn");
        QTest::addColumn<QString>("checkOut");
        QTest::addColumn<double>("hours");
        QTest::addColumn<QString>("quick"); // the button the card offers after it, empty for none
        // The session's clock stands at 09:30, which is where the expected check-in comes from.
        // With a check-in and no check-out, the card then offers Check Out.
        QTest::newRow("present on an empty day checks in now") << "" << "present" << "09:30" << "<null>" << 0.0 << "Check Out";
        QTest::newRow("late checks in nobody") << "" << "late" << "<null>" << "<null>" << 0.0 << "Check In";
        QTest::newRow("absent offers no button") << "" << "absent" << "<null>" << "<null>" << 0.0 << "";
        // The row starts with 8 hours and is expected to end with 0. Changing the status keeps
        // 08:00 and 16:00 but writes the hours anew, and with both times known no button is left.
        QTest::newRow("a change after check-out keeps both times") << "present" << "late" << "08:00" << "16:00" << 0.0 << "";
    }
    void aChipRecordsTheCardsDay()
    {
        QFETCH(QString, recorded);
        QFETCH(QString, chip);
        QFETCH(QString, checkIn);
        QFETCH(QString, checkOut);
        QFETCH(double, hours);
        QFETCH(QString, quick);
        HrScreenSession s;
        s.addEmployee(QStringLiteral("c-1"), QStringLiteral("Amal"));
        if (!recorded.isEmpty()) {
            s.addAttendance(QStringLiteral("c-1"), kToday, recorded, QStringLiteral("08:00"), QStringLiteral("16:00"));
            // addAttendance does not set the hours, so they are put in afterwards. Without the 8,
            // the expected 0 could not be told from a column that was never written.
            s.exec(QStringLiteral("UPDATE attendances SET hours_worked = 8"));
        }
        auto *screen = openWithEmployees(s, 1);
        QVERIFY(screen);
        QTest::mouseClick(chipOf(cardOf(screen, 0), chip), Qt::LeftButton);
        // The click returns before the write has come back through the watched query. Waiting for
        // the card's state ensures the record is stored before it is read, and the null check
        // covers a moment in which the grid has no card.
        QTRY_VERIFY(cardOf(screen, 0) && cardOf(screen, 0)->state().status == chip);

        const auto row = recordOf(s, QStringLiteral("c-1"));
        QVERIFY(row);
        QCOMPARE(row->read<QString>(u"status"), chip);
        QCOMPARE(optionalText(*row, "check_in"), checkIn);
        QCOMPARE(optionalText(*row, "check_out"), checkOut);
        QCOMPARE(row->read<double>(u"hours_worked"), hours);
        // Fetched again because the card that was clicked may have been replaced when the day's
        // list arrived.
        EmployeeAttendanceCard *card = cardOf(screen, 0);
        QCOMPARE(card->quickButton() ? card->quickButton()->label() : QString(), quick);
        QVERIFY(chipOf(card, chip)->isSelected());
    }

    void checkOutStoresTheHoursWithTheirFraction_data()
    {
        QTest::addColumn<QString>("checkIn");
        QTest::addColumn<double>("hours");
        // Check-out is at 17:15, so 7 hours and 45 minutes have passed, stored as 7.75 and neither
        // rounded nor cut to 7.
        QTest::newRow("09:30 to 17:15") << "09:30" << 7.75;
        // 18:00 to 17:15 would be minus 0.75 hours. The result is held at zero, and the check-out
        // time is stored all the same.
        QTest::newRow("a check-in after now") << "18:00" << 0.0;
        // A text that cannot be read as a time gives zero hours, does not stop the check-out, and
        // stays in the record as it was.
        QTest::newRow("a check-in that is no time") << "nine" << 0.0;
    }
    void checkOutStoresTheHoursWithTheirFraction()
    {
        QFETCH(QString, checkIn);
        QFETCH(double, hours);
        // Moves the clock to 17:15, the time the check-out button will record.
        HrScreenSession s({.now = QDateTime(kToday, QTime(17, 15), Qt::LocalTime)});
        s.addEmployee(QStringLiteral("c-1"), QStringLiteral("Amal"));
        s.addAttendance(QStringLiteral("c-1"), kToday, QStringLiteral("present"), checkIn);
        auto *screen = openWithEmployees(s, 1);
        QVERIFY(screen);
        QuickTimeButton *button = cardOf(screen, 0)->quickButton();
        QVERIFY(button);
        QCOMPARE(button->label(), QStringLiteral("Check Out"));
        QTest::mouseClick(button, Qt::LeftButton);
        // Waits on the check-out time and not on the status, which is "present" before and after
        // the click and so would prove nothing.
        QTRY_VERIFY(cardOf(screen, 0) && cardOf(screen, 0)->state().checkOut == QStringLiteral("17:15"));

        const auto row = recordOf(s, QStringLiteral("c-1"));
        QVERIFY(row);
        QCOMPARE(row->read<double>(u"hours_worked"), hours);
        QCOMPARE(optionalText(*row, "check_in"), checkIn);
        QCOMPARE(row->read<QString>(u"status"), QStringLiteral("present"));
        // Both times are known: nothing is left to press, and the line names both.
        QVERIFY(!cardOf(screen, 0)->quickButton());
        QCOMPARE(cardOf(screen, 0)->timesText(), QStringLiteral("Check In: ") + checkIn + QStringLiteral(" - Check Out: 17:15"));
    }

    // A day without a record differs from a day marked absent: no chip is selected, no time is
    // shown and neither check-in nor check-out is offered.
    void cardsWithoutARecordAndWithoutAName()
    {
        HrScreenSession s;
        s.addEmployee(QStringLiteral("c-1"), QString());
        s.addEmployee(QStringLiteral("c-2"), QStringLiteral("salma"));
        auto *screen = openWithEmployees(s, 2);
        QVERIFY(screen);
        QStringList letters;
        for (int i = 0; i < 2; ++i) {
            EmployeeAttendanceCard *card = cardOf(screen, i);
            letters << card->avatar()->letter();
            QVERIFY(!card->quickButton());
            QCOMPARE(card->timesText(), QString());
            for (AttendanceStatusChip *chip : card->chips())
                QVERIFY(!chip->isSelected());
        }
        // The empty name sorts first and falls back to "?", while "salma" shows its first letter
        // in upper case.
        QCOMPARE(letters, (QStringList{QStringLiteral("?"), QStringLiteral("S")}));
    }

    // The lookup of the day finds two records: nothing is written and the error is told.
    void aFailedRecordIsToldInASnackBar()
    {
        HrScreenSession s;
        s.addEmployee(QStringLiteral("c-1"), QStringLiteral("Amal"));
        s.addAttendance(QStringLiteral("c-1"), kToday, QStringLiteral("absent"));
        // The same employee and day a second time, which makes the lookup ambiguous. The click on
        // "present" must then fail instead of picking one of the two rows.
        s.addAttendance(QStringLiteral("c-1"), kToday, QStringLiteral("absent"));
        auto *screen = openWithEmployees(s, 1);
        QVERIFY(screen);
        QTest::mouseClick(chipOf(cardOf(screen, 0), QStringLiteral("present")), Qt::LeftButton);
        QTRY_COMPARE(s.toasts().size(), 1);
        QVERIFY(!s.toasts().front().isEmpty());
        QCOMPARE(s.count(QStringLiteral("attendances WHERE status = 'present'")), 0);
        // The seeded rows were written straight to the table and queued nothing, so an entry here
        // could only come from the failed click.
        QCOMPARE(s.count(QStringLiteral("sync_queue")), 0);
    }

    void dateSelection_data()
    {
        QTest::addColumn<bool>("monthly");
        QTest::addColumn<QDate>("shown");
        QTest::addColumn<QString>("action"); // previous, next or a date picked as yyyy-MM-dd
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("label");
        // Crosses a month's end: 2026 is no leap year, so the day before 1 March is 28 February.
        QTest::newRow("a day back") << false << QDate(2026, 3, 1) << "previous" << QDate(2026, 2, 28) << "2026/02/28";
        QTest::newRow("a day on") << false << QDate(2026, 1, 15) << "next" << QDate(2026, 1, 16) << "2026/01/16";
        QTest::newRow("picked day") << false << QDate(2026, 1, 15) << "2025-03-17" << QDate(2025, 3, 17) << "2025/03/17";
        // In the monthly view a step lands on the first of the month, whatever day was selected:
        // 20 January 2025 goes back to 1 December 2024, changing the year as well.
        QTest::newRow("January back to December") << true << QDate(2025, 1, 20) << "previous" << QDate(2024, 12, 1) << "December 2024";
        QTest::newRow("December on to January") << true << QDate(2025, 12, 3) << "next" << QDate(2026, 1, 1) << "January 2026";
        // The picker still offers single days here, but the 17th is brought back to the 1st
        // because the selection stands for the whole month.
        QTest::newRow("picked in the monthly view") << true << QDate(2026, 1, 15) << "2025-03-17" << QDate(2025, 3, 1) << "March 2025";
    }
    void dateSelection()
    {
        QFETCH(bool, monthly);
        QFETCH(QDate, shown);
        QFETCH(QString, action);
        QFETCH(QDate, date);
        QFETCH(QString, label);
        HrScreenSession s;
        s.addEmployee(QStringLiteral("c-1"), QStringLiteral("Amal"));
        // Set before the screen opens, so the selector starts from the row's day and not from the
        // clock's.
        s.scope().notifier(attendanceDateProvider)->set(QDateTime(shown, QTime(0, 0), Qt::LocalTime));
        auto *screen = s.open<AttendanceScreen>(QStringLiteral("/hr/attendance"));
        QVERIFY(screen);
        if (monthly) {
            QTest::mouseClick(screen->viewToggle(), Qt::LeftButton);
            settle();
            // Changing the view must by itself bring the counted month and year in line with the
            // selected date. They are checked before any step is taken, so a later match cannot
            // hide a wrong start.
            QVERIFY(screen->isMonthlyShown());
            // The month counted is the month of the selected day.
            QCOMPARE(s.scope().read(attendanceMonthProvider), shown.month());
            QCOMPARE(s.scope().read(attendanceYearProvider), shown.year());
        }
        AttendanceDateSelector *selector = screen->dateSelector();
        if (action == u"previous" || action == u"next") {
            QTest::mouseClick(action == u"previous" ? selector->previousButton() : selector->nextButton(), Qt::LeftButton);
        } else {
            QTest::mouseClick(selector->labelButton(), Qt::LeftButton);
            AttendanceDatePicker *picker = nullptr;
            QTRY_VERIFY((picker = s.session.window()->findChild<AttendanceDatePicker *>()));
            QCOMPARE(picker->calendar()->minimumDate(), QDate(2020, 1, 1));
            // The upper bound is one year after the clock's day: 15 January 2026 gives 15 January
            // 2027. It depends on the session's default time, not on the date being shown.
            QCOMPARE(picker->calendar()->maximumDate(), QDate(2027, 1, 15));
            QCOMPARE(picker->calendar()->selectedDate(), shown);
            // Only changes the calendar inside the dialog. The shared selection moves when OK is
            // pressed, which is why the click below is needed.
            picker->calendar()->setSelectedDate(QDate::fromString(action, Qt::ISODate));
            QTest::mouseClick(picker->okButton(), Qt::LeftButton);
        }
        // The selection is kept as local midnight, so the whole value is compared and a stray time
        // of day would fail too.
        QTRY_COMPARE(s.scope().read(attendanceDateProvider), QDateTime(date, QTime(0, 0), Qt::LocalTime));
        settle();
        QCOMPARE(selector->label(), label);
        // Checked for the monthly rows only, since those two providers say which month the summary
        // cards count.
        if (monthly) {
            QCOMPARE(s.scope().read(attendanceMonthProvider), date.month());
            QCOMPARE(s.scope().read(attendanceYearProvider), date.year());
        }
    }

    // The picker highlights the day it holds in either language (whose weeks start on different
    // days), when it opens and after another day is chosen.
    void thePickerHighlightsItsDay_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("en") << "en";
        QTest::newRow("ar") << "ar";
    }
    void thePickerHighlightsItsDay()
    {
        QFETCH(QString, language);
        HrScreenSession s({.language = language});
        s.scope().notifier(attendanceDateProvider)->set(QDateTime(QDate(2025, 11, 20), QTime(0, 0), Qt::LocalTime));
        auto *screen = s.open<AttendanceScreen>(QStringLiteral("/hr/attendance"));
        QVERIFY(screen);
        QTest::mouseClick(screen->dateSelector()->labelButton(), Qt::LeftButton);
        AttendanceDatePicker *picker = nullptr;
        QTRY_VERIFY((picker = s.session.window()->findChild<AttendanceDatePicker *>()));
        settle(2);
        QCOMPARE(test::highlightedDay(picker->calendar()), 20);
        // Chosen in the calendar without pressing OK, so this follows the highlight alone: it must
        // leave the 20th and move to the 19th.
        picker->calendar()->setSelectedDate(QDate(2025, 11, 19));
        QCOMPARE(test::highlightedDay(picker->calendar()), 19);
    }

    // A day chosen in the dialog and then cancelled must not reach the shared selection.
    void dismissingThePickerChangesNothing()
    {
        HrScreenSession s;
        auto *screen = s.open<AttendanceScreen>(QStringLiteral("/hr/attendance"));
        QTest::mouseClick(screen->dateSelector()->labelButton(), Qt::LeftButton);
        AttendanceDatePicker *picker = nullptr;
        QTRY_VERIFY((picker = s.session.window()->findChild<AttendanceDatePicker *>()));
        picker->calendar()->setSelectedDate(QDate(2025, 6, 1));
        QTest::mouseClick(picker->cancelButton(), Qt::LeftButton);
        settle(3);
        // No date was set in this test, so the selection must still be the midnight of the clock's
        // day, and not the 1 June picked above.
        QCOMPARE(s.scope().read(attendanceDateProvider), QDateTime(kToday, QTime(0, 0), Qt::LocalTime));
    }

    void monthlyCardsCountTheMonthOfTheSelectedDay()
    {
        HrScreenSession s;
        s.addEmployee(QStringLiteral("c-1"), QStringLiteral("Amal"));
        for (int day : {2, 5})
            s.addAttendance(QStringLiteral("c-1"), QDate(2025, 11, day), QStringLiteral("present"));
        s.addAttendance(QStringLiteral("c-1"), QDate(2025, 11, 6), QStringLiteral("half_day"));
        s.addAttendance(QStringLiteral("c-1"), QDate(2025, 11, 7), QStringLiteral("leave"));
        // Lies one day past November. If the range took in the first day of the next month, Absent
        // would show 1 instead of 0.
        s.addAttendance(QStringLiteral("c-1"), QDate(2025, 12, 1), QStringLiteral("absent"));
        // The day was picked in the daily view: the month counted follows it when the view changes.
        s.scope().notifier(attendanceDateProvider)->set(QDateTime(QDate(2025, 11, 20), QTime(0, 0), Qt::LocalTime));
        auto *screen = s.open<AttendanceScreen>(QStringLiteral("/hr/attendance"));
        QTest::mouseClick(screen->viewToggle(), Qt::LeftButton);
        QCOMPARE(screen->dateSelector()->label(), QStringLiteral("November 2025"));
        EmployeeMonthlySummaryCard *card = nullptr;
        // A card can be in the list before its counts have arrived, so finding it is not enough:
        // isLoaded must hold before the chips are read.
        QTRY_VERIFY((card = qobject_cast<EmployeeMonthlySummaryCard *>(screen->monthlyView()->list()->itemWidget(0))) && card->isLoaded());
        QList<int> counts;
        QStringList labels;
        for (SummaryChip *chip : card->chips()) {
            counts << chip->count();
            labels << chip->label();
        }
        // The counts follow the order of the labels below: two present days, none absent or late,
        // one half day and one leave.
        QCOMPARE(counts, (QList<int>{2, 0, 0, 1, 1}));
        QCOMPARE(labels, (QStringList{"Present", "Absent", "Late", "Half Day", "Leave"}));
        // The button's tip names the view a click would lead to, so in the monthly view it reads
        // "Daily View".
        QCOMPARE(screen->viewToggle()->toolTip(), QStringLiteral("Daily View"));
        s.session.screenshot(QStringLiteral("attendance-monthly-en"));
    }

    void withoutEmployees_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("empty");
        QTest::newRow("English") << "en" << "Attendance" << "No employees found";
        QTest::newRow("Arabic") << "ar" << "الحضور" << "لا يوجد موظفون";
    }
    void withoutEmployees()
    {
        QFETCH(QString, language);
        QFETCH(QString, title);
        QFETCH(QString, empty);
        HrScreenSession s({.language = language});
        auto *screen = s.open<AttendanceScreen>(QStringLiteral("/hr/attendance"));
        QVERIFY(screen);
        // The empty state appears only after the employee query has answered, so the test waits
        // for it before reading the texts.
        QTRY_COMPARE(screen->dailyView()->states()->state(), HrStateView::State::empty);
        QCOMPARE(screen->appBar()->title(), title);
        QCOMPARE(screen->dailyView()->states()->emptyState()->titleText()->text(), empty);
    }

    void screenshots_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("width");
        QTest::newRow("en tablet") << "en" << 1100;
        QTest::newRow("ar tablet") << "ar" << 1100;
        QTest::newRow("en phone") << "en" << 400;
        QTest::newRow("ar phone") << "ar" << 400;
    }
    void screenshots()
    {
        QFETCH(QString, language);
        QFETCH(int, width);
        HrScreenSession s({.language = language, .width = width, .height = 800});
        const char *names[] = {"Amal Hassan", "Bilal Omar", "Dina Saleh", "Fares Nabil"};
        // Only c-0 to c-2 get a record below. The fourth employee has none, so the picture also
        // shows a card with nothing selected.
        for (int i = 0; i < 4; ++i)
            s.addEmployee(QStringLiteral("c-%1").arg(i), QString::fromUtf8(names[i]));
        s.addAttendance(QStringLiteral("c-0"), kToday, QStringLiteral("present"), QStringLiteral("08:55"), QStringLiteral("17:05"));
        s.addAttendance(QStringLiteral("c-1"), kToday, QStringLiteral("late"), QStringLiteral("10:10"));
        s.addAttendance(QStringLiteral("c-2"), kToday, QStringLiteral("leave"));
        // All four cards must be built before the picture is taken, at 400 pixels wide as well as
        // at 1100.
        auto *screen = openWithEmployees(s, 4);
        QVERIFY(screen);
        // Arabic must turn the whole screen from right to left, not only translate its texts.
        QCOMPARE(screen->layoutDirection(), language == u"ar" ? Qt::RightToLeft : Qt::LeftToRight);
        // The limit of 600 only picks the picture's name here: a width of 400 ends in "-phone" and
        // 1100 in "-tablet", so the four rows write four different names.
        const QString suffix = language + (width < 600 ? QStringLiteral("-phone") : QStringLiteral("-tablet"));
        s.session.screenshot(QStringLiteral("attendance-daily-") + suffix);
        QTest::mouseClick(screen->viewToggle(), Qt::LeftButton);
        QTRY_VERIFY(screen->isMonthlyShown());
        // isMonthlyShown can hold before the cards of the new view are drawn, so a few more turns
        // pass before the picture is taken.
        settle(3);
        s.session.screenshot(QStringLiteral("attendance-monthly-") + suffix);
    }
};

VELMORA_TEST_MAIN(AttendanceScreenTest)
#include "tst_attendance_screen.moc"
