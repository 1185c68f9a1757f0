// The payslip offscreen on a temporary database: the figures worked out from the stored item, the
// net as stored, the employee's details, the month's attendance as it is now, and what shows when
// a piece is missing.
#include "core/router/ui/page_app_bar.h"
#include "core/theme/hr_colors.h"
#include "core/utils/formatters.h"
#include "core/utils/money.h"
#include "features/currency/data/currency_repository.h"
#include "features/hr/ui/screens/payslip_screen.h"
#include "../hr_screen_support.h"
#include "support/test_main.h"

#include <QScopeGuard>
#include <QTest>

using namespace velmora;
using test::HrScreenSession;
using test::settle;

namespace {

// Opens the payslip of one contact in one payroll and waits for loading to end. It waits on that
// and not on the lines, because a payslip with a missing piece finishes loading with a message and
// no lines.
PayslipScreen *openPayslip(HrScreenSession &s, const QString &payrollId, const QString &contactId)
{
    auto *screen = s.open<PayslipScreen>(QStringLiteral("/hr/payslip/") + payrollId + QLatin1Char('/') + contactId);
    if (screen)
        QTest::qWaitFor([&] { return !screen->isLoading(); });
    return screen;
}

QString valueOf(PayslipScreen *screen, const QString &label, int occurrence = 0)
{
    for (PayslipLine *line : screen->lines())
        if (line->label() == label && occurrence-- == 0)
            return line->value();
    return QStringLiteral("<none>");
}

} // namespace

