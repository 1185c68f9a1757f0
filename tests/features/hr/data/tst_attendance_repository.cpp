// Attendance: one record per employee and day with its queue entries, the month's counts and the
// day list, on a database copied from a migrated file.
#include "core/db/ledger_values.h"
#include "core/platform/json.h"
#include "features/hr/data/attendance_repository.h"
#include "support/hr_fixture.h"
#include "support/test_main.h"

#include <QTest>

using namespace velmora;
using namespace velmora::test;

using OptionalText = std::optional<QString>;

// Checks the attendance repository by calling it and then reading both tables it writes, the
// attendance rows and the sync queue. The fixture opens a database before a test and closes it
// afterwards, so row and queue counts start from nothing. Records made through the repository add
// queue entries, while those placed with the fixture's addAttendance do not, which lets a test set
// up days the repository itself would refuse. Month counts and the watched day list are read from
// such placed rows.
class AttendanceRepositoryTest : public QObject {
    Q_OBJECT

    HrFixture _f;

    // Records through the repository, waits, and returns the record's id. It passes no notes,
    // which the test about held notes relies on, and leaving out the hours sends 0.0.
    QString record(const QString &contactId, const QDateTime &date, const QString &status, OptionalText checkIn,
                   OptionalText checkOut, double hours = 0.0)
    {
        return result(_f.attendance->recordAttendance(
            {.contactId = contactId, .date = date, .status = status, .checkIn = checkIn, .checkOut = checkOut, .hoursWorked = hours}));
    }

private Q_SLOTS:
    // Runs before each test function and each data row; if the database does not open, the test
    // body is skipped.
    void init() { QVERIFY(_f.open()); }
    void cleanup() { _f.close(); }

    // The second record of a day changes the first: one row at local midnight, a "create" entry with
    // "local_id" and then an "update" without it, each with what that call wrote.
    void secondRecordOfADayUpdatesTheFirst()
    {
        _f.addEmployee("c-1", "Adam", OptionalText("42"));
        const QDateTime afternoon(QDate(2026, 3, 10), QTime(15, 30), Qt::LocalTime);
        const QString first = record("c-1", afternoon, AttendanceStatus::present, OptionalText("08:00"), OptionalText("16:30"), 8.5);
        // An hour later on the same day, so the time of day differs but the record must not.
        // Leaving out the check times clears the stored ones instead of keeping them.
        const QString second = record("c-1", afternoon.addSecs(3600), AttendanceStatus::late, std::nullopt, std::nullopt);
        QCOMPARE(second, first);

        QCOMPARE(_f.count("attendances"), qint64(1));
        const QueryRow row = _f.single(QStringLiteral("SELECT * FROM attendances"));
        // The 15:30 passed in is dropped: the column holds local midnight in seconds since the
        // epoch.
        QCOMPARE(row.read<qint64>(u"date"), QDateTime(QDate(2026, 3, 10), QTime(0, 0), Qt::LocalTime).toSecsSinceEpoch());
        QCOMPARE(row.read<QString>(u"status"), QStringLiteral("late"));
        QVERIFY(!row.readNullable<QString>(u"check_in"));
        QVERIFY(!row.readNullable<QString>(u"check_out"));
        QCOMPARE(row.read<double>(u"hours_worked"), 0.0); // no hours given: back to 0
        QCOMPARE(row.read<qint64>(u"synced"), qint64(0));
        // The creation time is the fixture's start time and does not come from the date handed to
        // the call.
        QCOMPARE(row.read<qint64>(u"created_at"), HrFixture::start().toSecsSinceEpoch());

        const auto queued = _f.queue();
        QCOMPARE(queued.size(), size_t(2));
        // Both entries use the same endpoint, method and entity id; the operation and the payload
        // tell them apart.
        for (const QueryRow &entry : queued) {
            QCOMPARE(entry.read<QString>(u"endpoint"), QStringLiteral("/hr/attendance/store"));
            QCOMPARE(entry.read<QString>(u"method"), QStringLiteral("POST"));
            QCOMPARE(entry.read<QString>(u"entity_type"), QStringLiteral("attendance"));
            QCOMPARE(entry.read<QString>(u"entity_id"), first);
            QCOMPARE(entry.read<QString>(u"status"), QStringLiteral("pending"));
        }
        QCOMPARE(queued[0].read<QString>(u"operation"), QStringLiteral("create"));
        // Compared as text, so the order of the keys and the way numbers are written count as
        // well. The server id "42" goes out as the number 42.
        QCOMPARE(queued[0].read<QString>(u"payload"),
                 QStringLiteral(R"({"local_id":"%1","contact_id":42,"date":"2026-03-10","status":"present","check_in":"08:00",)"
                                R"("check_out":"16:30","hours_worked":8.5})")
                     .arg(first));
        QCOMPARE(queued[1].read<QString>(u"operation"), QStringLiteral("update"));
        // Cleared times are sent as explicit nulls and the hours as 0.0, so that the update
        // overwrites the earlier values.
        QCOMPARE(queued[1].read<QString>(u"payload"),
                 QStringLiteral(R"({"contact_id":42,"date":"2026-03-10","status":"late","check_in":null,"check_out":null,"hours_worked":0.0})"));
    }

