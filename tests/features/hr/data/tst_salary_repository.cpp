// Salary configurations: the create and its refusal, changes folded into a queued create or queued
// on their own, deletes, and the list, on a database copied from a migrated file.
#include "core/platform/debug_log.h"
#include "core/platform/json.h"
#include "core/sync/push/edited_fields.h"
#include "features/hr/data/salary_repository.h"
#include "support/hr_fixture.h"
#include "support/test_main.h"

#include <QTest>

using namespace velmora;
using namespace velmora::test;
using namespace std::chrono_literals;

using OptionalText = std::optional<QString>;

namespace {

// Only the base is required, so terms(1500) means 1500 with zero allowances, zero deductions and a
// monthly frequency. Later assertions lean on these defaults, for example when only the fields
// that differ from them are expected to count as changed.
SalaryTerms terms(double base, double allowances = 0.0, double deductions = 0.0, QString frequency = QStringLiteral("monthly"))
{
    // The initialiser is positional and the first three values are all Money, so the compiler
    // would not notice two of them being swapped.
    return {Money::fromDouble(base), Money::fromDouble(allowances), Money::fromDouble(deductions), std::move(frequency)};
}

} // namespace

// Qt Test runs init() and cleanup() around each test function, and around each row of a
// data-driven one. Every case therefore starts from a newly opened fixture, which is why ids such
// as "c-1" can be reused and queue positions counted from zero.
class SalaryRepositoryTest : public QObject {
    Q_OBJECT

    HrFixture _f;

    // Returns the new configuration's id. The tests use it as the row's key, as the queue entry's
    // entity_id and as the payload's local_id.
    QString create(const QString &contactId, SalaryTerms t) { return result(_f.salaries->create(contactId, std::move(t))); }
    // There is no WHERE clause, so every entry in the queue changes. Call it while the queue holds
    // only entries that should share the status. The retry count and error text are set whatever
    // the status, even "pending", so a later check can tell whether the repository reset them.
    void setEntryStatus(const QString &status)
    {
        _f.exec(QStringLiteral("UPDATE sync_queue SET status = ?, retry_count = 3, error_message = 'boom'"), {status});
    }

private Q_SLOTS:
    // When this check fails, Qt Test skips the test function instead of running it without a
    // database.
    void init() { QVERIFY(_f.open()); }
    void cleanup() { _f.close(); }

    void createStoresAndQueues()
    {
        // The third argument is what the payload carries as contact_id: the text "42" goes out as
        // the bare number 42, while the local row keeps "c-1".
        _f.addEmployee("c-1", "Adam", OptionalText("42"));
        // The capture has to exist before create() runs, or the line looked for below could not be
        // in it.
        DebugLogCapture log;
        const QString id = create("c-1", terms(1500, 200, 50.5));
        // The amounts reach the diagnostics only in a debug build.
        const bool logged = !log.lines().filter(QStringLiteral("SalaryRepo: create payload=")).isEmpty();
#ifdef NDEBUG
        // The check works in both directions: a release build fails if salary amounts reach the
        // log, and a debug build fails if the line goes missing.
        QVERIFY(!logged);
#else
        QVERIFY(logged);
#endif

        const QueryRow row = _f.single(QStringLiteral("SELECT * FROM employee_salaries WHERE id = ?"), {id});
        QCOMPARE(row.read<QString>(u"contact_id"), QStringLiteral("c-1"));
        QCOMPARE(row.read<double>(u"base_salary"), 1500.0);
        QCOMPARE(row.read<double>(u"deductions"), 50.5);
        QCOMPARE(row.read<qint64>(u"active"), qint64(1));
        // A new row starts active but unsynced, and the queue entry checked next is what carries
        // it to the server.
        QCOMPARE(row.read<qint64>(u"synced"), qint64(0));

        const auto queued = _f.queue();
        QCOMPARE(queued.size(), size_t(1));
        QCOMPARE(queued[0].read<QString>(u"endpoint"), QStringLiteral("/hr/salary/store"));
        QCOMPARE(queued[0].read<QString>(u"entity_type"), QStringLiteral("employee_salary"));
        QCOMPARE(queued[0].read<QString>(u"entity_id"), id);
        QCOMPARE(queued[0].read<QString>(u"operation"), QStringLiteral("create"));
        // Compared as text, so key order and number form count too: 1500 must appear as 1500.0. No
        // date was passed in; both dates come from the day of creation.
        QCOMPARE(queued[0].read<QString>(u"payload"),
                 QStringLiteral(R"({"local_id":"%1","contact_id":42,"effective_from":"2026-03-10","start_date":"2026-03-10",)"
                                R"("basic_salary":1500.0,"allowances":200.0,"deductions":50.5,"payment_frequency":"monthly"})")
                     .arg(id));
    }