// Checks that a payslip shows the right figures for an item written straight to the database. Each
// test stores an employee, a payroll and an item, opens the page, and looks lines up by label
// through valueOf. The daily rate, the absence and the two totals are worked out by the page,
// while the net and the days come from the item as stored. Attendance is a separate source that
// feeds only the chips, so it may disagree with the item's days.
class PayslipScreenTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void figuresOfTheItem_data()
    {
        QTest::addColumn<double>("base");
        QTest::addColumn<double>("allowances");
        QTest::addColumn<double>("deductions");
        QTest::addColumn<int>("absent");
        QTest::addColumn<double>("net");
        QTest::addColumn<QString>("dailyRate");
        QTest::addColumn<QString>("absenceLabel");
        QTest::addColumn<QString>("absence");
        QTest::addColumn<QString>("earnings");
        QTest::addColumn<QString>("deductionsTotal");
        QTest::addColumn<QString>("netText");
        // 3000 over 30 days is 100 a day, so two days cost 200. Earnings are 3000 + 500,
        // deductions 200 + 200, and 3,500 less 400 leaves the stored net of 3,100.
        QTest::newRow("two days absent") << 3000.0 << 500.0 << 200.0 << 2 << 3100.0 << "100.00" << "Absent Deduction (2 x 100.00)"
                                         << "-200.00" << "3,500.00" << "400.00" << "3,100.00";
        // Earnings of 1,000 less deductions of 2,000 would be -1,000, but the net is stored as 0
        // and must be shown as stored.
        QTest::newRow("a net held at 0") << 1000.0 << 0.0 << 2000.0 << 0 << 0.0 << "33.33" << "Absent Deduction (0 x 33.33)"
                                         << "-0.00" << "1,000.00" << "2,000.00" << "0.00";
        // The absence is 1000 x 3 / 30 = 100.00 and not 3 x 33.33 = 99.99: the rate is rounded for
        // display, not before it is multiplied.
        QTest::newRow("a rate of a third of a unit") << 1000.0 << 0.0 << 0.0 << 3 << 900.0 << "33.33" << "Absent Deduction (3 x 33.33)"
                                                     << "-100.00" << "1,000.00" << "100.00" << "900.00";
    }
    void figuresOfTheItem()
    {
        QFETCH(double, base);
        QFETCH(double, allowances);
        QFETCH(double, deductions);
        QFETCH(int, absent);
        QFETCH(double, net);
        QFETCH(QString, dailyRate);
        QFETCH(QString, absenceLabel);
        QFETCH(QString, absence);
        QFETCH(QString, earnings);
        QFETCH(QString, deductionsTotal);
        QFETCH(QString, netText);
        HrScreenSession s;
        s.addEmployee(QStringLiteral("c-1"), QStringLiteral("Amal"));
        s.addPayroll(QStringLiteral("p-1"), 3, 2026, QStringLiteral("approved"));
        // Days worked stay at 18 in all rows; only the absent days enter the figures.
        s.addItem(QStringLiteral("i-1"), QStringLiteral("p-1"), QStringLiteral("c-1"), base, net, QStringLiteral("pending"), 18, absent,
                  allowances, deductions);
        auto *screen = openPayslip(s, QStringLiteral("p-1"), QStringLiteral("c-1"));
        QVERIFY(screen);
        QCOMPARE(screen->appBar()->title(), QStringLiteral("Payslip"));
        QCOMPARE(valueOf(screen, QStringLiteral("Base Salary")), Formatters::amount(base));
        QCOMPARE(valueOf(screen, QStringLiteral("Allowances")), QStringLiteral("+") + Formatters::amount(allowances));
        // "Total" appears twice on the page. This reads the first, under the earnings; the one
        // under the deductions is asked for with occurrence 1.
        QCOMPARE(valueOf(screen, QStringLiteral("Total")), earnings);
        QCOMPARE(valueOf(screen, QStringLiteral("Deductions")), QStringLiteral("-") + Formatters::amount(deductions));
        QCOMPARE(valueOf(screen, absenceLabel), absence);
        QCOMPARE(valueOf(screen, QStringLiteral("Total"), 1), deductionsTotal);
        QCOMPARE(valueOf(screen, QStringLiteral("Daily Rate")), dailyRate);
        QCOMPARE(valueOf(screen, QStringLiteral("Days Worked")), QStringLiteral("18"));
        QCOMPARE(valueOf(screen, QStringLiteral("Days Absent")), QString::number(absent));
        QCOMPARE(screen->netSalaryText(), netText);
        QCOMPARE(screen->line(QStringLiteral("Allowances"))->valueColor(), HrColors::green);
    }

    // Each figure is rounded once to the places shown, as the payroll rounded the absence it took
    // off the net: 30.15 / 30 is 1.005, shown 1.01 (held as a double it is 1.00499…, which showed
    // 1.00), and a three-place shop's 15.015 / 30 is 0.5005, shown 0.501.
    void figuresRoundTheirHalvesAwayFromZero_data()
    {
        QTest::addColumn<int>("places");
        QTest::addColumn<double>("base");
        QTest::addColumn<QString>("dailyRate");
        QTest::addColumn<QString>("absence");
        QTest::newRow("two places") << 2 << 30.15 << "1.01" << "-1.01";
        QTest::newRow("three places") << 3 << 15.015 << "0.501" << "-0.501";
    }
    void figuresRoundTheirHalvesAwayFromZero()
    {
        QFETCH(int, places);
        QFETCH(double, base);
        QFETCH(QString, dailyRate);
        QFETCH(QString, absence);
        // The number of decimals is shared by the whole process, not held by the session. The
        // guard puts the default back even when a failed check leaves the test early, so three
        // places cannot leak into the tests that follow.
        const auto twoPlacesAgain = qScopeGuard([] { Formatters::setAmountDecimals(Money::kDefaultScale); });
        HrScreenSession s;
        // The base currency carries the number of places, so a shop with two or three decimals is
        // set up by this one row.
        s.exec(QStringLiteral("INSERT INTO currencies (id, currency_code, currency_symbol, exchange_rate, is_base, decimal_places) "
                              "VALUES ('base', 'BSE', 'B', 1, 1, ?)"),
               {places});
        // The currency was inserted behind the repository's back, so it is made to read the table
        // again, and waitFor blocks until that has finished.
        QCoro::waitFor(s.scope().notifier(currencyRepositoryProvider)->_loadFromDb());
        // Makes sure the places have taken effect before the page is opened; otherwise a wrong
        // figure below could have two causes.
        QCOMPARE(Formatters::amountDecimals(), places);
        s.addEmployee(QStringLiteral("c-1"), QStringLiteral("Amal"));
        s.addPayroll(QStringLiteral("p-1"), 3, 2026, QStringLiteral("approved"));
        // One day absent makes the absence equal to the daily rate, so both lines must round to
        // the same figure.
        s.addItem(QStringLiteral("i-1"), QStringLiteral("p-1"), QStringLiteral("c-1"), base, base, QStringLiteral("pending"), 29, 1);
        auto *screen = openPayslip(s, QStringLiteral("p-1"), QStringLiteral("c-1"));
        QVERIFY(screen);
        QCOMPARE(valueOf(screen, QStringLiteral("Daily Rate")), dailyRate);
        // The label repeats the rounded rate, so it is put together from the row's own value.
        QCOMPARE(valueOf(screen, QStringLiteral("Absent Deduction (1 x ") + dailyRate + QLatin1Char(')')), absence);
        // With no other deductions the total is the absence alone; mid(1) drops its minus sign, as
        // the total is shown without one.
        QCOMPARE(valueOf(screen, QStringLiteral("Total"), 1), absence.mid(1));
    }

    void theEmployeeDetails_data()
    {
        QTest::addColumn<QString>("phone"); // empty: none stored
        // The employee's delete waits for the server: the lists no longer offer them, but the
        // payslip made for them still names them.
        QTest::addColumn<bool>("deleteWaits");
        QTest::newRow("with a phone") << "0555123456" << false;
        QTest::newRow("without a phone") << "" << false;
        QTest::newRow("an employee whose delete waits") << "0555123456" << true;
    }
    void theEmployeeDetails()
    {
        QFETCH(QString, phone);
        QFETCH(bool, deleteWaits);
        HrScreenSession s;
        // The table's empty text becomes nullopt, so the employee is stored without a phone and
        // not with an empty one.
        s.addEmployee(QStringLiteral("c-1"), QStringLiteral("Amal Hassan"), phone.isEmpty() ? std::nullopt : std::optional<QString>(phone));
        // The mark is set by SQL after the employee is stored, leaving the name and phone in the
        // row for the payslip to read.
        if (deleteWaits)
            s.exec(QStringLiteral("UPDATE contacts SET pending_deletion = 1, deletion_enqueued_at = 1 WHERE id = ?"), {QStringLiteral("c-1")});
        s.addPayroll(QStringLiteral("p-1"), 3, 2026, QStringLiteral("paid"));
        s.addItem(QStringLiteral("i-1"), QStringLiteral("p-1"), QStringLiteral("c-1"), 3000, 3000);
        auto *screen = openPayslip(s, QStringLiteral("p-1"), QStringLiteral("c-1"));
        QVERIFY(screen);
        QCOMPARE(valueOf(screen, QStringLiteral("Contact Name")), QStringLiteral("Amal Hassan"));
        QCOMPARE(valueOf(screen, QStringLiteral("Phone")), phone.isEmpty() ? QStringLiteral("<none>") : phone);
        // The month's name in the language shown.
        QCOMPARE(valueOf(screen, QStringLiteral("Period")), QStringLiteral("March 2026"));
        QCOMPARE(screen->periodText(), QStringLiteral("March 2026"));
    }

    // The counts are read when the page opens; the days and amounts are the item's.
    void attendanceOfTheMonthAsItIsNow()
    {
        HrScreenSession s;
        s.addEmployee(QStringLiteral("c-1"), QStringLiteral("Amal"));
        s.addPayroll(QStringLiteral("p-1"), 3, 2026, QStringLiteral("approved"));
        // The item says 20 days worked and none absent, which the attendance below contradicts on
        // purpose: the day lines must follow the item and the chips the attendance.
        s.addItem(QStringLiteral("i-1"), QStringLiteral("p-1"), QStringLiteral("c-1"), 3000, 3000, QStringLiteral("pending"), 20, 0);
        for (int day : {2, 3})
            s.addAttendance(QStringLiteral("c-1"), QDate(2026, 3, day), QStringLiteral("present"));
        s.addAttendance(QStringLiteral("c-1"), QDate(2026, 3, 4), QStringLiteral("absent"));
        s.addAttendance(QStringLiteral("c-1"), QDate(2026, 3, 5), QStringLiteral("late"));
        s.addAttendance(QStringLiteral("c-1"), QDate(2026, 3, 6), QStringLiteral("leave"));
        // A half day has no chip of its own and must not be added to another: Present stays at 2.
        s.addAttendance(QStringLiteral("c-1"), QDate(2026, 3, 9), QStringLiteral("half_day"));
        // The first of April lies just outside the payroll's month, so Absent stays at 1.
        s.addAttendance(QStringLiteral("c-1"), QDate(2026, 4, 1), QStringLiteral("absent"));
        auto *screen = openPayslip(s, QStringLiteral("p-1"), QStringLiteral("c-1"));
        QVERIFY(screen);
        QStringList labels;
        QList<int> counts;
        for (PayslipAttendanceChip *chip : screen->attendanceChips()) {
            labels << chip->label();
            counts << chip->count();
        }
        // The order of the chips is checked along with their labels, and the counts below rely on
        // it.
        QCOMPARE(labels, (QStringList{"Present", "Absent", "Late", "Leave"}));
        QCOMPARE(counts, (QList<int>{2, 1, 1, 1}));
        QCOMPARE(valueOf(screen, QStringLiteral("Days Worked")), QStringLiteral("20"));
        QCOMPARE(valueOf(screen, QStringLiteral("Days Absent")), QStringLiteral("0"));
    }

    void aMissingPiece_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("payrollId");
        QTest::addColumn<QString>("contactId");
        QTest::addColumn<QString>("message");
        QTest::newRow("no such payroll") << "en" << "p-x" << "c-1" << "No data available";
        // The contact c-2 exists and so does the payroll, but no item joins them.
        QTest::newRow("no item of the contact") << "en" << "p-1" << "c-2" << "No data available";
        // The reverse case: the item is there, but its contact was never stored.
        QTest::newRow("the contact is gone") << "ar" << "p-1" << "c-gone" << "لا توجد بيانات";
    }
    void aMissingPiece()
    {
        QFETCH(QString, language);
        QFETCH(QString, payrollId);
        QFETCH(QString, contactId);
        QFETCH(QString, message);
        // The same data is stored for each row, so only the ids in the route decide which piece is
        // missing.
        HrScreenSession s({.language = language});
        s.addEmployee(QStringLiteral("c-1"), QStringLiteral("Amal"));
        s.addEmployee(QStringLiteral("c-2"), QStringLiteral("Bilal"));
        s.addPayroll(QStringLiteral("p-1"), 3, 2026, QStringLiteral("approved"));
        s.addItem(QStringLiteral("i-1"), QStringLiteral("p-1"), QStringLiteral("c-1"), 3000, 3000);
        s.addItem(QStringLiteral("i-2"), QStringLiteral("p-1"), QStringLiteral("c-gone"), 3000, 3000);
        auto *screen = openPayslip(s, payrollId, contactId);
        QVERIFY(screen);
        QTRY_COMPARE(screen->messageText(), message);
        // No part of a payslip may stand beside the message, even where the payroll itself was
        // found.
        QVERIFY(screen->lines().isEmpty());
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
        HrScreenSession s({.language = language, .width = width, .height = 1000});
        s.addEmployee(QStringLiteral("c-1"), QStringLiteral("Amal Hassan"), QStringLiteral("0555123456"));
        s.addPayroll(QStringLiteral("p-1"), 3, 2026, QStringLiteral("approved"));
        // The same figures as the first row of figuresOfTheItem, so the pictured sums agree: 3,500
        // less 400 is 3,100.
        s.addItem(QStringLiteral("i-1"), QStringLiteral("p-1"), QStringLiteral("c-1"), 3000, 3100, QStringLiteral("pending"), 18, 2, 500,
                  200);
        s.addAttendance(QStringLiteral("c-1"), QDate(2026, 3, 2), QStringLiteral("present"));
        s.addAttendance(QStringLiteral("c-1"), QDate(2026, 3, 3), QStringLiteral("absent"));
        auto *screen = openPayslip(s, QStringLiteral("p-1"), QStringLiteral("c-1"));
        QVERIFY(screen);
        settle(2);
        // Language and width class together name the picture, for example payslip-en-tablet, so
        // the four rows do not overwrite one another.
        const QString suffix = language + (width < 600 ? QStringLiteral("-phone") : QStringLiteral("-tablet"));
        s.session.screenshot(QStringLiteral("payslip-") + suffix);
    }
};

// Q_OBJECT is used in a source file here, so the moc output has to be included after the class, at
// the very end.
VELMORA_TEST_MAIN(PayslipScreenTest)
#include "tst_payslip_screen.moc"
