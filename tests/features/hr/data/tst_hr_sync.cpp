// HR records on their way to the fake tenant on 127.0.0.1 and back, through the real sync engine
// and pull service: salary configurations and attendance pushed, a payroll generated on the device
// pushed, pulled back onto the same local payroll with the server's item ids, and its payments sent
// once the items have those ids.
#include "core/db/ledger_values.h"
#include "core/sync/pull/service/pull_service.h"
#include "core/sync/engine/sync_engine.h"
#include "features/hr/data/payroll_repository.h"
#include "support/hr_fixture.h"
#include "support/test_main.h"

#include <QTest>

using namespace velmora;
using namespace velmora::test;

using OptionalText = std::optional<QString>;

namespace {

const QString kPay = QStringLiteral("/api/v1/hr/payroll/pay");

SalaryTerms terms(double base, double allowances = 0.0, double deductions = 0.0)
{
    return {Money::fromDouble(base), Money::fromDouble(allowances), Money::fromDouble(deductions), QStringLiteral("monthly")};
}

} // namespace

class HrSyncTest : public QObject {
    Q_OBJECT

    HrFixture _f;

    void push() { finish(_f.scope->read(syncEngineProvider)->pushPending()); }
    void pullPayrolls() { finish(_f.scope->read(dataSyncServiceProvider)->syncEntityByName(QStringLiteral("payrolls"), nullptr)); }
    QList<qint64> paidIds() const
    {
        QList<qint64> ids;
        for (const RecordedRequest &r : _f.tenant->requestsTo(kPay))
            ids.append((*r.json())["id"].get<qint64>());
        return ids;
    }

private Q_SLOTS:
    void init() { QVERIFY(_f.open(true)); }
    void cleanup() { _f.close(); }

    void salariesAndAttendanceReachTheServer()
    {
        _f.addEmployee("c-a", "Adam", OptionalText("501"));
        _f.addEmployee("c-t", "Temp", OptionalText("503"));
        const QString adam = result(_f.salaries->create("c-a", terms(1500, 100)));
        const QString temp = result(_f.salaries->create("c-t", terms(900)));
        finish(_f.salaries->update(adam, terms(1600, 100))); // folded into the queued create
        finish(_f.salaries->remove(temp));                   // never reaches the server
        result(_f.attendance->recordAttendance({.contactId = "c-a", .date = HrFixture::start(), .status = AttendanceStatus::present,
                                                .checkIn = OptionalText("08:00")}));
        push();

        EntityStore &salaries = _f.tenant->store(QStringLiteral("salaries"));
        QCOMPARE(salaries.size(), qsizetype(1));
        const Json server = salaries.records().front();
        QCOMPARE(toJsonText(server["contact_id"]), toJsonText(Json(501)));
        QCOMPARE(toJsonText(server["basic_salary"]), toJsonText(Json(1600.0)));
        QCOMPARE(_f.tenant->requestsTo(QStringLiteral("/api/v1/hr/salary/store")).size(), 1);
        QCOMPARE(result(_f.salaries->getById(adam))->serverId, OptionalText(QString::number(server["id"].get<qint64>())));

        EntityStore &attendance = _f.tenant->store(QStringLiteral("attendance"));
        QCOMPARE(attendance.size(), qsizetype(1));
        QCOMPARE(toJsonText(attendance.records().front()["date"]), toJsonText(Json("2026-03-10")));
        QCOMPARE(_f.count("sync_queue WHERE status != 'completed'"), qint64(0));

        // A change of a configuration the server has goes as an update under the server's id.
        finish(_f.salaries->update(adam, terms(1700, 100)));
        push();
        QCOMPARE(toJsonText(salaries.records().front()["basic_salary"]), toJsonText(Json(1700.0)));
    }

    // The server writes no id back for a generated payroll: the pull finds the device's payroll of
    // the month instead of storing a second, and gives its items the server items' ids. A payment
    // made before then waits for the id and goes out after the pull.
    void generatedPayrollIsLinkedByThePull()
    {
        _f.addEmployee("c-a", "Adam", OptionalText("501"));
        _f.addEmployee("c-z", "Zed", OptionalText("502"));
        result(_f.salaries->create("c-a", terms(3000, 500, 200)));
        result(_f.salaries->create("c-z", terms(2000)));
        for (int day = 2; day <= 4; ++day)
            result(_f.attendance->recordAttendance(
                {.contactId = "c-a", .date = QDateTime(QDate(2026, 3, day), QTime(9, 0), Qt::LocalTime), .status = AttendanceStatus::absent}));
        push();

        const QString id = result(_f.payrolls->generatePayroll(3, 2026));
        const QString adamItem = result(_f.payrolls->getPayrollItem(id, "c-a"))->id;
        QCOMPARE(result(_f.payrolls->getPayrollItem(id, "c-a"))->netSalary, 3000.0);
        finish(_f.payrolls->approvePayroll(id));
        finish(_f.payrolls->markItemPaid(adamItem));
        push();
        EntityStore &payrolls = _f.tenant->store(QStringLiteral("payrolls"));
        QCOMPARE(payrolls.size(), qsizetype(1));
        QCOMPARE(toJsonText(payrolls.records().front()["status"]), toJsonText(Json("approved")));
        QCOMPARE(paidIds(), QList<qint64>()); // held back: the item has no server id yet
        QCOMPARE(_f.count("sync_queue WHERE entity_type = 'payroll_item' AND status = 'pending'"), qint64(1));

        pullPayrolls();
        QCOMPARE(_f.count("payrolls WHERE month = 3 AND year = 2026"), qint64(1));
        const Json server = payrolls.records().front();
        QCOMPARE(result(_f.payrolls->getById(id))->serverId, OptionalText(QString::number(server["id"].get<qint64>())));
        QCOMPARE(_f.count("payroll_items"), qint64(2));
        QCOMPARE(_f.count("payroll_items WHERE server_id IS NULL"), qint64(0));
        qint64 adamServerItem = 0;
        for (const Json &item : server["items"]) {
            if (item["contact_id"] == Json(501))
                adamServerItem = item["id"].get<qint64>();
        }
        QCOMPARE(result(_f.payrolls->getPayrollItem(id, "c-a"))->serverId, OptionalText(QString::number(adamServerItem)));

        push();
        QCOMPARE(paidIds(), QList<qint64>{adamServerItem});

        const auto again = outcome(_f.payrolls->generatePayroll(3, 2026));
        QVERIFY(again.failed());
        QVERIFY(again.message.contains(PayrollValidationException::alreadyExists));

        finish(_f.payrolls->markAllPaid(id));
        push();
        QCOMPARE(paidIds().size(), 3);
        QCOMPARE(toJsonText(payrolls.records().front()["status"]), toJsonText(Json("paid")));

        pullPayrolls();
        QCOMPARE(_f.count("payrolls"), qint64(1));
        const QStringList differences = result(_f.tenant->compareWithLocal(
            _f.db, QStringLiteral("payrolls"), QStringLiteral("payrolls"),
            {{QStringLiteral("reference"), QStringLiteral("reference")}, {QStringLiteral("status"), QStringLiteral("status")},
             {QStringLiteral("month"), QStringLiteral("month")}}));
        QVERIFY2(differences.isEmpty(), qPrintable(differences.join(QLatin1Char('\n'))));
        QCOMPARE(_f.count("payroll_items WHERE status = 'paid'"), qint64(2));
    }
};

VELMORA_TEST_GUILESS_MAIN(HrSyncTest)
#include "tst_hr_sync.moc"