    // A large salary keeps every place of the shop's currency, stored and sent: one of a thousand
    // million in a three-place shop once lost its third place on the way from the form.
    void largeSalariesKeepTheirPlaces_data()
    {
        // The amounts are held as text, so a row's expected value never passes through a double
        // before it is compared.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("scale");
        QTest::addColumn<QString>("sent");
        QTest::newRow("10^9 at three places") << "1000000000.125" << 3 << "1000000000.125";
        QTest::newRow("10^12 at two places") << "1000000000000.25" << 2 << "1000000000000.25";
        // Both bounds have 15 significant digits, twelve plus three here and thirteen plus two
        // below. A double keeps 15 decimal digits through a round trip, so these amounts still
        // survive the stored column. Unlike .125 and .25, their fractions have no exact binary
        // form, so they also exercise rounding.
        QTest::newRow("the bound at three places") << "999999999999.999" << 3 << "999999999999.999";
        QTest::newRow("the bound at two places") << "9999999999999.99" << 2 << "9999999999999.99";
    }
    void largeSalariesKeepTheirPlaces()
    {
        QFETCH(QString, typed);
        QFETCH(int, scale);
        QFETCH(QString, sent);
        _f.addEmployee("c-1", "Adam", OptionalText("42"));
        // The result is dereferenced directly, so each row's text must parse at its own scale.
        const Money amount = *Money::parse(typed, scale);
        const QString id = create("c-1", {amount, amount, Money::zero(scale), QStringLiteral("monthly")});
        const QueryRow row = _f.single(QStringLiteral("SELECT base_salary, allowances FROM employee_salaries WHERE id = ?"), {id});
        // The column is read back as a double and has to be given the row's scale again before its
        // text can match what was typed.
        QCOMPARE(Money::fromDouble(row.read<double>(u"base_salary"), scale).toString(), typed);
        const Json payload = *parseJson(_f.queue()[0].read<QString>(u"payload"));
        // The number is compared in its dumped form, so an exponent, a lost digit or a trailing
        // rounding error would all fail.
        QCOMPARE(QString::fromStdString(payload["basic_salary"].dump()), sent);
        QCOMPARE(QString::fromStdString(payload["allowances"].dump()), sent);
    }

    void secondConfigurationIsRefused()
    {
        _f.addEmployee("c-1", "Adam");
        create("c-1", terms(1500));
        // outcome() hands the failure back as a value, so the test can go on to inspect the
        // exception and the database.
        const auto again = outcome(_f.salaries->create("c-1", terms(2000)));
        QVERIFY(again.failed());
        try {
            // Rethrowing is the way to reach the concrete type held in the exception pointer. The
            // failed() check must come first, because rethrowing a null pointer is undefined. An
            // exception of another type would pass this handler and escape the test.
            std::rethrow_exception(again.error);
        } catch (const SalaryValidationException &e) {
            QCOMPARE(e.message(), QStringLiteral("Salary configuration already exists for this employee"));
            QCOMPARE(QString::fromUtf8(e.what()),
                     QStringLiteral("SalaryValidationException: Salary configuration already exists for this employee"));
        }
        // A refusal must leave no trace: still one row, still at 1500, and only the first create
        // in the queue.
        QCOMPARE(_f.count("employee_salaries"), qint64(1));
        QCOMPARE(_f.single(QStringLiteral("SELECT base_salary FROM employee_salaries")).read<double>(u"base_salary"), 1500.0);
        QCOMPARE(_f.count("sync_queue"), qint64(1));
    }

