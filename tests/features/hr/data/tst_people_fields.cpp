// What a user types for an employee's salary, attendance and payroll, and for a warehouse, is what
// the tenant and every device hold, field by field: each saved on device A (and edited there),
// pushed, pulled on a fresh device B and compared there and on the tenant with the typed values.
#include "core/db/database_test_support.h"
#include "core/db/ledger_values.h"
#include "features/contacts/data/contact_repository.h"
#include "features/hr/data/attendance_repository.h"
#include "features/hr/data/payroll_repository.h"
#include "features/hr/data/salary_repository.h"
#include "features/warehouses/data/warehouse_repository.h"
#include "support/field_round_trip.h"
#include "support/test_main.h"

#include <QTest>

using namespace velmora;
using namespace velmora::test;

class PeopleFieldsTest : public QObject {
    Q_OBJECT

    FieldRoundTrip _f;

private Q_SLOTS:
    void init() { QVERIFY(_f.start()); }
    void cleanup() { _f.stop(); }

    // An employee's salary with deductions of three places, and its edit.
    void salary_data()
    {
        QTest::addColumn<bool>("edited");
        QTest::newRow("set") << false;
        QTest::newRow("its allowances edited") << true;
    }
    void salary()
    {
        QFETCH(bool, edited);
        SyncFixture &a = _f.a();
        const QString employee = result(a.scope().read(contactRepositoryProvider)
                                            ->create({.name = QStringLiteral("خالد العنزي"), .phone = QStringLiteral("+965 5555 0500"),
                                                      .isEmployee = true}));
        a.syncOnce();
        const qint64 employeeOnServer = a.serverIdOf(QStringLiteral("contacts"), employee);
        QVERIFY(employeeOnServer != 0);
        auto salaries = a.scope().read(salaryRepositoryProvider);
        SalaryTerms terms{Money::fromDouble(1500.125, 3), Money::fromDouble(200.5, 3), Money::fromDouble(99.999, 3), QStringLiteral("weekly")};
        const QString id = result(salaries->create(employee, terms));
        a.syncOnce();
        FieldRoundTrip::Typed typed{{"contact_id", QString::number(employeeOnServer)}, {"base_salary", "1500.125"},
                                    {"allowances", "200.5"}, {"deductions", "99.999"}, {"payment_frequency", "weekly"},
                                    {"active", "true"}};
        if (edited) {
            terms.allowances = Money::fromDouble(250.75, 3);
            finish(salaries->update(id, terms));
            a.syncOnce();
            typed[2].second = QStringLiteral("250.75");
        }
        // The day it takes effect from is the day it was made: the form has no field for it.
        QCOMPARE(FieldRoundTrip::untyped(QStringLiteral("employee_salary"), typed, {"created_at"}), QStringList());
        expectNone(_f.differences(QStringLiteral("employee_salary"), id, typed));
    }

    // Device A edits one figure of a salary while offline, device B another and sends it first:
    // A's update, made on the version before B's, is merged with B's, so both stand on the tenant
    // and on both devices. Where both edited the same figure, A's, sent last, stands and A's user
    // is told which it replaced.
    void salaryEditedOnBothDevices_data()
    {
        QTest::addColumn<QString>("onA");
        QTest::addColumn<QString>("valueA");
        QTest::addColumn<QString>("onB");
        QTest::addColumn<QString>("valueB");
        QTest::newRow("A the base salary, B the deductions") << "base_salary" << "1650.25" << "deductions" << "99.999";
        QTest::newRow("A the allowances, B the frequency") << "allowances" << "275.125" << "payment_frequency" << "biweekly";
        QTest::newRow("both the deductions") << "deductions" << "12.5" << "deductions" << "99.999";
    }
    void salaryEditedOnBothDevices()
    {
        QFETCH(QString, onA);
        QFETCH(QString, valueA);
        QFETCH(QString, onB);
        QFETCH(QString, valueB);
        SyncFixture &a = _f.a();
        const QString employee = result(a.scope().read(contactRepositoryProvider)
                                            ->create({.name = QStringLiteral("خالد العنزي"), .isEmployee = true}));
        a.syncOnce();
        const qint64 employeeOnServer = a.serverIdOf(QStringLiteral("contacts"), employee);
        const SalaryTerms terms{Money::fromDouble(1500.125, 3), Money::fromDouble(200.5, 3), Money::fromDouble(10.0, 3),
                                QStringLiteral("monthly")};
        const QString id = result(a.scope().read(salaryRepositoryProvider)->create(employee, terms));
        a.syncOnce();
        SyncFixture &b = _f.b();
        const QString onDeviceB = b.localIdOf(QStringLiteral("employee_salaries"),
                                                            a.serverIdOf(QStringLiteral("employee_salaries"), id));
        QVERIFY(!onDeviceB.isEmpty());

        QVERIFY2(_f.editOnBoth([&] { finish(a.scope().read(salaryRepositoryProvider)->update(id, edited(terms, onA, valueA))); },
                               [&] {
                                   const std::optional<EmployeeSalary> pulled =
                                       result(b.scope().read(salaryRepositoryProvider)->getById(onDeviceB));
                                   QVERIFY(pulled);
                                   const SalaryTerms heldOnB{Money::fromDouble(pulled->baseSalary, 3), Money::fromDouble(pulled->allowances, 3),
                                                             Money::fromDouble(pulled->deductions, 3), pulled->paymentFrequency};
                                   finish(b.scope().read(salaryRepositoryProvider)->update(onDeviceB, edited(heldOnB, onB, valueB)));
                               }),
                 "A's edit was not sent");

        FieldRoundTrip::Typed typed{{"contact_id", QString::number(employeeOnServer)}, {"base_salary", "1500.125"},
                                    {"allowances", "200.5"}, {"deductions", "10"}, {"payment_frequency", "monthly"},
                                    {"active", "true"}};
        _f.expectBothEdits(QStringLiteral("employee_salary"), id, typed, onA, valueA, onB, valueB);
    }