    // The notes of a day come from the server (the screen has no field for them): a change of the
    // day made on the screen keeps them on the device and sends them as held, so the server's
    // notes are not wiped by a null.
    void notesTheScreenDoesNotShowStayAndGoAsHeld()
    {
        _f.addEmployee("c-1", "Adam", OptionalText("42"));
        // Written directly as a row that already has a server id and is marked synced, since the
        // repository call used here has no way to produce that state.
        _f.exec(QStringLiteral("INSERT INTO attendances (id, server_id, contact_id, date, status, check_in, notes, synced) "
                               "VALUES ('a-1', '900', 'c-1', ?, 'present', '08:00', ?, 1)"),
                {QDateTime(QDate(2026, 3, 10), QTime(0, 0), Qt::LocalTime).toSecsSinceEpoch(), QStringLiteral("Left at noon for the clinic")});
        // Getting "a-1" back shows that the existing row was found by employee and day and no new
        // one was made.
        QCOMPARE(record("c-1", HrFixture::start(), AttendanceStatus::present, OptionalText("08:00"), OptionalText("15:30"), 7.5),
                 QStringLiteral("a-1"));

        QCOMPARE(_f.single(QStringLiteral("SELECT notes FROM attendances WHERE id = 'a-1'")).readNullable<QString>(u"notes"),
                 OptionalText("Left at noon for the clinic"));
        // The notes key is present because the row holds notes; the payloads of a day without
        // notes, in the test above, do not have it.
        QCOMPARE(_f.queue().back().read<QString>(u"payload"),
                 QStringLiteral(R"({"contact_id":42,"date":"2026-03-10","status":"present","check_in":"08:00","check_out":"15:30",)"
                                R"("hours_worked":7.5,"notes":"Left at noon for the clinic"})"));
    }

    // Two taps in quick succession: both calls run before either has finished, and still the day
    // has one record.
    void overlappingCallsMakeOneRecord()
    {
        _f.addEmployee("c-1", "Adam");
        const QDateTime day(QDate(2026, 3, 10), QTime(9, 0), Qt::LocalTime);
        // Repository and time are parameters, not captures: a coroutine copies its parameters into
        // its own frame, while captures live in the lambda object.
        auto both = [](std::shared_ptr<AttendanceRepository> repo, QDateTime when) -> QCoro::Task<QStringList> {
            // A QCoro task starts running when it is called, so both calls are under way before
            // the first co_await.
            auto a = repo->recordAttendance({.contactId = "c-1", .date = when, .status = AttendanceStatus::present});
            auto b = repo->recordAttendance({.contactId = "c-1", .date = when, .status = AttendanceStatus::absent});
            const QString first = co_await a;
            const QString second = co_await b;
            co_return QStringList{first, second};
        };
        const QStringList ids = result(both(_f.attendance, day));
        QCOMPARE(ids[0], ids[1]);
        QCOMPARE(_f.count("attendances"), qint64(1));
        // One create and one update: the call that came second saw the first one's record. Which
        // status remains is not checked.
        QCOMPARE(_f.count("sync_queue WHERE operation = 'create'"), qint64(1));
        QCOMPARE(_f.count("sync_queue WHERE operation = 'update'"), qint64(1));
    }

    // A day that already holds two records is refused before anything is written.
    void brokenDayIsRefused()
    {
        _f.addEmployee("c-1", "Adam");
        // Placed past the repository, which would have turned the second record into an update of
        // the first.
        _f.addAttendance("c-1", QDate(2026, 3, 10), AttendanceStatus::present);
        _f.addAttendance("c-1", QDate(2026, 3, 10), AttendanceStatus::absent);
        // outcome() hands the failure back for inspection, as the refusal is the expected result
        // here.
        const auto done = outcome(_f.attendance->recordAttendance(
            {.contactId = "c-1", .date = HrFixture::start(), .status = AttendanceStatus::leave}));
        QVERIFY(done.failed());
        QCOMPARE(_f.count("attendances WHERE status = 'leave'"), qint64(0));
        // Nothing was queued either, so the server never hears of the refused call.
        QCOMPARE(_f.count("sync_queue"), qint64(0));
    }

    // How the payload names the employee.
    void contactReference_data()
    {
        QTest::addColumn<bool>("stored");
        QTest::addColumn<OptionalText>("serverId");
        QTest::addColumn<QString>("expected"); // JSON text of "contact_id"
        QTest::newRow("whole number") << true << OptionalText("42") << "42";
        // Spaces are trimmed before the id is tested for being a number, so " 17 " is sent as 17.
        QTest::newRow("padded number") << true << OptionalText(" 17 ") << "17";
        QTest::newRow("text id") << true << OptionalText("E-7") << "\"E-7\"";
        QTest::newRow("no server id: local id") << true << OptionalText() << "\"c-1\"";
        QTest::newRow("blank server id: local id") << true << OptionalText("  ") << "\"c-1\"";
        // No contact row is stored in this case. The record is still made and falls back to the
        // local id.
        QTest::newRow("contact missing: local id") << false << OptionalText() << "\"c-1\"";
    }
    void contactReference()
    {
        QFETCH(bool, stored);
        QFETCH(OptionalText, serverId);
        QFETCH(QString, expected);
        if (stored)
            _f.addEmployee("c-1", "Adam", serverId);
        record("c-1", HrFixture::start(), AttendanceStatus::present, std::nullopt, std::nullopt);
        const std::optional<Json> payload = parseJson(_f.queue().front().read<QString>(u"payload"));
        // The value is turned back into JSON text so that the number 42 and the string "42"
        // compare as different.
        QCOMPARE(toJsonText((*payload)["contact_id"]), expected);
    }