    // A change while the create waits is folded into it, dated from the creation day; while the
    // create is being sent, or once the server has the configuration, it is an update of its own.
    void changeFollowsTheCreate_data()
    {
        QTest::addColumn<QString>("createStatus");
        // An empty value leaves the row's server_id as create() left it.
        QTest::addColumn<OptionalText>("serverId");
        QTest::addColumn<bool>("folded");
        QTest::addColumn<QString>("idJson"); // the update's "id"
        QTest::newRow("create pending") << "pending" << OptionalText() << true << "";
        QTest::newRow("create failed") << "failed" << OptionalText() << true << "";
        QTest::newRow("create being sent") << "in_progress" << OptionalText() << false << "local";
        // The padded " 17 " must go out as the number 17, while "S-9" in the next row is not a
        // number and stays a quoted string.
        QTest::newRow("server has it") << "completed" << OptionalText(" 17 ") << false << "17";
        QTest::newRow("text server id") << "completed" << OptionalText("S-9") << false << "\"S-9\"";
    }
    void changeFollowsTheCreate()
    {
        QFETCH(QString, createStatus);
        QFETCH(OptionalText, serverId);
        QFETCH(bool, folded);
        QFETCH(QString, idJson);
        _f.addEmployee("c-1", "Adam", OptionalText("42"));
        const QString id = create("c-1", terms(1500));
        setEntryStatus(createStatus);
        if (serverId)
            _f.exec(QStringLiteral("UPDATE employee_salaries SET server_id = ?"), {*serverId});
        // Moving the clock separates the creation day from the edit day. The folded payload must
        // still say 2026-03-10, while updated_at must be three days after the start.
        _f.clock->advance(std::chrono::hours(24 * 3)); // edited three days later

        finish(_f.salaries->update(id, terms(1800, 100, 0, QStringLiteral("weekly"))));

        const QueryRow row = _f.single(QStringLiteral("SELECT * FROM employee_salaries"));
        QCOMPARE(row.read<double>(u"base_salary"), 1800.0);
        QCOMPARE(row.read<QString>(u"payment_frequency"), QStringLiteral("weekly"));
        QCOMPARE(row.read<qint64>(u"synced"), qint64(0));
        QCOMPARE(row.read<qint64>(u"updated_at"), HrFixture::start().addDays(3).toSecsSinceEpoch());

        const auto queued = _f.queue();
        if (folded) {
            QCOMPARE(queued.size(), size_t(1));
            // Folding makes the entry fresh again: setEntryStatus() left three retries and an
            // error on it, and both must be gone, with even a failed create back to pending.
            QCOMPARE(queued[0].read<QString>(u"status"), QStringLiteral("pending"));
            QCOMPARE(queued[0].read<qint64>(u"retry_count"), qint64(0));
            QVERIFY(!queued[0].readNullable<QString>(u"error_message"));
            QCOMPARE(queued[0].read<QString>(u"payload"),
                     QStringLiteral(R"({"local_id":"%1","contact_id":42,"effective_from":"2026-03-10","start_date":"2026-03-10",)"
                                    R"("basic_salary":1800.0,"allowances":100.0,"deductions":0.0,"payment_frequency":"weekly"})")
                         .arg(id));
            return;
        }
        QCOMPARE(queued.size(), size_t(2));
        QCOMPARE(queued[0].read<QString>(u"status"), createStatus); // the create as it was
        QCOMPARE(queued[1].read<QString>(u"endpoint"), QStringLiteral("/hr/salary/update"));
        QCOMPARE(queued[1].read<QString>(u"operation"), QStringLiteral("update"));
        // "local" stands for the id create() returned, which is known only at run time and is
        // quoted here. The other values are already written as JSON.
        const QString expectedId = idJson == u"local" ? QStringLiteral("\"") + id + QStringLiteral("\"") : idJson;
        // Every field as the device holds it, with the version the edit was made on; what the edit
        // changed is named with the value it started from, so a server holding a newer copy has
        // the other fields merged in rather than overwritten.
        const Json payload = *parseJson(queued[1].read<QString>(u"payload"));
        QCOMPARE(toJsonText(EditedFields::sendable(payload)),
                 QStringLiteral(R"({"id":%1,"basic_salary":1800.0,"allowances":100.0,"deductions":0.0,"payment_frequency":"weekly",)"
                                R"("active":true,"status":"active","version":1})")
                     .arg(expectedId));
        // Holds the old values, not the new ones: 1500, 0 and monthly from before the edit.
        // Deductions were 0 and stay 0, so they are left out.
        QCOMPARE(toJsonText(EditedFields::changedOf(payload)),
                 QStringLiteral(R"({"basic_salary":1500.0,"allowances":0.0,"payment_frequency":"monthly"})"));
    }

