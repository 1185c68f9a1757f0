// What a user types for an employee's salary, and for a warehouse, is what the tenant and every
// device hold, field by field: each saved on device A (and edited there), pushed, pulled on a
// fresh device B and compared there and on the tenant with the typed values.
#include "core/db/database_test_support.h"
#include "features/contacts/data/contact_repository.h"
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

private:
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
