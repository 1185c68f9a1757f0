// Payroll runs: generation from the active salary configurations and the month's attendance, the
// refusals, approval and payment with their queue entries, and the item list, on a database copied
// from a migrated file.
#include "core/db/ledger_values.h"
#include "core/platform/debug_log.h"
#include "core/platform/json.h"
#include "features/hr/data/hr_payload.h"
#include "features/hr/data/payroll_repository.h"
#include "support/hr_fixture.h"
#include "support/test_main.h"

#include <QTest>

using namespace velmora;
using namespace velmora::test;

using OptionalText = std::optional<QString>;

// Checks that a payroll run writes the right rows, sync queue entries and refusals. Each test
// seeds employees, salaries and attendance straight into the fixture's database, then drives the
// repository and reads the tables and the queue back. The fixture is opened and closed around
// every test, each data row included, so queue positions and counts can be asserted as absolute
// numbers. That also relies on the seeding helpers queueing nothing: the entries a test finds come
// from the payroll calls it made. Refused calls are turned into text by refusalOf and compared
// with the expected message.
class PayrollRepositoryTest : public QObject {
    Q_OBJECT

    HrFixture _f;

    // Inserts the row by SQL instead of through the salary repository, so no salary entry lands in
    // the queue. The contact need not exist; some tests rely on that.
    void addSalary(const QString &contactId, double base, double allowances, double deductions, bool active = true)
    {
        _f.exec(QStringLiteral("INSERT INTO employee_salaries (id, contact_id, base_salary, allowances, deductions, active) "
                               "VALUES (?, ?, ?, ?, ?, ?)"),
                {newUuidV4(), contactId, base, allowances, deductions, active ? 1 : 0});
    }
    // Fills consecutive days of March 2026, one record a day: from 22 with count 2 gives the 22nd
    // and 23rd. The range must end by the 31st, since no valid date comes after it.
    void addDays(const QString &contactId, int from, int count, const QString &status)
    {
        for (int i = 0; i < count; ++i)
            _f.addAttendance(contactId, QDate(2026, 3, from + i), status);
    }
    // Defaults to March 2026, the month addDays fills, so a test that names no month has its
    // attendance counted.
    QString generate(int month = 3, int year = 2026) { return result(_f.payrolls->generatePayroll(month, year)); }
    // Rethrows the stored error to learn its type. Only a PayrollValidationException yields its
    // bare message; another standard exception gets a prefix, so a database error with the same
    // wording cannot pass for a refusal.
    QString refusalOf(const Outcome<bool> &done)
    {
        // A success has to return here, because std::rethrow_exception must not be given a null
        // pointer. The placeholder text then makes the caller's comparison fail legibly.
        if (!done.failed())
            return QStringLiteral("(no refusal)");
        try {
            std::rethrow_exception(done.error);
        } catch (const PayrollValidationException &e) {
            return e.message();
        } catch (const std::exception &e) {
            return QStringLiteral("other failure: ") + QString::fromUtf8(e.what());
        }
    }
    // Serves calls with other result types: the value is dropped, and the error and message are
    // carried over.
    template <typename T> QString refusalOf(const Outcome<T> &done)
    {
        Outcome<bool> plain{std::nullopt, done.error, done.message};
        // The argument is exactly Outcome<bool>, for which overload resolution prefers the
        // non-template function, so this does not call itself.
        return refusalOf(plain);
    }

private Q_SLOTS:
    void init() { QVERIFY(_f.open()); }
    void cleanup() { _f.close(); }