    void inactiveConfigurationIsListedAndSentInactive()
    {
        _f.addEmployee("c-1", "Adam");
        const QString id = create("c-1", terms(1500));
        // Nothing here touches the create's queue entry. The server id on the row is enough to
        // make the edit an update of its own, sent with id 5.
        _f.exec(QStringLiteral("UPDATE employee_salaries SET active = 0, server_id = '5'"));
        finish(_f.salaries->update(id, terms(1600)));
        // It goes inactive as it stands, and only the salary counts as changed: nothing of the edit
        // sets the set-up active again.
        const std::optional<Json> payload = parseJson(_f.queue().back().read<QString>(u"payload"));
        QCOMPARE(toJsonText(EditedFields::sendable(*payload)),
                 QStringLiteral(R"({"id":5,"basic_salary":1600.0,"allowances":0.0,"deductions":0.0,"payment_frequency":"monthly",)"
                                R"("active":false,"status":"inactive","version":1})"));
        QCOMPARE(toJsonText(EditedFields::changedOf(*payload)), QStringLiteral(R"({"basic_salary":1500.0})"));

        // Declared before the subscription because the callback writes into it by reference, so it
        // outlives the watch even if a check returns early.
        std::vector<SalaryWithEmployee> listed;
        WatchSubscription watch = _f.salaries->watchAll([&listed](std::vector<SalaryWithEmployee> rows) { listed = std::move(rows); });
        // The rows arrive through the callback, so the check is retried while the event loop runs,
        // until one row is there or the wait times out.
        QTRY_COMPARE(listed.size(), size_t(1));
        QVERIFY(!listed[0].salary.active);
        watch.close();
    }

    void unknownIdQueuesNothing()
    {
        // An id that matches no row must not produce an entry, since there would be no
        // configuration behind it to send.
        finish(_f.salaries->update(QStringLiteral("nope"), terms(1000)));
        QCOMPARE(_f.count("sync_queue"), qint64(0));
    }

