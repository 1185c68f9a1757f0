#include "features/hr/data/attendance_repository.h"

#include "core/db/database_error.h"
#include "core/db/ledger_values.h"
#include "core/db/queued_entity.h"
#include "core/db/tables/contacts_table.h"
#include "core/platform/json.h"
#include "core/platform/scope_reader.h"
#include "core/platform/uuid.h"
#include "core/sync/queue/sync_queue_dao.h"
#include "core/utils/mapped_rows.h"
#include "features/hr/data/hr_payload.h"

namespace velmora {

namespace {

// The server stores a record and every later change of it on one route.
const QueuedRoute kAttendanceRoute{QStringLiteral("/hr/attendance/store")};
const QueuedEntity kAttendance{QStringLiteral("attendance"), kAttendanceRoute, kAttendanceRoute, {}};

QCoro::Task<QString> recordIn(Transaction tx, std::shared_ptr<SyncQueueDao> queue, QString newId, QDateTime now,
                              AttendanceEntry entry)
{
    const auto &a = tableOf<AttendancesTable>();
    const QDate day = entry.date.toLocalTime().date();
    const TimeRange range = attendanceDayRange(day);

    // A day that holds two records already is broken: getSingleOrNull refuses it before any write.
    auto lookup = tx.select(a);
    lookup.where(a.contactId.equals(entry.contactId) && a.date.greaterOrEqual(range.from) && a.date.lessThan(range.until));
    auto found = lookup.getSingleOrNull();
    const std::optional<Attendance> existing = co_await found;

    const auto &c = tableOf<ContactsTable>();
    auto contactLookup = tx.select(c);
    contactLookup.where(c.id.equals(entry.contactId));
    auto contactFound = contactLookup.getSingleOrNull();
    const std::optional<Contact> contact = co_await contactFound;
    const Json contactRef = hrRecordReference(contact ? contact->serverId : std::nullopt, entry.contactId);

    Json payload = Json::object();
    QString id;
    if (!existing) {
        id = newId;
        const AttendancesCompanion row = AttendancesCompanion::insert(id, entry.contactId, range.from, entry.status,
                                                                      {.checkIn = entry.checkIn,
                                                                       .checkOut = entry.checkOut,
                                                                       .hoursWorked = entry.hoursWorked,
                                                                       .notes = std::nullopt,
                                                                       .synced = false,
                                                                       .createdAt = now});
        auto insert = tx.into(a).insert(row);
        co_await insert;
        payload["local_id"] = toJson(id);
    } else {
        id = existing->id;
        auto update = tx.update(a);
        update.where(a.id.equals(id));
        const AttendancesCompanion change{.status = entry.status,
                                          .checkIn = entry.checkIn,
                                          .checkOut = entry.checkOut,
                                          .hoursWorked = entry.hoursWorked,
                                          .notes = std::nullopt,
                                          .synced = false};
        auto write = update.write(change);
        co_await write;
    }
    payload["contact_id"] = contactRef;
    payload["date"] = toJson(hrPayloadDate(day));
    payload["status"] = toJson(entry.status);
    payload["check_in"] = entry.checkIn ? toJson(*entry.checkIn) : Json();
    payload["check_out"] = entry.checkOut ? toJson(*entry.checkOut) : Json();
    // Worked out at the check-out: without it every other device, and this one after its pull,
    // would read the day as no hours worked.
    payload["hours_worked"] = entry.hoursWorked;
    payload["notes"] = Json();

    // Every change of a record is an entry of its own: the server applies them in order.
    auto enqueue = existing ? kAttendance.queueUpdate(tx, std::move(queue), id, payload)
                            : kAttendance.queueCreate(tx, std::move(queue), id, payload);
    co_await enqueue;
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

QCoro::Task<QString> AttendanceRepository::recordAttendance(AttendanceEntry entry)
{
    const QDateTime now = _clock->now().toLocalTime();
    auto write = _sources.write("AttendanceRepository.recordAttendance", &recordIn, newUuidV4(), now, std::move(entry));
    co_return co_await write;
}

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

QCoro::Task<QHash<QString, AttendanceMonthSummary>> AttendanceRepository::monthSummaries(QueryExecutor executor, int month,
                                                                                        int year)
{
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
        AttendanceMonthSummary &summary = out[row.read<QString>(u"contact_id")];
        const QString status = row.readNullable<QString>(u"status").value_or(QString());
        const qint64 n = row.read<qint64>(u"n");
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
    const TimeRange range = attendanceDayRange(date.toLocalTime().date());
    auto select = db->select(a);
    select.where(a.date.greaterOrEqual(range.from) && a.date.lessThan(range.until)).orderBy({c.name.asc()});
    auto joined = select.join({innerJoin(c, c.id.equalsExp(a.contactId), false)});
    return joined.watch(mappedRows(std::move(onRows),
                                   [](const TypedResult &r) -> AttendanceWithEmployee {
                                       return {r.readTable(tableOf<AttendancesTable>())};
                                   }),
                        std::move(onError));
}

std::shared_ptr<AttendanceRepository> makeAttendanceRepository(Ref &ref)
{
    return std::make_shared<AttendanceRepository>(scopeReader(ref, appDatabaseProvider), scopeReader(ref, syncQueueDaoProvider),
                                                  ref.read(clockProvider));
}

} // namespace velmora