    // At the currency's scale: the thirtieth is taken before the days multiply it and the result is
    // rounded once, so salaries of a billion and more are worked out as any other.
    void netSalary_data()
    {
        QTest::addColumn<double>("base");
        QTest::addColumn<double>("allowances");
        QTest::addColumn<double>("deductions");
        QTest::addColumn<int>("absent");
        QTest::addColumn<int>("scale");
        // The net is compared as text so that the number of decimals is checked too: 900.00 at
        // scale 2, 967 at scale 0.
        QTest::addColumn<QString>("net");
        // 3000 + 500 − 200 is 3300, less 3 × 3000 / 30 = 300 for the absences, which leaves 3000.
        QTest::newRow("three days absent") << 3000.0 << 500.0 << 200.0 << 3 << 2 << "3000.00";
        QTest::newRow("no absence") << 3000.0 << 500.0 << 200.0 << 0 << 2 << "3300.00";
        QTest::newRow("a thirtieth, rounded once") << 1000.0 << 0.0 << 0.0 << 1 << 2 << "966.67";
        // A thirtieth rounded first would be 33.33, three of them 99.99 and the net 900.01.
        // Rounding once at the end gives 900.00.
        QTest::newRow("three thirtieths, not three rounded ones") << 1000.0 << 0.0 << 0.0 << 3 << 2 << "900.00";
        // 1000 − 33.33… is 966.66…, rounded to the whole unit.
        QTest::newRow("a currency without decimals") << 1000.0 << 0.0 << 0.0 << 1 << 0 << "967";
        QTest::newRow("three decimals") << 1000.0 << 0.0 << 0.0 << 1 << 3 << "966.667";
        // 1100 − 1500 is −400; a net never falls below zero.
        QTest::newRow("deductions above earnings") << 1000.0 << 100.0 << 1500.0 << 0 << 2 << "0.00";
        // 31 days at 100 each take 3100 from a base of 3000. The floor at zero covers this case as
        // well, with no cap on the days needed.
        QTest::newRow("absent the whole month and more") << 3000.0 << 0.0 << 0.0 << 31 << 2 << "0.00";
        QTest::newRow("a billion") << 1e9 << 0.0 << 0.0 << 0 << 2 << "1000000000.00";
        QTest::newRow("400 million, three days absent") << 4e8 << 0.0 << 0.0 << 3 << 2 << "360000000.00";
        // Absence reduces the base alone: 1.5e12 − 1e12 / 30 gives the expected figure. Taking the
        // thirtieth from base and allowances together would give 1450000000000.00.
        QTest::newRow("a trillion, a day absent") << 1e12 << 5e11 << 0.0 << 1 << 2 << "1466666666666.67";
    }
    void netSalary()
    {
        QFETCH(double, base);
        QFETCH(double, allowances);
        QFETCH(double, deductions);
        QFETCH(int, absent);
        QFETCH(int, scale);
        QFETCH(QString, net);
        QCOMPARE(payrollNetSalary(Money::fromDouble(base, scale), Money::fromDouble(allowances, scale),
                                  Money::fromDouble(deductions, scale), absent)
                     .toString(),
                 net);
    }

    // Salaries of the size some currencies of the region pay: each item stores its net and the
    // payroll their sum.
    void largeSalariesAreGenerated()
    {
        _f.addEmployee("c-1", "Adam");
        _f.addEmployee("c-2", "Zed");
        addSalary("c-1", 1e9, 2e8, 1e8);
        addSalary("c-2", 4e8, 0, 0);
        // Three days cost 3 × 4e8 / 30 = 4e7, so this net is 3.6e8. With 1e9 + 2e8 − 1e8 = 1.1e9
        // for the other employee the total is 1.46e9.
        addDays("c-2", 1, 3, AttendanceStatus::absent);
        const QString id = generate();
        const auto items = _f.rows(QStringLiteral("SELECT * FROM payroll_items WHERE payroll_id = ? ORDER BY contact_id"), {id});
        QCOMPARE(items.size(), size_t(2));
        QCOMPARE(items[0].read<double>(u"net_salary"), 1.1e9);
        QCOMPARE(items[1].read<double>(u"net_salary"), 3.6e8);
        QCOMPARE(_f.single(QStringLiteral("SELECT total_amount FROM payrolls WHERE id = ?"), {id}).read<double>(u"total_amount"), 1.46e9);
    }