    void monthSummary_data()
    {
        QTest::addColumn<int>("month");
        QTest::addColumn<int>("year");
        QTest::addColumn<QList<int>>("expected"); // present, absent, late, half day, leave
        // Days 1 and 2 are present and days 3 to 6 give one of each other kind. The "sick" day
        // falls under none of the five counts.
        QTest::newRow("March") << 3 << 2026 << QList<int>{2, 1, 1, 1, 1};
        // 31 December counts, while 30 November and 1 January 2027 do not, so the end of the range
        // has to roll over into the next year.
        QTest::newRow("December ends on 1 January") << 12 << 2026 << QList<int>{1, 0, 0, 0, 0};
        QTest::newRow("empty month") << 6 << 2026 << QList<int>{0, 0, 0, 0, 0};
    }
    void monthSummary()
    {
        QFETCH(int, month);
        QFETCH(int, year);
        QFETCH(QList<int>, expected);
        _f.addEmployee("c-1", "Adam");
        _f.addEmployee("c-2", "Zed");
        for (const auto &[day, status] : std::vector<std::pair<int, QString>>{
                 {1, "present"}, {2, "present"}, {3, "absent"}, {4, "late"}, {5, "half_day"}, {6, "leave"}, {7, "sick"}})
            _f.addAttendance("c-1", QDate(2026, 3, day), status);
        // These records lie right outside March or belong to someone else. Any of them slipping in
        // would raise the absent count above 1.
        _f.addAttendance("c-1", QDate(2026, 2, 28), "absent");  // the month before
        _f.addAttendance("c-1", QDate(2026, 4, 1), "absent");   // the month after
        _f.addAttendance("c-2", QDate(2026, 3, 9), "absent");   // someone else
        _f.addAttendance("c-1", QDate(2026, 11, 30), "absent");
        _f.addAttendance("c-1", QDate(2026, 12, 31), "present");
        _f.addAttendance("c-1", QDate(2027, 1, 1), "absent");

        const AttendanceMonthSummary summary = result(_f.attendance->getMonthSummary("c-1", month, year));
        QCOMPARE((QList<int>{summary.present, summary.absent, summary.late, summary.halfDay, summary.leave}), expected);
        // The grouped read of every employee counts alike.
        const auto all = result(AttendanceRepository::monthSummaries(*_f.db, month, year));
        // value() returns a default summary for an employee without an entry, so the empty month
        // compares as five zeros whether or not the grouped read lists c-1.
        QCOMPARE(all.value("c-1"), summary);
    }

    // The day's records by the employee's name, without those whose contact is missing; a record
    // made later that day arrives in a new list.
    void dayListFollowsTheDay()
    {
        // Zed is added first, so a list in order of insertion would not pass for one sorted by
        // name.
        _f.addEmployee("c-z", "Zed");
        _f.addEmployee("c-a", "Adam");
        _f.addEmployee("c-m", "Mona");
        _f.addAttendance("c-z", QDate(2026, 3, 10), "present");
        _f.addAttendance("c-a", QDate(2026, 3, 10), "late");
        _f.addAttendance("c-gone", QDate(2026, 3, 10), "present");
        // Mona's record is on the next day, so she must be missing from the first list and appear
        // once she is recorded for the 10th.
        _f.addAttendance("c-m", QDate(2026, 3, 11), "present");

        // Declared before the subscription because the callback holds a reference to it and must
        // not outlive it.
        std::vector<std::vector<QString>> lists;
        WatchSubscription watch = _f.attendance->watchByDate(HrFixture::start(), [&lists](std::vector<AttendanceWithEmployee> rows) {
            std::vector<QString> ids;
            for (const auto &r : rows)
                ids.push_back(r.attendance.contactId);
            lists.push_back(ids);
        });
        QTRY_COMPARE(lists.size(), size_t(1));
        QCOMPARE(lists.back(), (std::vector<QString>{"c-a", "c-z"}));

        record("c-m", HrFixture::start(), AttendanceStatus::absent, std::nullopt, std::nullopt);
        // Looks at the latest list and not at how many have arrived, so extra deliveries along the
        // way do no harm.
        QTRY_COMPARE(lists.back(), (std::vector<QString>{"c-a", "c-m", "c-z"}));
        // Ends the watch before cleanup() closes the database beneath it.
        watch.close();
    }
};

VELMORA_TEST_GUILESS_MAIN(AttendanceRepositoryTest)
#include "tst_attendance_repository.moc"