    // A configuration the server never had goes with what is queued for it; one being sent is kept
    // until the send has settled; one the server has is deleted there too.
    void deleteFollowsTheServer_data()
    {
        QTest::addColumn<QString>("createStatus");
        QTest::addColumn<OptionalText>("serverId");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QString>("deletePayload"); // empty: no delete entry
        QTest::newRow("create pending") << "pending" << OptionalText() << false << "";
        QTest::newRow("create failed") << "failed" << OptionalText() << false << "";
        QTest::newRow("create being sent") << "in_progress" << OptionalText() << true << "";
        QTest::newRow("server has it") << "completed" << OptionalText(" 17 ") << false << R"({"id":17})";
    }
    void deleteFollowsTheServer()
    {
        QFETCH(QString, createStatus);
        QFETCH(OptionalText, serverId);
        QFETCH(bool, refused);
        QFETCH(QString, deletePayload);
        _f.addEmployee("c-1", "Adam");
        const QString id = create("c-1", terms(1500));
        // Left out for the row being sent, where the edit would add a second entry and the status
        // set below would mark that one as in progress too.
        if (createStatus != u"in_progress")
            finish(_f.salaries->update(id, terms(1600))); // folded, or an update of its own
        // Has to follow the edit: folding puts an entry back to pending, which would undo "failed"
        // if it were set earlier.
        setEntryStatus(createStatus);
        if (serverId)
            _f.exec(QStringLiteral("UPDATE employee_salaries SET server_id = ?"), {*serverId});
        // Counted after all the set-up, so the checks below measure only what remove() does to the
        // queue.
        const qint64 before = _f.count("sync_queue");

        const auto done = outcome(_f.salaries->remove(id));
        if (refused) {
            QVERIFY(done.failed());
            QVERIFY(done.message.contains(SalaryValidationException::beingSent));
            // A refused delete changes nothing: the row and its queue entries stay, so the delete
            // can be tried again later.
            QCOMPARE(_f.count("employee_salaries"), qint64(1));
            QCOMPARE(_f.count("sync_queue"), before);
            return;
        }
        QVERIFY2(!done.failed(), qPrintable(done.message));
        QCOMPARE(_f.count("employee_salaries"), qint64(0));
        // Without a server copy there is nothing to delete remotely, so the queue must be empty,
        // with the waiting create gone as well.
        if (deletePayload.isEmpty()) {
            QCOMPARE(_f.count("sync_queue"), qint64(0));
            return;
        }
        const auto queued = _f.queue();
        // For a configuration the server has, the delete is added behind the existing entries and
        // none of them is removed.
        QCOMPARE(qint64(queued.size()), before + 1);
        QCOMPARE(queued.back().read<QString>(u"endpoint"), QStringLiteral("/hr/salary/delete"));
        QCOMPARE(queued.back().read<QString>(u"operation"), QStringLiteral("delete"));
        QCOMPARE(queued.back().read<QString>(u"payload"), deletePayload);
    }

    void listIsByNameWithoutMissingContacts()
    {
        // Added in reverse name order, so a list in insertion order would put Zed first and fail.
        _f.addEmployee("c-z", "Zed");
        _f.addEmployee("c-a", "Adam");
        create("c-z", terms(1000));
        create("c-a", terms(2000));
        // No employee "c-gone" was added. Creating the salary still works, but the list leaves it
        // out: three configurations, two listed.
        create("c-gone", terms(3000));
        std::vector<SalaryWithEmployee> listed;
        WatchSubscription watch = _f.salaries->watchAll([&listed](std::vector<SalaryWithEmployee> rows) { listed = std::move(rows); });
        QTRY_COMPARE(listed.size(), size_t(2));
        QCOMPARE(listed[0].employeeName, QStringLiteral("Adam"));
        QCOMPARE(listed[1].employeeName, QStringLiteral("Zed"));
        QCOMPARE(listed[1].salary.baseSalary, 1000.0);
        // Looks up by the contact's id, not the configuration's, and must return Adam's 2000
        // rather than the first row created.
        QCOMPARE(result(_f.salaries->getByEmployee("c-a"))->baseSalary, 2000.0);
        watch.close();
    }
};

// The .moc include that follows is needed because a class with Q_OBJECT is defined in a .cpp file;
// without it the generated meta-object code would be missing at link time.
VELMORA_TEST_GUILESS_MAIN(SalaryRepositoryTest)
#include "tst_salary_repository.moc"
