/*
 * Records attendance per contact and local day, and counts or watches the stored records.
 * recordAttendance draws an id and the time, then hands recordIn to _sources.write, which runs it
 * with a transaction and the sync queue; the lookup inside decides between an insert and an
 * update. The reads share half-open ranges: a record dated exactly at the end belongs to the next
 * range. Both month counts pass through AttendanceMonthSummary::count, so they classify a status
 * alike, and the grouped one takes an executor so that payroll generation can run it inside its
 * own transaction.
 */
#include "features/hr/data/attendance_repository.h"

#include "core/db/database_error.h"
#include "core/db/ledger_values.h"
#include "core/db/queued_entity.h"
#include "core/db/tables/contacts_table.h"
#include "core/platform/json.h"
#include "core/platform/scope_reader.h"
#include "core/platform/uuid.h"
#include "core/sync/fields/described_payload.h"
#include "core/sync/queue/sync_queue_dao.h"
#include "core/utils/mapped_rows.h"

namespace velmora {

namespace {

// The server stores a record and every later change of it on one route.
const QueuedRoute kAttendanceRoute{QStringLiteral("/hr/attendance/store")};
// The first change of a day and the later ones share the route; the last slot stays empty because
// no deletion is queued here.
const QueuedEntity kAttendance{QStringLiteral("attendance"), kAttendanceRoute, kAttendanceRoute, {}};

QCoro::Task<QString> recordIn(Transaction tx, std::shared_ptr<SyncQueueDao> queue, QString newId, QDateTime now,
                              AttendanceEntry entry)
{
    const auto &a = tableOf<AttendancesTable>();
    // The day is taken in local time, so a UTC timestamp shortly before midnight may belong to the
    // next local day.
    const QDate day = entry.date.toLocalTime().date();
    const TimeRange range = attendanceDayRange(day);

    // A day that holds two records already is broken: getSingleOrNull refuses it before any write.
    auto lookup = tx.select(a);
    lookup.where(a.contactId.equals(entry.contactId) && a.date.greaterOrEqual(range.from) && a.date.lessThan(range.until));
    auto found = lookup.getSingleOrNull();
    const std::optional<Attendance> existing = co_await found;

    if (!existing) {
        // The row is dated range.from, not entry.date: whatever time of the day the caller passes,
        // the next lookup finds the record in the same range.
        const AttendancesCompanion row = AttendancesCompanion::insert(newId, entry.contactId, range.from, entry.status,
                                                                      {.checkIn = entry.checkIn,
                                                                       .checkOut = entry.checkOut,
                                                                       .hoursWorked = entry.hoursWorked,
                                                                       .notes = std::nullopt,
                                                                       .synced = false,
                                                                       .createdAt = now});
        auto create = insertDescribed<AttendancesTable>(tx, std::move(queue), kAttendance, newId, row, Json{{"local_id", toJson(newId)}});
        co_await create;
        co_return newId;
    }

    // The screen writes the status, the times and the hours; the notes, which it does not show,
    // stay as the day holds them (the server's, from the pull), and go back so. Every change of a
    // day is an entry of its own: the server applies them in order.
    const QString id = existing->id;
    // Contact, date and creation time are left out as well, so the row keeps them. synced goes
    // back to false because the row has changed since it was last sent.
    const AttendancesCompanion change{.status = entry.status,
                                      .checkIn = entry.checkIn,
                                      .checkOut = entry.checkOut,
                                      .hoursWorked = entry.hoursWorked,
                                      .synced = false};
    auto update = updateDescribed<AttendancesTable>(tx, std::move(queue), kAttendance, id, change, Json::object());
    co_await update;
    co_return id;
}

} // namespace

void AttendanceMonthSummary::count(const QString &status)
{
    if (status == AttendanceStatus::present)
        ++present;
    else if (status == AttendanceStatus::absent)
        ++absent;
    else if (status == AttendanceStatus::late)
        ++late;
    else if (status == AttendanceStatus::halfDay)
        ++halfDay;
    else if (status == AttendanceStatus::leave)
        ++leave;
}

AttendanceRepository::AttendanceRepository(DatabaseReader database, QueueReader queue, std::shared_ptr<Clock> clock)
    : SourcedRepository(QStringLiteral("AttendanceRepository"), std::move(database), std::move(queue), std::move(clock))
{
}

// The new id is used when the day has no record yet; otherwise it is dropped and the existing
// record's id is returned. The caller must therefore keep the returned id.
QCoro::Task<QString> AttendanceRepository::recordAttendance(AttendanceEntry entry)
{
    const QDateTime now = _clock->now().toLocalTime();
    auto write = _sources.write("AttendanceRepository.recordAttendance", &recordIn, newUuidV4(), now, std::move(entry));
    co_return co_await write;
}

// Reads just the status column and counts in memory; a month without records yields a summary of
// zeros.
QCoro::Task<AttendanceMonthSummary> AttendanceRepository::getMonthSummary(QString contactId, int month, int year) const
{
    auto db = _sources.db();
    const auto &a = db->attendances();
    const TimeRange range = attendanceMonthRange(year, month);
    auto query = db->selectOnly(a);
    query.addColumns({a.status})
        .where(a.contactId.equals(contactId) && a.date.greaterOrEqual(range.from) && a.date.lessThan(range.until));
    auto read = query.get();
    const std::vector<TypedResult> rows = co_await read;
    AttendanceMonthSummary summary;
    for (const TypedResult &row : rows)
        summary.count(row.read(a.status).value_or(QString()));
    co_return summary;
}

// Static and run on the caller's executor, so that a transaction sees its own state of the
// attendances.
QCoro::Task<QHash<QString, AttendanceMonthSummary>> AttendanceRepository::monthSummaries(QueryExecutor executor, int month,
                                                                                        int year)
{
    // The range takes the year first, while this method takes the month first. The raw SQL below
    // gets its bounds as epoch seconds, which must stay the unit of the date column.
    const TimeRange range = attendanceMonthRange(year, month);
    // One grouped pass over the month instead of one scan per employee.
    auto query = executor.customSelect(
        QStringLiteral("SELECT contact_id, status, COUNT(*) AS n FROM attendances WHERE date >= ? AND date < ? "
                       "GROUP BY contact_id, status"),
        {range.from.toSecsSinceEpoch(), range.until.toSecsSinceEpoch()});
    auto read = query.get();
    const std::vector<QueryRow> rows = co_await read;
    QHash<QString, AttendanceMonthSummary> out;
    for (const QueryRow &row : rows) {
        // An employee has one row per status, and the first of them creates a zeroed summary. Rows
        // (present, 20) and (absent, 2) end as present = 20 and absent = 2.
        AttendanceMonthSummary &summary = out[row.read<QString>(u"contact_id")];
        const QString status = row.readNullable<QString>(u"status").value_or(QString());
        const qint64 n = row.read<qint64>(u"n");
        // count adds one record at a time, so it is called n times rather than repeating its
        // choice of status here.
        for (qint64 i = 0; i < n; ++i)
            summary.count(status);
    }
    co_return out;
}

WatchSubscription AttendanceRepository::watchByDate(QDateTime date, std::function<void(std::vector<AttendanceWithEmployee>)> onRows,
                                                    WatchErrorHandler onError) const
{
    auto db = _sources.db();
    const auto &a = db->attendances();
    const auto &c = db->contacts();
    // The day is fixed when the watch starts; it does not move on at midnight, so a new day needs
    // a new subscription.
    const TimeRange range = attendanceDayRange(date.toLocalTime().date());
    auto select = db->select(a);
    // The order names a contacts column, so this select works only with the join added below.
    select.where(a.date.greaterOrEqual(range.from) && a.date.lessThan(range.until)).orderBy({c.name.asc()});
    auto joined = select.join({innerJoin(c, c.id.equalsExp(a.contactId), false)});
    return joined.watch(mappedRows(std::move(onRows),
                                   [](const TypedResult &r) -> AttendanceWithEmployee {
                                       // The contact serves for the order and for dropping records
                                       // without one; none of its columns are read here.
                                       return {r.readTable(tableOf<AttendancesTable>())};
                                   }),
                        std::move(onError));
}

std::shared_ptr<AttendanceRepository> makeAttendanceRepository(Ref &ref)
{
    // The database and the queue are passed as readers, while the clock is read once, here.
    return std::make_shared<AttendanceRepository>(scopeReader(ref, appDatabaseProvider), scopeReader(ref, syncQueueDaoProvider),
                                                  ref.read(clockProvider));
}

} // namespace velmora
