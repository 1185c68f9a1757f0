/*
 * Public writes pass through `_sources.write` to one of the free coroutines createIn, updateIn and
 * removeIn, which receive a transaction and the outbound queue ahead of their own arguments. Each
 * changes the row first and then adjusts the queue through the same transaction. Whether the row
 * carries a server id decides the queue work: with one, an update or delete is queued; without
 * one, a waiting create is rewritten or dropped where possible. Payloads are built from rows read
 * back, not from the caller's terms. Reads share salaryOn, except the watch, which joins the
 * contacts for the name.
 */
#include "features/hr/data/salary_repository.h"

#include "core/sync/push/edited_fields.h"
#include "core/db/queued_entity.h"
#include "core/db/sync_queue_status.h"
#include "core/db/tables/contacts_table.h"
#include "core/platform/debug_log.h"
#include "core/platform/json.h"
#include "core/platform/scope_reader.h"
#include "core/platform/uuid.h"
#include "core/sync/fields/described_payload.h"
#include "core/sync/queue/sync_queue_dao.h"
#include "core/utils/mapped_rows.h"
#include "features/hr/data/hr_payload.h"

namespace velmora {

namespace {

const QString kComponent = QStringLiteral("SalaryRepo");
// The type text does double duty: updateIn and removeIn also look up waiting queue entries by it,
// so entries already stored under another text would no longer be found. The paths stand in the
// order create, update, delete.
const QueuedEntity kSalary{QStringLiteral("employee_salary"),
                           {QStringLiteral("/hr/salary/store")},
                           {QStringLiteral("/hr/salary/update")},
                           {QStringLiteral("/hr/salary/delete")}};

// A server id of spaces alone counts as none, so such a row is treated as one the server has not
// stored.
bool isBlank(const std::optional<QString> &serverId)
{
    return !serverId || serverId->trimmed().isEmpty();
}

// Runs on whatever executor it is given: inside a transaction it sees that transaction's own
// uncommitted writes, which the read-backs below depend on. The condition has to single out at
// most one row, as an id or an employee does here.
QCoro::Task<std::optional<EmployeeSalary>> salaryOn(QueryExecutor executor, SqlExpression condition)
{
    const auto &s = tableOf<EmployeeSalariesTable>();
    auto query = executor.select(s);
    query.where(condition);
    auto found = query.getSingleOrNull();
    co_return co_await found;
}

// The create payload of a set-up as its row stands: its local id, then its fields as the
// description sends them (the employee, the day it takes effect from, its figures).
QCoro::Task<Json> createPayload(QueryExecutor on, EmployeeSalary row)
{
    // The empty optional is the place of the previous row, which a create does not have; updateIn
    // passes the row held before the edit there.
    Json payload = Json::object();
    payload["local_id"] = toJson(row.id);
    auto described = describedPayload(on, row, std::optional<EmployeeSalary>(), RecordUse::Create);
    addFields(payload, co_await described);
    co_return payload;
}

QCoro::Task<QString> createIn(Transaction tx, std::shared_ptr<SyncQueueDao> queue, QString id, QDateTime now, QString contactId,
                              SalaryTerms terms)
{
    const auto &s = tableOf<EmployeeSalariesTable>();
    // The condition names the employee alone, so an inactive configuration blocks a new one as
    // well. Looking inside the inserting transaction leaves no gap between the check and the
    // insert, and the throw comes before anything is written.
    auto existing = salaryOn(tx, s.contactId.equals(contactId));
    if (co_await existing)
        throw SalaryValidationException(SalaryValidationException::alreadyExists);

    const EmployeeSalariesCompanion row = EmployeeSalariesCompanion::insert(
        id, contactId, terms.baseSalary.toDouble(),
        {.allowances = terms.allowances.toDouble(),
         .deductions = terms.deductions.toDouble(),
         .paymentFrequency = terms.paymentFrequency,
         .active = true,
         .synced = false,
         .createdAt = now,
         .updatedAt = now});
    auto insert = tx.into(s).insert(row);
    co_await insert;

    // The row is read back so that the payload describes what was stored, including columns the
    // insert did not name. Dereferencing the result relies on the insert of this same id just
    // above, in the same transaction.
    auto stored = salaryOn(tx, s.id.equals(id));
    const std::optional<EmployeeSalary> created = co_await stored;
    auto building = createPayload(tx, *created);
    const Json payload = co_await building;
#ifndef NDEBUG
    // The amounts are payroll data: release builds keep them out of the diagnostics.
    debugLog(kComponent, QStringLiteral("create payload=") + toJsonText(payload));
#endif
    auto enqueue = kSalary.queueCreate(tx, std::move(queue), id, payload);
    co_await enqueue;
    co_return id;
}

// The order matters: both snapshots of the old row, the write, the read-back, and then either a
// fold into the waiting create or a separate update entry.
QCoro::Task<void> updateIn(Transaction tx, std::shared_ptr<SyncQueueDao> queue, QDateTime now, QString id, SalaryTerms terms)
{
    const auto &s = tableOf<EmployeeSalariesTable>();
    // What the set-up held before the edit: the update names the fields the user changed, so a copy
    // the server changed meanwhile is merged rather than overwritten.
    auto beforeRead = EditedFields::storedRow(tx, QStringLiteral("employee_salaries"), id);
    const Json before = co_await beforeRead;
    // The same row is read a second time in typed form, because describedPayload takes a row while
    // the field comparison takes Json. Both reads must come before the write; after it they would
    // hold the new values and no edit would show.
    auto heldRead = salaryOn(tx, s.id.equals(id));
    const std::optional<EmployeeSalary> held = co_await heldRead;
    auto update = tx.update(s);
    update.where(s.id.equals(id));
    // The employee, the active flag and the version are not named, so an edit changes the amounts
    // and frequency without switching a configuration on or off.
    const EmployeeSalariesCompanion change{.baseSalary = terms.baseSalary.toDouble(),
                                           .allowances = terms.allowances.toDouble(),
                                           .deductions = terms.deductions.toDouble(),
                                           .paymentFrequency = terms.paymentFrequency,
                                           .synced = false,
                                           .updatedAt = now};
    auto write = update.write(change);
    co_await write;

    auto readBack = salaryOn(tx, s.id.equals(id));
    const std::optional<EmployeeSalary> row = co_await readBack;
    // For an unknown id the update above matched no row, and leaving here keeps the queue
    // untouched.
    if (!row)
        co_return;

    if (isBlank(row->serverId)) {
        auto building = createPayload(tx, *row);
        const Json created = co_await building;
        // The waiting create gets a whole new payload rather than a patch. If a base of 1000 is
        // still queued and the user changes it to 1200, the one create goes out with 1200 and no
        // update follows. A count of 0 means no pending create took the change, for instance
        // because it is already being sent, and the code goes on to queue an update.
        auto fold = queue->updatePendingPayload(tx, id, kSalary.type, toJsonText(created), QString(SyncOperation::create));
        const int folded = co_await fold;
        if (folded > 0) {
            debugLog(kComponent, QStringLiteral("update folded into pending create (") + id + QLatin1Char(')'));
            co_return;
        }
    }

    // Every field as the device now holds it, with the version the edit was made on: a server that
    // holds a newer one refuses it with its copy, and the fields the user did not change take the
    // server's (the deductions another device set, say).
    Json payload = Json::object();
    // A blank server id can still reach this point when the fold found nothing, which is why the
    // reference is built from both ids.
    payload["id"] = hrRecordReference(row->serverId, row->id);
    auto described = describedPayload(tx, *row, held, RecordUse::Update);
    addFields(payload, co_await described);
    // The write above does not set the version, so the row read back still carries the one the
    // edit started from.
    payload["version"] = row->version;
    auto afterRead = EditedFields::storedRow(tx, QStringLiteral("employee_salaries"), id);
    const Json after = co_await afterRead;
    // Compares the stored row before and after the write, over the columns listed for this entity
    // type; the result is then attached to the payload that already holds the full set of fields.
    const Json changed = EditedFields::changedMembers(before, after, payload, EditedFields::columnsOf(kSalary.type));
    payload = EditedFields::withChanged(std::move(payload), changed);
    auto enqueue = kSalary.queueUpdate(tx, std::move(queue), id, payload);
    co_await enqueue;
}

// An id no row has takes the path of a configuration the server never had: the delete matches
// nothing, leftover queue entries are purged, and no error is raised.
QCoro::Task<void> removeIn(Transaction tx, std::shared_ptr<SyncQueueDao> queue, QString id)
{
    const auto &s = tableOf<EmployeeSalariesTable>();
    auto read = salaryOn(tx, s.id.equals(id));
    const std::optional<EmployeeSalary> row = co_await read;
    // Fixed before the delete, since both the check for an entry in flight and the choice between
    // queueing and purging depend on it.
    const bool known = row && !isBlank(row->serverId);

    if (!known) {
        // An entry being sent may be the create the server is storing now: deleting the row under
        // it would leave the server a configuration the device no longer has.
        auto sending = tx.customSelect(QStringLiteral("SELECT COUNT(*) AS n FROM sync_queue WHERE entity_type = ? AND entity_id = ? "
                                                      "AND status = ?"),
                                       {kSalary.type, id, syncQueueStatusText(SyncQueueStatus::InProgress)});
        auto counted = sending.getSingle();
        const QueryRow inFlight = co_await counted;
        if (inFlight.read<qint64>(u"n") > 0)
            throw SalaryValidationException(SalaryValidationException::beingSent);
    }

    // Raw SQL needs its changed table spelled out in the table set; watchAll has to deliver again
    // after this delete.
    auto erase = tx.customUpdate(QStringLiteral("DELETE FROM employee_salaries WHERE id = ?"), {id},
                                 TableSet{QStringLiteral("employee_salaries")});
    co_await erase;

    if (known) {
        Json payload = Json::object();
        // The row is gone from the table by now; the reference comes from the copy read at the
        // start.
        payload["id"] = hrRecordReference(row->serverId, row->id);
        auto enqueue = kSalary.queueRemove(tx, std::move(queue), id, payload);
        co_await enqueue;
        co_return;
    }

    // The server never had it: what is still queued for it would only bring it back.
    auto purge = tx.customUpdate(QStringLiteral("DELETE FROM sync_queue WHERE entity_type = ? AND entity_id = ? AND status IN (?, ?)"),
                                 {kSalary.type, id, syncQueueStatusText(SyncQueueStatus::Pending),
                                  syncQueueStatusText(SyncQueueStatus::Failed)},
                                 TableSet{QStringLiteral("sync_queue")});
    // The operation is not part of the condition, so queued creates and updates go alike. Entries
    // in progress need no mention, because finding one has already refused the removal.
    co_await purge;
    debugLog(kComponent, QStringLiteral("delete of unsynced ") + id + QStringLiteral(" — local only"));
}

} // namespace

// The base class is initialised before the member, so the message is read for what() before it is
// moved away.
SalaryValidationException::SalaryValidationException(QString message)
    : std::runtime_error(QString(QStringLiteral("SalaryValidationException: ") + message).toStdString())
    , _message(std::move(message))
{
}

SalaryRepository::SalaryRepository(DatabaseReader database, QueueReader queue, std::shared_ptr<Clock> clock)
    : SourcedRepository(QStringLiteral("SalaryRepository"), std::move(database), std::move(queue), std::move(clock))
{
}

QCoro::Task<QString> SalaryRepository::create(QString contactId, SalaryTerms terms)
{
    // The clock is read once per write, which gives a new row identical created and updated times.
    const QDateTime now = _clock->now().toLocalTime();
    // The id is made before the transaction starts and handed in; createIn yields the same id once
    // the row and its queue entry are written.
    auto write =
        _sources.write("SalaryRepository.create", &createIn, newUuidV4(), now, std::move(contactId), std::move(terms));
    co_return co_await write;
}

QCoro::Task<void> SalaryRepository::update(QString id, SalaryTerms terms)
{
    const QDateTime now = _clock->now().toLocalTime();
    auto write = _sources.write("SalaryRepository.update", &updateIn, now, std::move(id), std::move(terms));
    co_await write;
}

QCoro::Task<void> SalaryRepository::remove(QString id)
{
    // No time is stamped on a removal, so the task of the write is passed straight on without a
    // coroutine of its own.
    return _sources.write("SalaryRepository.remove", &removeIn, std::move(id));
}

QCoro::Task<std::optional<EmployeeSalary>> SalaryRepository::getByEmployee(QString contactId) const
{
    // The handle stays in this coroutine's frame until the query has finished, as the query runs
    // on what it points to.
    auto db = _sources.db();
    auto find = salaryOn(*db, tableOf<EmployeeSalariesTable>().contactId.equals(contactId));
    co_return co_await find;
}

QCoro::Task<std::optional<EmployeeSalary>> SalaryRepository::getById(QString id) const
{
    auto db = _sources.db();
    auto find = salaryOn(*db, tableOf<EmployeeSalariesTable>().id.equals(id));
    co_return co_await find;
}

WatchSubscription SalaryRepository::watchAll(std::function<void(std::vector<SalaryWithEmployee>)> onRows,
                                             WatchErrorHandler onError) const
{
    auto db = _sources.db();
    const auto &s = db->employeeSalaries();
    const auto &c = db->contacts();
    auto select = db->select(s);
    // Sorts by a contacts column that only the join on the next line brings into the query; the
    // statement is not run until watch.
    select.orderBy({c.name.asc()});
    auto joined = select.join({innerJoin(c, c.id.equalsExp(s.contactId))});
    return joined.watch(mappedRows(std::move(onRows),
                                   [](const TypedResult &r) -> SalaryWithEmployee {
                                       return {r.readTable(tableOf<EmployeeSalariesTable>()), r.readTable(tableOf<ContactsTable>()).name};
                                   }),
                        std::move(onError));
}

std::shared_ptr<SalaryRepository> makeSalaryRepository(Ref &ref)
{
    // The database and the queue are handed over as readers, while the clock is read here and kept
    // for the repository's lifetime.
    return std::make_shared<SalaryRepository>(scopeReader(ref, appDatabaseProvider), scopeReader(ref, syncQueueDaoProvider),
                                              ref.read(clockProvider));
}

} // namespace velmora