    // A past day of an employee as the attendance screen records it: a status other than the
    // default, both times and the hours worked with their fraction.
    void attendance_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("checkIn");
        QTest::addColumn<QString>("checkOut");
        QTest::addColumn<double>("hours");
        QTest::newRow("late") << "late" << "09:40" << "17:25" << 7.75;
        QTest::newRow("half a day") << "half_day" << "08:05" << "12:35" << 4.5;
    }
    void attendance()
    {
        QFETCH(QString, status);
        QFETCH(QString, checkIn);
        QFETCH(QString, checkOut);
        QFETCH(double, hours);
        SyncFixture &a = _f.a();
        const auto [employee, employeeOnServer] = addEmployee();
        const QDate day = a.clock().now().toLocalTime().date().addDays(-9);
        const QString id = result(a.scope().read(attendanceRepositoryProvider)
                                      ->recordAttendance({.contactId = employee,
                                                          .date = QDateTime(day, QTime(15, 10), Qt::LocalTime),
                                                          .status = status,
                                                          .checkIn = checkIn,
                                                          .checkOut = checkOut,
                                                          .hoursWorked = hours}));
        a.syncOnce();
        const FieldRoundTrip::Typed typed{{"contact_id", QString::number(employeeOnServer)}, {"date", day.toString(Qt::ISODate)},
                                          {"status", status}, {"check_in", checkIn}, {"check_out", checkOut},
                                          {"hours_worked", QString::number(hours)}};
        // The screen writes no notes: they are the office's, on the server.
        QCOMPARE(FieldRoundTrip::untyped(QStringLiteral("attendance"), typed, {"notes"}), QStringList());
        expectNone(_f.differences(QStringLiteral("attendance"), id, typed));
    }

    // The office writes a note on a day on the server; device B, which pulled it, checks the
    // employee out. The note, which the screen does not show, stays on the tenant and on both
    // devices beside B's check-out.
    void attendanceCheckedOutKeepsTheServersNotes()
    {
        SyncFixture &a = _f.a();
        const auto [employee, employeeOnServer] = addEmployee();
        const QDate day = a.clock().now().toLocalTime().date().addDays(-2);
        const QString id = result(a.scope().read(attendanceRepositoryProvider)
                                      ->recordAttendance({.contactId = employee,
                                                          .date = QDateTime(day, QTime(8, 10), Qt::LocalTime),
                                                          .status = AttendanceStatus::present,
                                                          .checkIn = QStringLiteral("08:10"),
                                                          .checkOut = std::nullopt}));
        a.syncOnce();
        const qint64 onServer = a.serverIdOf(QStringLiteral("attendances"), id);
        QVERIFY(onServer != 0);
        const QString note = QStringLiteral("إذن خروج للطبيب الساعة 14:00");
        QVERIFY(_f.tenant().store(QStringLiteral("attendance")).update(onServer, Json{{"notes", note.toStdString()}}));

        SyncFixture &b = _f.b();
        const QString onB = b.localIdOf(QStringLiteral("attendances"), onServer);
        QVERIFY(!onB.isEmpty());
        QCOMPARE(b.column(QStringLiteral("SELECT notes FROM attendances WHERE id = ?"), {onB}), QStringList{note});
        result(b.scope().read(attendanceRepositoryProvider)
                   ->recordAttendance({.contactId = b.localIdOf(QStringLiteral("contacts"), employeeOnServer),
                                       .date = QDateTime(day, QTime(16, 55), Qt::LocalTime),
                                       .status = AttendanceStatus::present,
                                       .checkIn = QStringLiteral("08:10"),
                                       .checkOut = QStringLiteral("16:55"),
                                       .hoursWorked = 8.75}));
        QVERIFY(FieldRoundTrip::sendAll(b));
        a.syncOnce();
        b.syncOnce();

        const FieldRoundTrip::Typed typed{{"contact_id", QString::number(employeeOnServer)}, {"date", day.toString(Qt::ISODate)},
                                          {"status", "present"}, {"check_in", "08:10"}, {"check_out", "16:55"},
                                          {"hours_worked", "8.75"}, {"notes", note}};
        expectNone(_f.differences(QStringLiteral("attendance"), id, typed));
    }

    // A payroll of a past month generated on device A, approved and its one payslip paid: the run
    // and its item as the server works them out from the salary and the month's attendance (an
    // absent day takes a thirtieth of the base salary, at the base currency's three places).
    void payrollPaid()
    {
        SyncFixture &a = _f.a();
        const std::pair<QString, qint64> made = addEmployee();
        const QString employee = made.first;
        const qint64 employeeOnServer = made.second;
        const SalaryTerms terms{Money::fromDouble(1500.125, 3), Money::fromDouble(200.5, 3), Money::fromDouble(99.999, 3),
                                QStringLiteral("monthly")};
        result(a.scope().read(salaryRepositoryProvider)->create(employee, terms));
        const QDate lastMonth = a.clock().now().toLocalTime().date().addMonths(-1);
        auto attendance = a.scope().read(attendanceRepositoryProvider);
        const auto day = [&](int d, const QString &status) {
            result(attendance->recordAttendance({.contactId = employee,
                                                 .date = QDateTime(QDate(lastMonth.year(), lastMonth.month(), d), QTime(9, 0), Qt::LocalTime),
                                                 .status = status,
                                                 .checkIn = std::nullopt,
                                                 .checkOut = std::nullopt}));
        };
        day(4, AttendanceStatus::absent);
        day(5, AttendanceStatus::present);
        day(6, AttendanceStatus::leave);
        a.syncOnce();

        auto payrolls = a.scope().read(payrollRepositoryProvider);
        const QString id = result(payrolls->generatePayroll(lastMonth.month(), lastMonth.year()));
        finish(payrolls->approvePayroll(id));
        a.syncOnce();
        const std::optional<PayrollItem> item = result(payrolls->getPayrollItem(id, employee));
        QVERIFY(item && item->serverId);
        finish(payrolls->markItemPaid(item->id));
        QVERIFY(FieldRoundTrip::sendAll(a));

        // 1500.125 + 200.5 − 99.999 − 1500.125 / 30 (50.004).
        const QString net = QStringLiteral("1550.622");
        const FieldRoundTrip::Typed run{{"reference", QStringLiteral("PAY-%1-%2").arg(lastMonth.year()).arg(lastMonth.month(), 2, 10, QLatin1Char('0'))},
                                        {"month", QString::number(lastMonth.month())}, {"year", QString::number(lastMonth.year())},
                                        {"status", "paid"}, {"total_amount", net}};
        QCOMPARE(FieldRoundTrip::untyped(QStringLiteral("payroll"), run), QStringList());
        expectNone(_f.differences(QStringLiteral("payroll"), id, run));
        expectNone(_f.lineDifferences(QStringLiteral("payroll"), QStringLiteral("payroll_item"), id, "items", "payroll_id",
                                      {{{"contact_id", QString::number(employeeOnServer)}, {"base_salary", "1500.125"},
                                        {"allowances", "200.5"}, {"deductions", "99.999"}, {"days_worked", "1"},
                                        {"days_absent", "1"}, {"net_salary", net}, {"status", "paid"}}}));
    }

    // A warehouse with its address and phone, and its address edited.
    void warehouse_data()
    {
        QTest::addColumn<bool>("edited");
        QTest::newRow("made") << false;
        QTest::newRow("its address edited") << true;
    }
    void warehouse()
    {
        QFETCH(bool, edited);
        SyncFixture &a = _f.a();
        auto warehouses = a.scope().read(warehouseRepositoryProvider);
        const QString id = result(warehouses->createWarehouse(QStringLiteral("مستودع الري"), QStringLiteral("WH-RAI"), QStringLiteral("Al Rai store"),
                                                              QStringLiteral("Block 4, Al Rai"), QStringLiteral("+965 2222 0600")));
        a.syncOnce();
        FieldRoundTrip::Typed typed{{"code", "WH-RAI"}, {"address", "Block 4, Al Rai"}, {"phone", "+965 2222 0600"},
                                    {"sort_order", "0"}, {"is_active", "true"}, {"is_default", "false"}};
        if (edited) {
            finish(warehouses->updateWarehouse(id, std::nullopt, std::nullopt, std::nullopt, QStringLiteral("Block 7, Al Rai")));
            a.syncOnce();
            typed[1].second = QStringLiteral("Block 7, Al Rai");
        }
        QCOMPARE(FieldRoundTrip::untyped(QStringLiteral("warehouse"), typed, {"name"}), QStringList());
        expectNone(_f.differences(QStringLiteral("warehouse"), id, typed));
    }

    // Device A edits one field of a warehouse on its sheet while offline, device B another and
    // sends it first: both stand on the tenant and on both devices; where both edited the same
    // field, A's value, sent last, stands and A's user is told which it replaced.
    void warehouseEditedOnBothDevices_data()
    {
        QTest::addColumn<QString>("onA");
        QTest::addColumn<QString>("valueA");
        QTest::addColumn<QString>("onB");
        QTest::addColumn<QString>("valueB");
        QTest::newRow("A the address, B the phone") << "address" << "Block 7, Al Rai" << "phone" << "+965 2222 0699";
        QTest::newRow("A the code, B the address") << "code" << "WH-RAI-2" << "address" << "Block 9, Al Rai";
        QTest::newRow("both the phone") << "phone" << "+965 2222 0611" << "phone" << "+965 2222 0622";
    }
    void warehouseEditedOnBothDevices()
    {
        QFETCH(QString, onA);
        QFETCH(QString, valueA);
        QFETCH(QString, onB);
        QFETCH(QString, valueB);
        SyncFixture &a = _f.a();
        const QString id = result(a.scope().read(warehouseRepositoryProvider)
                                      ->createWarehouse(QStringLiteral("مستودع الري"), QStringLiteral("WH-RAI"), QStringLiteral("Al Rai store"),
                                                        QStringLiteral("Block 4, Al Rai"), QStringLiteral("+965 2222 0600")));
        a.syncOnce();
        SyncFixture &b = _f.b();
        const QString onDeviceB = b.localIdOf(QStringLiteral("warehouses"), a.serverIdOf(QStringLiteral("warehouses"), id));
        QVERIFY(!onDeviceB.isEmpty());

        // The sheet opens with the warehouse as the device holds it and saves every field it shows.
        const auto save = [&](SyncFixture &device, const QString &localId, const QString &column, const QString &value) {
            const auto held = [&](const char *name) {
                return column == QLatin1String(name)
                           ? value
                           : device.column(QStringLiteral("SELECT ") + QString::fromLatin1(name) + QStringLiteral(" FROM warehouses WHERE id = ?"),
                                           {localId})
                                 .value(0);
            };
            finish(device.scope().read(warehouseRepositoryProvider)
                       ->updateWarehouse(localId, QStringLiteral("مستودع الري"), QStringLiteral("Al Rai store"), held("code"), held("address"),
                                         held("phone"), true));
        };
        QVERIFY2(_f.editOnBoth([&] { save(a, id, onA, valueA); }, [&] { save(b, onDeviceB, onB, valueB); }), "A's edit was not sent");
        _f.expectBothEdits(QStringLiteral("warehouse"), id,
                           {{"code", "WH-RAI"}, {"address", "Block 4, Al Rai"}, {"phone", "+965 2222 0600"}, {"is_active", "true"}},
                           onA, valueA, onB, valueB);
    }

