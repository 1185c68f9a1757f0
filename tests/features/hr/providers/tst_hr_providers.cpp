// The HR screens' shared state: the attendance selection outlives the screens, the day's list
// follows the chosen day, and the items of two payrolls are watched independently.
#include "features/hr/providers/hr_providers.h"
#include "support/hr_fixture.h"
#include "support/test_main.h"

#include <QTest>

using namespace velmora;
using namespace velmora::test;

// Each test runs against its own database: init opens the fixture and cleanup closes it, so rows
// and selections from one test do not reach the next. The expected dates rest on the fixture's day
// being 10 March 2026.
class HrProvidersTest : public QObject {
    Q_OBJECT

    HrFixture _f;

    // Names only the base salary, so the remaining columns take the table's defaults.
    void addSalary(const QString &contactId)
    {
        _f.exec(QStringLiteral("INSERT INTO employee_salaries (id, contact_id, base_salary) VALUES (?, ?, 1000)"), {newUuidV4(), contactId});
    }

private Q_SLOTS:
    void init() { QVERIFY(_f.open()); }
    void cleanup() { _f.close(); }

    void selectionStartsTodayAndOutlivesItsWatchers()
    {
        ProviderScope &scope = *_f.scope;
        QCOMPARE(scope.read(attendanceYearProvider), 2026);
        QCOMPARE(scope.read(attendanceMonthProvider), 3);
        QCOMPARE(scope.read(attendanceDateProvider), QDateTime(QDate(2026, 3, 10), QTime(0, 0), Qt::LocalTime));
        QCOMPARE(scope.read(attendanceViewModeProvider), AttendanceViewMode::daily);

        {
            // A screen that picks another day and goes away.
            auto watching = scope.listen(attendanceByDateProvider, [](const auto &, const auto &) {}, true);
            // Changed while attendanceByDateProvider is being watched. The watcher goes at the
            // closing brace, and the reads after it must still find 1 February and the monthly
            // view.
            scope.notifier(attendanceDateProvider)->set(QDateTime(QDate(2026, 2, 1), QTime(0, 0), Qt::LocalTime));
            scope.notifier(attendanceViewModeProvider)->set(AttendanceViewMode::monthly);
        }
        // Lets pending events run once the watcher is gone, so that a disposal queued for later
        // would have happened before the values are read.
        QTest::qWait(0);
        QCOMPARE(scope.read(attendanceDateProvider), QDateTime(QDate(2026, 2, 1), QTime(0, 0), Qt::LocalTime));
        QCOMPARE(scope.read(attendanceViewModeProvider), AttendanceViewMode::monthly);
    }

    void dayListFollowsTheChosenDay()
    {
        _f.addEmployee("c-a", "Adam");
        _f.addAttendance("c-a", QDate(2026, 3, 10), "present");
        _f.addAttendance("c-a", QDate(2026, 3, 9), "absent");
        ProviderScope &scope = *_f.scope;
        // Declared before the subscription, because locals are destroyed in reverse order and the
        // callback holds a reference to this vector.
        std::vector<QString> statuses;
        auto watching = scope.listen(
            attendanceByDateProvider,
            [&statuses](const auto &, const StreamSnapshot<std::vector<AttendanceWithEmployee>> &next) {
                // Starts again on each snapshot. Without it the second day would read "present",
                // "absent" instead of "absent" alone, and a snapshot without data leaves the list
                // empty.
                statuses.clear();
                if (next.data)
                    for (const auto &row : *next.data)
                        statuses.push_back(row.attendance.status);
            },
            true);
        QTRY_COMPARE(statuses, std::vector<QString>{"present"});
        // The subscription stays the same here. Only the date moves, from the 10th to the 9th, and
        // the new list has to arrive through the existing callback.
        scope.notifier(attendanceDateProvider)->set(QDateTime(QDate(2026, 3, 9), QTime(0, 0), Qt::LocalTime));
        QTRY_COMPARE(statuses, std::vector<QString>{"absent"});
    }

    void twoPayrollsAreWatchedApart()
    {
        _f.addEmployee("c-a", "Adam");
        addSalary("c-a");
        // The order of the steps makes the two payrolls differ. March is generated while Adam is
        // the only one with a salary, and April after Bea has been added, which gives one item and
        // two.
        const QString march = result(_f.payrolls->generatePayroll(3, 2026));
        _f.addEmployee("c-b", "Bea");
        addSalary("c-b");
        const QString april = result(_f.payrolls->generatePayroll(4, 2026));

        ProviderScope &scope = *_f.scope;
        size_t marchItems = 0;
        size_t aprilItems = 0;
        auto first = scope.listen(
            payrollItemsProvider(march), [&marchItems](const auto &, const auto &next) { marchItems = next.data ? next.data->size() : 0; },
            true);
        auto second = scope.listen(
            payrollItemsProvider(april), [&aprilItems](const auto &, const auto &next) { aprilItems = next.data ? next.data->size() : 0; },
            true);
        QTRY_COMPARE(marchItems, size_t(1));
        QTRY_COMPARE(aprilItems, size_t(2));

        std::vector<Payroll> payrolls;
        auto list = scope.listen(
            payrollListProvider, [&payrolls](const auto &, const auto &next) { payrolls = next.data.value_or(std::vector<Payroll>{}); },
            true);
        QTRY_COMPARE(payrolls.size(), size_t(2));
        // April was generated second and is expected first, so the list runs from the latest month
        // back.
        QCOMPARE(payrolls.front().month, qint64(4));
    }

    void employeesAndSalariesAreListed()
    {
        _f.addEmployee("c-z", "Zed");
        _f.addEmployee("c-a", "Adam");
        // The last argument makes this contact no employee, so it must be missing from the names
        // below.
        _f.addEmployee("c-s", "Supplier", std::nullopt, false);
        addSalary("c-z");
        ProviderScope &scope = *_f.scope;
        QStringList names;
        auto employees = scope.listen(
            employeeListProvider,
            [&names](const auto &, const auto &next) {
                names.clear();
                if (next.data)
                    for (const Contact &c : *next.data)
                        names << c.name;
            },
            true);
        size_t salaries = 0;
        auto list = scope.listen(
            salaryListProvider, [&salaries](const auto &, const auto &next) { salaries = next.data ? next.data->size() : 0; }, true);
        // Zed was inserted before Adam, so this order comes from sorting by name and not from
        // insertion.
        QTRY_COMPARE(names, (QStringList{"Adam", "Zed"}));
        // Two employees exist but only Zed was given a salary: the list holds salaries, not one
        // row for each employee.
        QTRY_COMPARE(salaries, size_t(1));
    }
};

VELMORA_TEST_GUILESS_MAIN(HrProvidersTest)
#include "tst_hr_providers.moc"