    // A net beyond what the currency's amounts can hold is not stored as 0: the run is refused
    // with the employee's name (the contact id when the contact is gone) and nothing is written.
    void netThatCannotBeComputedIsRefused_data()
    {
        // Decides whether the contact c-2 exists. Its salary row is there either way, so the run
        // reaches it in both cases.
        QTest::addColumn<bool>("named");
        QTest::addColumn<QString>("message");
        QTest::newRow("by the employee's name") << true << "The net salary of Zed cannot be computed";
        QTest::newRow("by the contact id") << false << "The net salary of c-2 cannot be computed";
    }
    void netThatCannotBeComputedIsRefused()
    {
        QFETCH(bool, named);
        QFETCH(QString, message);
        _f.addEmployee("c-1", "Adam");
        if (named)
            _f.addEmployee("c-2", "Zed");
        // This salary can be computed. The zero counts at the end therefore show that the whole
        // run is dropped, not just the failing item.
        addSalary("c-1", 3000, 0, 0);
        addSalary("c-2", 1e14, 0, 0);
        QCOMPARE(refusalOf(outcome(_f.payrolls->generatePayroll(3, 2026))), message);
        QCOMPARE(_f.count("payrolls"), qint64(0));
        QCOMPARE(_f.count("payroll_items"), qint64(0));
        QCOMPARE(_f.count("sync_queue"), qint64(0));
    }

    // 15 present, 2 late and 1 half day are 18 days worked; 3 absent cost 3 × 3000 / 30; leave
    // counts in neither. An employee whose deductions exceed the rest adds 0 to the total.
    void generationCountsTheMonth()
    {
        _f.addEmployee("c-1", "Adam");
        _f.addEmployee("c-2", "Zed");
        addSalary("c-1", 3000, 500, 200);
        // 1000 − 1200 would be −200; the item stores 0 and the payroll's total stays at 3000.
        addSalary("c-2", 1000, 0, 1200);
        addSalary("c-3", 9999, 0, 0, false); // inactive: no item
        // The records end on the 23rd. Days without a record count neither as worked nor as
        // absent, otherwise the 18 and 3 expected below would not hold.
        addDays("c-1", 1, 15, AttendanceStatus::present);
        addDays("c-1", 16, 2, AttendanceStatus::late);
        addDays("c-1", 18, 1, AttendanceStatus::halfDay);
        addDays("c-1", 19, 3, AttendanceStatus::absent);
        addDays("c-1", 22, 2, AttendanceStatus::leave);
        // Guards the end of the month's range: if this day were counted, the absences would be 4
        // and the net 2900.
        _f.addAttendance("c-1", QDate(2026, 4, 1), AttendanceStatus::absent); // next month

        const QString id = generate();
        const QueryRow payroll = _f.single(QStringLiteral("SELECT * FROM payrolls WHERE id = ?"), {id});
        QCOMPARE(payroll.read<QString>(u"reference"), QStringLiteral("PAY-2026-03"));
        QCOMPARE(payroll.read<QString>(u"status"), QStringLiteral("draft"));
        QCOMPARE(payroll.read<double>(u"total_amount"), 3000.0);
        QCOMPARE(payroll.read<qint64>(u"synced"), qint64(0));
        QVERIFY(!payroll.readNullable<QString>(u"server_id"));
        QCOMPARE(payroll.read<qint64>(u"created_at"), HrFixture::start().toSecsSinceEpoch());

        const auto items = _f.rows(QStringLiteral("SELECT * FROM payroll_items WHERE payroll_id = ? ORDER BY contact_id"), {id});
        QCOMPARE(items.size(), size_t(2));
        QCOMPARE(items[0].read<qint64>(u"days_worked"), qint64(18));
        QCOMPARE(items[0].read<qint64>(u"days_absent"), qint64(3));
        QCOMPARE(items[0].read<double>(u"net_salary"), 3000.0);
        QCOMPARE(items[0].read<double>(u"base_salary"), 3000.0);
        QCOMPARE(items[0].read<double>(u"allowances"), 500.0);
        QCOMPARE(items[0].read<double>(u"deductions"), 200.0);
        QCOMPARE(items[0].read<QString>(u"status"), QStringLiteral("pending"));
        QCOMPARE(items[1].read<double>(u"net_salary"), 0.0);
        QCOMPARE(items[1].read<qint64>(u"days_worked"), qint64(0));

        const auto queued = _f.queue();
        // One entry stands for the whole run, however many items it has; the payload carries the
        // period and the payroll's local id but no items.
        QCOMPARE(queued.size(), size_t(1));
        QCOMPARE(queued[0].read<QString>(u"endpoint"), QStringLiteral("/hr/payroll/generate"));
        QCOMPARE(queued[0].read<QString>(u"entity_type"), QStringLiteral("payroll"));
        QCOMPARE(queued[0].read<QString>(u"entity_id"), id);
        QCOMPARE(queued[0].read<QString>(u"operation"), QStringLiteral("create"));
        // The payload is compared as raw text, so a change in the order of its keys fails here
        // too.
        QCOMPARE(queued[0].read<QString>(u"payload"),
                 QStringLiteral(R"({"local_id":"%1","reference":"PAY-2026-03","period":"2026-03","month":3,"year":2026})").arg(id));
    }