private:
    // An employee made on device A and sent: its local id and its server id.
    std::pair<QString, qint64> addEmployee()
    {
        SyncFixture &a = _f.a();
        const QString employee = result(a.scope().read(contactRepositoryProvider)
                                            ->create({.name = QStringLiteral("خالد العنزي"), .isEmployee = true}));
        a.syncOnce();
        const qint64 onServer = a.serverIdOf(QStringLiteral("contacts"), employee);
        if (onServer == 0)
            QTest::qFail("the employee did not reach the tenant", __FILE__, __LINE__);
        return {employee, onServer};
    }

    // The salary form's terms with one of them, named by its column, typed anew.
    static SalaryTerms edited(SalaryTerms terms, const QString &column, const QString &value)
    {
        if (column == QLatin1String("base_salary"))
            terms.baseSalary = Money::fromDouble(value.toDouble(), 3);
        else if (column == QLatin1String("allowances"))
            terms.allowances = Money::fromDouble(value.toDouble(), 3);
        else if (column == QLatin1String("deductions"))
            terms.deductions = Money::fromDouble(value.toDouble(), 3);
        else if (column == QLatin1String("payment_frequency"))
            terms.paymentFrequency = value;
        return terms;
    }
};

VELMORA_TEST_GUILESS_MAIN(PeopleFieldsTest)

#include "tst_people_fields.moc"