    void referenceAndPeriod_data()
    {
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("month");
        QTest::addColumn<QString>("reference");
        QTest::addColumn<QString>("period");
        QTest::newRow("March 2026") << 2026 << 3 << "PAY-2026-03" << "2026-03";
        // The two texts pad differently: the reference takes the year as it is, while the period
        // fills it to four digits. Both write the month with two.
        QTest::newRow("year below 1000") << 999 << 3 << "PAY-999-03" << "0999-03";
        QTest::newRow("December") << 2026 << 12 << "PAY-2026-12" << "2026-12";
    }
    void referenceAndPeriod()
    {
        QFETCH(int, year);
        QFETCH(int, month);
        QFETCH(QString, reference);
        QFETCH(QString, period);
        _f.addEmployee("c-1", "Adam");
        addSalary("c-1", 1000, 0, 0);
        const QString id = generate(month, year);
        QCOMPARE(result(_f.payrolls->getById(id))->reference, reference);
        const std::optional<Json> payload = parseJson(_f.queue().front().read<QString>(u"payload"));
        QCOMPARE(toJsonText((*payload)["period"]), toJsonText(Json(period.toStdString())));
        finish(_f.payrolls->approvePayroll(id));
        // Approval adds its entry behind the one from generation, so the newest is read from the
        // back of the queue.
        const std::optional<Json> approve = parseJson(_f.queue().back().read<QString>(u"payload"));
        QCOMPARE(toJsonText(*approve), QStringLiteral(R"({"period":"%1","local_id":"%2"})").arg(period, id));
        QCOMPARE(_f.queue().back().read<QString>(u"endpoint"), QStringLiteral("/hr/payroll/approve"));
    }

    // Each refusal leaves the tables and the queue as they were.
    void refusals_data()
    {
        // The keyword picks both the preparation and the call under test; "paid" and
        // "approve-paid" prepare the same payroll and differ only in the call that follows.
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("message");
        QTest::newRow("month generated") << "generated" << "Payroll already exists for this period";
        QTest::newRow("month generated and paid") << "paid" << "Payroll already exists for this period";
        QTest::newRow("no active configuration") << "inactive" << "No active salary configurations found";
        QTest::newRow("unknown payroll") << "unknown" << "Payroll not found";
        QTest::newRow("approved payroll") << "approved" << "Only draft payrolls can be approved";
        QTest::newRow("paid payroll") << "approve-paid" << "Only draft payrolls can be approved";
    }
    void refusals()
    {
        QFETCH(QString, setup);
        QFETCH(QString, message);
        _f.addEmployee("c-1", "Adam");
        // The inactive case still stores a salary, so the refusal comes from the active flag and
        // not from an empty table.
        addSalary("c-1", 1000, 0, 0, setup != u"inactive");
        QString id;
        // These two setups leave id empty, which later skips the status comparison.
        if (setup != u"inactive" && setup != u"unknown") {
            id = generate();
            // Paying everything works on a draft directly, without an approval first.
            if (setup == u"paid" || setup == u"approve-paid")
                finish(_f.payrolls->markAllPaid(id));
            if (setup == u"approved")
                finish(_f.payrolls->approvePayroll(id));
        }
        // Taken after the preparation, which itself adds rows and queue entries; only changes made
        // by the refused call should show.
        const qint64 payrolls = _f.count("payrolls");
        const qint64 items = _f.count("payroll_items");
        const qint64 entries = _f.count("sync_queue");
        const QString status = id.isEmpty() ? QString() : result(_f.payrolls->getById(id))->status;

        QString refusal;
        if (setup == u"generated" || setup == u"paid" || setup == u"inactive")
            refusal = refusalOf(outcome(_f.payrolls->generatePayroll(3, 2026)));
        else
            refusal = refusalOf(outcome(_f.payrolls->approvePayroll(setup == u"unknown" ? QStringLiteral("nope") : id)));
        QCOMPARE(refusal, message);
        QCOMPARE(_f.count("payrolls"), payrolls);
        QCOMPARE(_f.count("payroll_items"), items);
        QCOMPARE(_f.count("sync_queue"), entries);
        // Row counts would miss a refusal that still changed the payroll in place, so its status
        // is compared as well.
        if (!id.isEmpty())
            QCOMPARE(result(_f.payrolls->getById(id))->status, status);
    }

    // The last pending item paid pays the payroll; an item without a server id is queued by its
    // local id, for the sync engine to hold until the pull has linked it.
    void payingItems()
    {
        _f.addEmployee("c-1", "Adam");
        _f.addEmployee("c-2", "Zed");
        addSalary("c-1", 1000, 0, 0);
        addSalary("c-2", 2000, 0, 0);
        const QString id = generate();
        finish(_f.payrolls->approvePayroll(id));
        const QString first = result(_f.payrolls->getPayrollItem(id, "c-1"))->id;
        const QString second = result(_f.payrolls->getPayrollItem(id, "c-2"))->id;
        // Stands in for a pull that linked only the first item. Both synced flags are set to 1
        // here so that the later checks prove that paying clears them.
        _f.exec(QStringLiteral("UPDATE payroll_items SET server_id = '55', synced = 1 WHERE id = ?"), {first});
        _f.exec(QStringLiteral("UPDATE payrolls SET synced = 1"));

        finish(_f.payrolls->markItemPaid(first));
        // One of two items is paid, so the payroll must not move on yet.
        QCOMPARE(result(_f.payrolls->getById(id))->status, QStringLiteral("approved"));
        const std::optional<PayrollItem> paid = result(_f.payrolls->getPayrollItem(id, "c-1"));
        QCOMPARE(paid->status, QStringLiteral("paid"));
        QVERIFY(!paid->synced);
        // A numeric server id goes out as a JSON number; the second item, which has none, goes out
        // below with its local id as a string.
        QCOMPARE(_f.queue().back().read<QString>(u"payload"), QStringLiteral(R"({"id":55})"));

        finish(_f.payrolls->markItemPaid(second));
        const std::optional<Payroll> payroll = result(_f.payrolls->getById(id));
        QCOMPARE(payroll->status, QStringLiteral("paid"));
        QVERIFY(!payroll->synced);
        const auto queued = _f.queue();
        QCOMPARE(queued.back().read<QString>(u"endpoint"), QStringLiteral("/hr/payroll/pay"));
        QCOMPARE(queued.back().read<QString>(u"entity_type"), QStringLiteral("payroll_item"));
        QCOMPARE(queued.back().read<QString>(u"entity_id"), second);
        QCOMPARE(queued.back().read<QString>(u"operation"), QStringLiteral("update"));
        QCOMPARE(queued.back().read<QString>(u"payload"), QStringLiteral(R"({"id":"%1"})").arg(second));
        // The payroll's own change to paid is not queued.
        QCOMPARE(_f.count("sync_queue WHERE entity_type = 'payroll'"), qint64(2));

        // Counted again so that an unknown item id is shown to queue nothing.
        const qint64 entries = _f.count("sync_queue");
        finish(_f.payrolls->markItemPaid(QStringLiteral("nope")));
        QCOMPARE(_f.count("sync_queue"), entries);
    }

    void payingAllItems()
    {
        for (int i = 1; i <= 4; ++i) {
            _f.addEmployee(QStringLiteral("c-%1").arg(i), QStringLiteral("E%1").arg(i));
            addSalary(QStringLiteral("c-%1").arg(i), 1000 * i, 0, 0);
        }
        const QString id = generate();
        // The ids become '71' and '73', from the character after "c-". The item of c-2 keeps no
        // server id.
        _f.exec(QStringLiteral("UPDATE payroll_items SET server_id = '7' || substr(contact_id, 3) WHERE contact_id IN ('c-1', 'c-3')"));
        _f.exec(QStringLiteral("UPDATE payroll_items SET server_id = 'x' WHERE contact_id = 'c-4'")); // no whole number
        // Has to exist before the payment, because the message checked at the end is logged during
        // that call.
        DebugLogCapture log;

        finish(_f.payrolls->markAllPaid(id));
        QCOMPARE(result(_f.payrolls->getById(id))->status, QStringLiteral("paid"));
        QCOMPARE(_f.count("payroll_items WHERE status = 'paid' AND synced = 0"), qint64(4));
        const auto pays = _f.rows(QStringLiteral("SELECT payload FROM sync_queue WHERE endpoint = '/hr/payroll/pay' ORDER BY id"));
        // Items that wait for a server id are queued as well, one entry for each of the four.
        QCOMPARE(pays.size(), size_t(4));
        int numbered = 0;
        for (const QueryRow &pay : pays) {
            const std::optional<Json> payload = parseJson(pay.read<QString>(u"payload"));
            // Only 71 and 73 go out as integers. The missing id and the 'x' are the two waiting
            // items the log line counts.
            numbered += (*payload)["id"].is_number_integer() ? 1 : 0;
        }
        QCOMPARE(numbered, 2);
        QVERIFY(log.contains(QStringLiteral("PayrollRepo: markAllPaid — 2 item(s) wait for a server id")));
    }

    void invalidMonthIsRefused()
    {
        _f.addEmployee("c-1", "Adam");
        // With an active salary in place, the month is the only reason left for the refusal.
        addSalary("c-1", 1000, 0, 0);
        QCOMPARE(refusalOf(outcome(_f.payrolls->generatePayroll(13, 2026))), PayrollValidationException::invalidMonth);
        QCOMPARE(_f.count("payrolls"), qint64(0));
    }

    void listsAreOrdered()
    {
        // Zed is added before Adam, so a list in order of insertion would fail.
        _f.addEmployee("c-z", "Zed");
        _f.addEmployee("c-a", "Adam");
        addSalary("c-z", 1000, 0, 0);
        addSalary("c-a", 1000, 0, 0);
        addSalary("c-gone", 1000, 0, 0); // contact missing: its item is not listed
        // Generated out of order on purpose. The newest period comes first, with the year ahead of
        // the month: by month alone, November 2025 would lead.
        const QString march = generate(3, 2026);
        generate(1, 2027);
        generate(11, 2025);

        std::vector<Payroll> payrolls;
        // The callback writes into the vector by reference, so the vector is declared before the
        // subscription and outlives it. Rows may arrive later through the event loop, which
        // QTRY_COMPARE keeps running while it waits.
        WatchSubscription all = _f.payrolls->watchAll([&payrolls](std::vector<Payroll> rows) { payrolls = std::move(rows); });
        QTRY_COMPARE(payrolls.size(), size_t(3));
        QCOMPARE(payrolls[0].reference, QStringLiteral("PAY-2027-01"));
        QCOMPARE(payrolls[1].reference, QStringLiteral("PAY-2026-03"));
        QCOMPARE(payrolls[2].reference, QStringLiteral("PAY-2025-11"));

        std::vector<PayrollItemWithEmployee> items;
        WatchSubscription lines =
            _f.payrolls->watchItems(march, [&items](std::vector<PayrollItemWithEmployee> rows) { items = std::move(rows); });
        QTRY_COMPARE(items.size(), size_t(2));
        QCOMPARE(items[0].employeeName, QStringLiteral("Adam"));
        QCOMPARE(items[1].employeeName, QStringLiteral("Zed"));
        all.close();
        lines.close();
    }
};

// The class with Q_OBJECT is defined in this source file, so the moc output has to be included
// after it.
VELMORA_TEST_GUILESS_MAIN(PayrollRepositoryTest)
#include "tst_payroll_repository.moc"
