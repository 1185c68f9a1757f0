/*
 * Holds the life of a sync queue entry, from its insert to its completion or its move to the
 * archive. enqueue writes it as pending, claimPending marks the due ones in progress, and
 * completeSent, setRetryState or moveToArchive settles them; failed entries are due again until
 * kSyncMaxRetries. The work is done by free coroutines that take an executor, so the same
 * statements can run inside a caller's transaction, while the class methods mostly supply the
 * database and the clock. Passwords of queued user creates are deleted after the transaction that
 * settles the entry, not inside it.
 */
#include "core/sync/queue/sync_queue_dao.h"
#include "core/sync/queue/sync_queue_withdrawal.h"

#include "core/api/endpoints.h"
#include "core/platform/debug_log.h"
#include "core/platform/failure_log.h"
#include "core/platform/json.h"
#include "core/platform/uuid.h"
#include "core/sync/debug/sync_trace.h"
#include "core/sync/entities/sync_entity_registry.h"
#include "core/sync/queue/queued_user_password.h"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>

namespace velmora {

namespace {

// Descriptors of the two tables, independent of any one database object: the statements run on the
// executor they are given, which may be a feature's transaction.
QString statusText(SyncQueueStatus status)
{
    return syncQueueStatusText(status);
}

SqlExpression hasStatus(SyncQueueStatus status)
{
    return tableOf<SyncQueueTable>().status.equals(statusText(status));
}

// Pending, or failed with retries left.
SqlExpression isWaiting()
{
    const auto &q = tableOf<SyncQueueTable>();
    return hasStatus(SyncQueueStatus::Pending)
           || (hasStatus(SyncQueueStatus::Failed) && q.retryCount.lessThan(qint64(kSyncMaxRetries)));
}

SqlExpression isExhausted()
{
    // The counterpart of the failed half of isWaiting: a failed entry with kSyncMaxRetries - 1
    // retries still waits, and one with kSyncMaxRetries is exhausted. The two bounds must change
    // together, or an entry could be both or neither.
    return hasStatus(SyncQueueStatus::Failed) && tableOf<SyncQueueTable>().retryCount.greaterOrEqual(qint64(kSyncMaxRetries));
}

// Back at pending as if just queued: no retries, no error, no back-off.
SyncQueueCompanion freshPending()
{
    // claimedAt is not among the fields set, so an old claim time stays on the row until the next
    // claim overwrites it.
    return SyncQueueCompanion{.status = statusText(SyncQueueStatus::Pending),
                              .retryCount = qint64(0),
                              .errorMessage = std::nullopt,
                              .nextAttemptAt = std::nullopt};
}

void logWatchError(std::exception_ptr error)
{
    debugLogFailure(QStringLiteral("SyncQueueDao"), QStringLiteral("watched query failed"), error);
}

bool isActiveCreateClash(const QString &operation, const DatabaseException &e)
{
    // Rests on SQLite's wording, "UNIQUE constraint failed: …", lowered before the search. The
    // operation is tested as well, so a unique failure of an update or delete is an error for the
    // caller and not a duplicate to fold.
    return operation == SyncOperation::create && e.message().toLower().contains(QLatin1String("unique"));
}

QCoro::Task<int> updatePendingPayloadOn(QueryExecutor ex, QString entityId, QString entityType, QString payload,
                                        QString operation)
{
    // Failed entries match whatever their retry count, so a newer payload also brings an exhausted
    // entry back to life. An entry in progress is left out, since putting it back to pending would
    // let it be claimed a second time during its send. The result is the number of rows changed; 0
    // tells enqueueOn to look for one on the wire.
    const auto &q = tableOf<SyncQueueTable>();
    auto update = ex.update(q);
    update.where(q.entityType.equals(entityType) && q.entityId.equals(entityId) && q.operation.equals(operation)
                 && q.status.isIn({statusText(SyncQueueStatus::Pending), statusText(SyncQueueStatus::Failed)}));
    SyncQueueCompanion change = freshPending();
    change.payload = payload;
    auto write = update.write(change);
    co_return co_await write;
}

QCoro::Task<void> enqueueOn(QueryExecutor ex, std::shared_ptr<Clock> clock, SyncTrace *trace,
                            std::function<void()> onEnqueued, QString entityType, QString entityId, QString operation,
                            QString payload, QString endpoint, QString method, SyncEnqueueOptions options)
{
    // The key is settled before the insert because the row and the trace must both name it.
    const QString key = options.idempotencyKey.value_or(newUuidV4());
    const auto &q = tableOf<SyncQueueTable>();
    // created_at from the clock rather than SQLite's: ages, clean-ups and claims all read that clock.
    const SyncQueueCompanion row = SyncQueueCompanion::insert(
        entityType, entityId, operation, payload, endpoint, method,
        {.priority = options.priority, .idempotencyKey = key, .createdAt = clock->now()});
    // Carries the clash out of the handler, as C++ does not allow co_await inside a catch block.
    bool folded = false;
    try {
        auto insert = ex.into(q).insert(row);
        co_await insert;
    } catch (const DatabaseException &e) {
        if (!isActiveCreateClash(operation, e))
            throw;
        folded = true;
    }
    Json extra = Json::object();
    extra["operation"] = operation.toStdString();
    if (folded) {
        // The record's create is still live: it takes the newer payload and keeps its own key.
        auto pending = updatePendingPayloadOn(ex, entityId, entityType, payload, operation);
        int changed = co_await pending;
        if (changed == 0) {
            // The create is being sent right now. Its call carries the older payload; completeSent
            // sees the difference when the call ends and sends this one after it.
            auto update = ex.update(q);
            update.where(q.entityType.equals(entityType) && q.entityId.equals(entityId)
                         && q.operation.equals(operation) && hasStatus(SyncQueueStatus::InProgress));
            // Only the payload changes. The status, the claim time and the retry count belong to
            // the send under way, and completeSentIn would answer NotFound if the status were no
            // longer in progress.
            const SyncQueueCompanion change{.payload = payload};
            auto write = update.write(change);
            changed = co_await write;
        }
        extra["deduped_into_existing"] = changed;
    }
    // The trace and the sync engine live on the caller's thread; inside a database job they hear
    // of the entry once the job has ended.
    ex.runOnCallerThread([trace, onEnqueued, entityType, entityId, key, extra = std::move(extra)]() mutable {
        // The lambda holds copies, because it may run after this coroutine's frame is gone. trace
        // is a plain pointer, so the SyncTrace has to outlive the job.
        trace->log(SyncTraceEvent::pushEnqueue,
                   {.entity = entityType, .localId = entityId, .idempotencyKey = key, .extra = std::move(extra)});
        if (onEnqueued)
            onEnqueued();
    });
}

QCoro::Task<std::vector<SyncQueueData>> pendingOn(QueryExecutor ex, QDateTime now)
{
    // Starts from the entries that are due, strikes those held back by an earlier entry of their
    // record, then those behind another give-back of their sale, and sorts the rest. These are
    // separate queries, so claimOn runs them in one transaction to have them see the same queue.
    const auto &q = tableOf<SyncQueueTable>();
    auto query = ex.select(q);
    // No next attempt time means due at once; a time equal to now is due as well.
    query.where(isWaiting() && (q.nextAttemptAt.isNull() || q.nextAttemptAt.lessOrEqual(now)));
    auto read = query.get();
    std::vector<SyncQueueData> rows = co_await read;
    // One record's entries reach the server in the order they were queued: an edit still in its
    // back-off (or on the wire) holds back the record's later ones, or the older edit, retried
    // last, would stand over the newer one.
    auto blocking = ex.customSelect(
        QStringLiteral("SELECT entity_type, entity_id, MIN(id) AS first_held FROM sync_queue "
                       "WHERE status = ? OR ((status = ? OR (status = ? AND retry_count < ?)) AND next_attempt_at > ?) "
                       "GROUP BY entity_type, entity_id"),
        {statusText(SyncQueueStatus::InProgress), statusText(SyncQueueStatus::Pending), statusText(SyncQueueStatus::Failed),
         qint64(kSyncMaxRetries), SqlValue(now)},
        TableSet{tableOf<SyncQueueTable>()});
    // An exhausted entry is not among those that hold, so it does not block the later entries of
    // its record for good. A waiting entry without a next attempt time does not hold either: the
    // comparison with NULL is not true, and the entry is due itself.
    auto readBlocking = blocking.get();
    const std::vector<QueryRow> held = co_await readBlocking;
    if (!held.empty()) {
        std::map<std::pair<QString, QString>, qint64> firstHeld;
        for (const QueryRow &r : held)
            firstHeld[{r.read<QString>(u"entity_type"), r.read<QString>(u"entity_id")}] = r.read<qint64>(u"first_held");
        // With entries 3, 5 and 7 of one record and 5 in its back-off, first_held is 5: 3 stays
        // and 7 is dropped. 5 is not in rows to begin with, as it is not due.
        std::erase_if(rows, [&firstHeld](const SyncQueueData &r) {
            const auto it = firstHeld.find({r.entityType, r.entityId});
            return it != firstHeld.end() && it->second < r.id;
        });
    }
    // The give-backs of one sale go in the order they were made, one record after the other: a
    // refund (queued at the sale's priority) or a return claimed past an earlier give-back of the
    // sale still waiting would be weighed by the server before it, which then splits the line's
    // tax and discount between them the other way round from this till.
    auto giveBacks = ex.customSelect(
        QStringLiteral("SELECT q.id, q.entity_type, q.entity_id, ") + SyncQueueDao::giveBackSaleSql(QStringLiteral("q"))
            + QStringLiteral(" AS sale FROM sync_queue q WHERE q.entity_type IN ('refund', 'sales_return') "
                             "AND (q.status IN (?, ?) OR (q.status = ? AND q.retry_count < ?)) ORDER BY q.id"),
        {statusText(SyncQueueStatus::Pending), statusText(SyncQueueStatus::InProgress), statusText(SyncQueueStatus::Failed),
         qint64(kSyncMaxRetries)},
        TableSet{tableOf<SyncQueueTable>(), QStringLiteral("orders"), QStringLiteral("sales_returns")});
    auto readGiveBacks = giveBacks.get();
    const std::vector<QueryRow> given = co_await readGiveBacks;
    // A single live give-back has nothing to wait for. The query also returns those in back-off or
    // in progress, as they hold back the later ones too.
    if (given.size() > 1) {
        std::map<QString, std::pair<QString, QString>> firstRecord;
        std::set<qint64> behind;
        for (const QueryRow &r : given) {
            const std::optional<QString> sale = r.readNullable<QString>(u"sale");
            // Without a sale there is nothing to order the give-back against, so it neither waits
            // nor makes others wait.
            if (!sale || sale->isEmpty())
                continue;
            const std::pair<QString, QString> record{r.read<QString>(u"entity_type"), r.read<QString>(u"entity_id")};
            // The rows come in id order and emplace keeps the first, so the oldest record leads
            // its sale. With refund R1 at id 4, return T1 at 6 and R1 again at 8, only 6 is
            // behind: 8 belongs to the leading record. Once R1 has no live entry left, T1 leads.
            const auto [first, inserted] = firstRecord.emplace(*sale, record);
            if (!inserted && first->second != record)
                behind.insert(r.read<qint64>(u"id"));
        }
        if (!behind.empty())
            std::erase_if(rows, [&behind](const SyncQueueData &r) { return behind.contains(r.id); });
    }
    // Sorted here rather than in SQL: the bucket is a rule of the program, not a column. The id
    // orders entries queued within the same second.
    auto key = [](const SyncQueueData &r) {
        // Smaller values go first and priority outranks the bucket: (1, 4, 100, 7) goes before (2,
        // 0, 50, 3). At equal priority the bucket outranks the age, so a record that others refer
        // to goes before an older document.
        return std::make_tuple(r.priority, SyncQueueDao::dependencyBucket(r.entityType), r.createdAt.toSecsSinceEpoch(), r.id);
    };
    std::sort(rows.begin(), rows.end(), [&key](const SyncQueueData &a, const SyncQueueData &b) { return key(a) < key(b); });
    co_return rows;
}

QCoro::Task<std::vector<SyncQueueData>> claimOn(Transaction tx, std::shared_ptr<Clock> clock)
{
    // Reading and marking share the caller's transaction, so two claims cannot both take an entry:
    // the second finds it in progress, and pendingOn no longer returns it.
    auto read = pendingOn(tx, clock->now());
    std::vector<SyncQueueData> rows = co_await read;
    // One time for the whole batch; resetOrphanedOn measures the age of a claim from it.
    const QDateTime claimedAt = clock->now();
    const auto &q = tableOf<SyncQueueTable>();
    for (const SyncQueueData &row : rows) {
        auto update = tx.update(q);
        update.where(q.id.equals(row.id));
        const SyncQueueCompanion change{.status = statusText(SyncQueueStatus::InProgress),
                                        .claimedAt = std::optional<QDateTime>(claimedAt)};
        auto write = update.write(change);
        co_await write;
    }
    // The copies read before the update, so their status still says pending or failed. Their
    // payload is the text as it was claimed; a newer one folded in later shows up only in the
    // table.
    co_return rows;
}

QCoro::Task<std::vector<SyncQueueData>> exhaustedOn(QueryExecutor ex)
{
    auto query = ex.select(tableOf<SyncQueueTable>());
    query.where(isExhausted());
    auto read = query.get();
    co_return co_await read;
}

SyncArchiveCompanion archiveRow(const SyncQueueData &entry, SyncArchiveReason reason,
                                const std::optional<QString> &errorMessage, const QDateTime &archivedAt)
{
    // The archive row keeps the entry's creation time and retry count but not its idempotency key
    // or priority. The message is passed apart from the entry, as moveToArchive may give another
    // one than the entry carries.
    return SyncArchiveCompanion::insert(entry.entityType, entry.entityId, entry.operation, entry.payload, entry.endpoint,
                                        entry.method, entry.createdAt,
                                        {.errorMessage = errorMessage,
                                         .retryCount = entry.retryCount,
                                         .errorCode = syncArchiveErrorCode(reason),
                                         .archivedAt = archivedAt});
}

QCoro::Task<int> archiveExhaustedIn(Transaction tx, std::shared_ptr<Clock> clock,
                                    std::shared_ptr<std::vector<SyncQueueData>> archivedRows)
{
    // Read again inside the transaction: an entry that ran out of retries since the first read is
    // archived too, never deleted without its archive row.
    auto read = exhaustedOn(tx);
    const std::vector<SyncQueueData> rows = co_await read;
    *archivedRows = rows;
    // archivedRows is filled before this return and is the way the rows reach the caller, as the
    // transaction's own result is just the count.
    if (rows.empty())
        co_return 0;
    const QDateTime now = clock->now();
    std::vector<SyncArchiveCompanion> archived;
    std::vector<qint64> ids;
    archived.reserve(rows.size());
    for (const SyncQueueData &row : rows) {
        archived.push_back(archiveRow(row, SyncArchiveReason::RetriesExhausted, row.errorMessage, now));
        ids.push_back(row.id);
    }
    // The copy and the delete belong to one transaction, so an entry does not end up in both
    // tables or in neither.
    auto insert = tx.into(tableOf<SyncArchiveTable>()).insertAll(archived);
    co_await insert;
    const auto &q = tableOf<SyncQueueTable>();
    auto remove = tx.deleteFrom(q);
    // The ids limit the delete to rows that were copied, and the second test to rows that are
    // still exhausted.
    remove.where(q.id.isIn(ids) && isExhausted());
    auto removed = remove.go();
    co_await removed;
    co_return int(rows.size());
}

QCoro::Task<void> moveToArchiveIn(Transaction tx, SyncArchiveCompanion archived, qint64 entryId)
{
    auto insert = tx.into(tableOf<SyncArchiveTable>()).insert(archived);
    co_await insert;
    const auto &q = tableOf<SyncQueueTable>();
    auto remove = tx.deleteFrom(q);
    // The id alone decides, so the entry leaves the queue whatever its status, in the same
    // transaction that wrote its archive row.
    remove.where(q.id.equals(entryId));
    auto removed = remove.go();
    co_await removed;
}

// Where a record of each type is changed once the server has it (its description's update route).
// The server answers a create sent again under its key with the record it made the first time, so
// the newer payload of a create that was overtaken on the wire goes out as an update of that record.
struct UpdateRoute {
    QString endpoint;
    QString method;
    // Set where the path names the record (its server id, put in by the push from the local-id
    // placeholder) instead of an "id" in the payload.
    bool pathNamesRecord = false;
};

std::optional<UpdateRoute> updateRouteFor(const QString &entityType)
{
    // None stands both for a type the registry does not know and for one without an update path;
    // completeSentIn then sends the newer payload through the entry's own route.
    const SyncQueueType *type = SyncEntityRegistry::queueType(entityType);
    if (!type || !type->updatePath)
        return std::nullopt;
    return UpdateRoute{QString::fromLatin1(type->updatePath), QString::fromLatin1(type->updateMethod), type->pathNamesRecord};
}

// The newer create payload as an update of the record: its own id (the local one, which the push
// turns into the server's) in place of the create's "local_id", unless the path names the record.
QString asUpdatePayload(const QString &createPayload, const QString &entityId, bool idInPath)
{
    // A payload that is not a JSON object cannot be rewritten field by field and goes out as it
    // is.
    std::optional<Json> parsed = parseJson(createPayload);
    if (!parsed || !parsed->is_object())
        return createPayload;
    Json update = Json::object();
    if (!idInPath)
        update["id"] = entityId.toStdString();
    // For the record a1, {"local_id":"a1","name":"X"} becomes {"id":"a1","name":"X"}, or
    // {"name":"X"} when the path names the record. An "id" in the create is skipped too, so it
    // cannot overwrite the one set above.
    for (auto it = parsed->begin(); it != parsed->end(); ++it) {
        if (it.key() != "id" && it.key() != "local_id")
            update[it.key()] = it.value();
    }
    return toJsonText(update);
}

QCoro::Task<SyncSendOutcome> completeSentIn(Transaction tx, qint64 id, QString sentPayload,
                                           std::shared_ptr<std::optional<SyncQueueData>> completed,
                                           SyncCompletedHook onCompleted)
{
    // Settles a send that the server accepted. The row is read again inside the transaction and
    // its payload compared with the text that was sent, so a change folded in during the call is
    // either seen here or arrives after the entry is completed and is queued as a new one.
    const auto &q = tableOf<SyncQueueTable>();
    auto query = tx.select(q);
    query.where(q.id.equals(id));
    auto read = query.getSingleOrNull();
    const std::optional<SyncQueueData> row = co_await read;
    *completed = row;
    // The entry may have been deleted, or put back to pending by a reset, while the call ran.
    // Nothing is written then, so its present state stands.
    if (!row || row->status != statusText(SyncQueueStatus::InProgress))
        co_return SyncSendOutcome::NotFound;
    auto update = tx.update(q);
    update.where(q.id.equals(id));
    // Equal text means that nothing newer was folded in during the send.
    if (row->payload == sentPayload) {
        const SyncQueueCompanion change{.status = statusText(SyncQueueStatus::Completed), .errorMessage = std::nullopt};
        auto write = update.write(change);
        co_await write;
        // The hook writes through the same transaction, so its change and the completed status are
        // committed together.
        if (onCompleted) {
            auto mark = onCompleted(tx, row->entityType, row->entityId);
            co_await mark;
        }
        co_return SyncSendOutcome::Completed;
    }
    SyncQueueCompanion again = freshPending();
    // Another operation, or a type without an update route, keeps its operation, endpoint, method
    // and key and goes back to pending with the payload now in the row.
    const std::optional<UpdateRoute> route =
        row->operation == QLatin1String("create") ? updateRouteFor(row->entityType) : std::nullopt;
    if (route) {
        again.operation = QStringLiteral("update");
        // The placeholder stands in the path for the server id, which may not be known here yet.
        // Without a named record the id travels in the payload instead.
        again.endpoint = route->pathNamesRecord ? route->endpoint + Endpoints::segment(Endpoints::localPlaceholder(row->entityId))
                                                : route->endpoint;
        again.method = route->method;
        again.payload = asUpdatePayload(row->payload, row->entityId, route->pathNamesRecord);
        // The update is a request of its own and needs its own key; under the create's key the
        // server would answer with the record it already made and not take the change.
        again.idempotencyKey = newUuidV4();
    }
    // The row is changed in place, so it keeps its id and with it its position ahead of later
    // entries of the same record.
    auto write = update.write(again);
    co_await write;
    co_return SyncSendOutcome::Resend;
}

QCoro::Task<int> updateWhere(QueryExecutor ex, SqlExpression where, SyncQueueCompanion change)
{
    // The parameters are taken by value because callers return this task without awaiting it: a
    // reference to one of their locals, such as the companion in markStatus, would be dangling by
    // the time a suspended task resumed.
    auto update = ex.update(tableOf<SyncQueueTable>());
    update.where(where);
    auto write = update.write(change);
    co_return co_await write;
}

QCoro::Task<int> deleteWhere(QueryExecutor ex, SqlExpression where)
{
    auto remove = ex.deleteFrom(tableOf<SyncQueueTable>());
    remove.where(where);
    auto removed = remove.go();
    co_return co_await removed;
}

QCoro::Task<void> discard(QCoro::Task<int> task)
{
    // Turns a task that counts rows into one without a result, for methods that promise none. The
    // task is a by-value parameter, so this frame owns it until it has finished.
    co_await task;
}

QCoro::Task<int> resetOrphanedOn(QueryExecutor ex, QDateTime cutoff)
{
    const auto &q = tableOf<SyncQueueTable>();
    auto query = ex.select(q);
    // A row without a claim time is judged by its creation time. The bound is strict: at 12:00:00
    // the caller's cutoff is 11:59:30, so a claim from 11:59:29 is reset and one from 11:59:30 is
    // left. The retry count stays, as no answer came that would count as a failed attempt.
    query.where(hasStatus(SyncQueueStatus::InProgress)
                && ((q.claimedAt.isNotNull() && q.claimedAt.lessThan(cutoff))
                    || (q.claimedAt.isNull() && q.createdAt.lessThan(cutoff))));
    auto read = query.get();
    const std::vector<SyncQueueData> rows = co_await read;
    for (const SyncQueueData &row : rows) {
        // As markStatus: the error goes, claimed_at stays.
        const SyncQueueCompanion change{.status = statusText(SyncQueueStatus::Pending), .errorMessage = std::nullopt};
        auto reset = updateWhere(ex, q.id.equals(row.id), change);
        co_await reset;
    }
    co_return int(rows.size());
}

// A queued user create keeps its password in secure storage only while the entry is in the queue.
QCoro::Task<void> forgetPasswordsOf(std::vector<SyncQueueData> gone)
{
    // Runs one entry after the other, and forgetFor passes over those that are not user creates,
    // so callers can hand in the whole list of removed rows.
    for (const SyncQueueData &entry : gone) {
        auto forgetting = QueuedUserPassword::forgetFor(entry);
        co_await forgetting;
    }
}

QCoro::Task<int> archiveFailedOn(QueryExecutor ex, std::shared_ptr<Clock> clock)
{
    auto read = exhaustedOn(ex);
    // This first read spares a transaction when nothing is exhausted; the rows that count are read
    // again inside it.
    const std::vector<SyncQueueData> rows = co_await read;
    if (rows.empty())
        co_return 0;
    auto archivedRows = std::make_shared<std::vector<SyncQueueData>>();
    auto archive = ex.transaction("SyncQueueDao.archiveFailed", &archiveExhaustedIn, clock, archivedRows);
    const int archived = co_await archive;
    // Deleted only once the transaction has ended. Secure storage takes no part in a rollback, so
    // deleting earlier could leave an entry in the queue whose password is gone.
    auto forgetting = forgetPasswordsOf(*archivedRows);
    co_await forgetting;
    co_return archived;
}

QCoro::Task<int> clearFailedIn(Transaction tx, std::shared_ptr<std::vector<SyncQueueData>> clearedRows)
{
    // The rows are read before the delete, as afterwards nothing would tell whose passwords have
    // to go. Failed entries with retries left are included, and no archive row is written.
    auto query = tx.select(tableOf<SyncQueueTable>());
    query.where(hasStatus(SyncQueueStatus::Failed));
    auto read = query.get();
    *clearedRows = co_await read;
    auto removing = deleteWhere(tx, hasStatus(SyncQueueStatus::Failed));
    co_return co_await removing;
}

QCoro::Task<int> clearAllFailedOn(QueryExecutor ex)
{
    auto clearedRows = std::make_shared<std::vector<SyncQueueData>>();
    auto clearing = ex.transaction("SyncQueueDao.clearAllFailed", &clearFailedIn, clearedRows);
    const int cleared = co_await clearing;
    auto forgetting = forgetPasswordsOf(*clearedRows);
    co_await forgetting;
    co_return cleared;
}

QCoro::Task<SyncSendOutcome> completeSentOn(QueryExecutor ex, qint64 id, QString sentPayload, SyncCompletedHook onCompleted)
{
    auto completed = std::make_shared<std::optional<SyncQueueData>>();
    auto completing = ex.transaction("SyncQueueDao.completeSent", &completeSentIn, id, std::move(sentPayload), completed,
                                     onCompleted);
    const SyncSendOutcome outcome = co_await completing;
    // The outcome is tested first because completed also holds the row when it was found in
    // another status and the answer is NotFound.
    if (outcome == SyncSendOutcome::Completed && *completed) {
        auto forgetting = QueuedUserPassword::forgetFor(**completed);
        co_await forgetting;
    }
    co_return outcome;
}

QCoro::Task<void> moveToArchiveOn(QueryExecutor ex, SyncArchiveCompanion archived, SyncQueueData entry)
{
    auto moving = ex.transaction("SyncQueueDao.moveToArchive", &moveToArchiveIn, archived, entry.id);
    // The password goes after the move, so a move that throws leaves both the entry and its
    // password in place.
    co_await moving;
    auto forgetting = QueuedUserPassword::forgetFor(entry);
    co_await forgetting;
}

QCoro::Task<void> archiveStuckOn(QueryExecutor ex, std::shared_ptr<Clock> clock, qint64 id)
{
    // Setting the retries to the limit makes isExhausted true for the entry, which is how the
    // archive step below finds it. The error message is not set, so the one already on the row
    // goes into the archive.
    const SyncQueueCompanion change{.status = statusText(SyncQueueStatus::Failed), .retryCount = qint64(kSyncMaxRetries)};
    auto giveUp = updateWhere(ex, tableOf<SyncQueueTable>().id.equals(id), change);
    co_await giveUp;
    // Archives all exhausted entries, not just this one.
    auto archive = archiveFailedOn(ex, clock);
    co_await archive;
}

QCoro::Task<std::vector<SyncQueueData>> allOn(QueryExecutor ex)
{
    const auto &q = tableOf<SyncQueueTable>();
    auto query = ex.select(q);
    // Newest first; the id settles the order of entries created at the same time.
    query.orderBy({q.createdAt.desc(), q.id.desc()});
    auto read = query.get();
    co_return co_await read;
}

} // namespace

SyncQueueDao::SyncQueueDao(DatabaseSource database, std::shared_ptr<Clock> clock, SyncTrace *trace)
    : _database(std::move(database)), _clock(clock ? std::move(clock) : std::make_shared<SystemClock>()),
      _trace(trace ? trace : &syncTrace)
{
}

QCoro::Task<void> SyncQueueDao::enqueue(QueryExecutor executor, QString entityType, QString entityId, QString operation,
                                        QString payload, QString endpoint, QString method, SyncEnqueueOptions options)
{
    // The clock and the hook are copied into the coroutine, so the task does not reach back into
    // this object while it runs.
    return enqueueOn(std::move(executor), _clock, _trace, onEnqueued, std::move(entityType), std::move(entityId),
                     std::move(operation), std::move(payload), std::move(endpoint), std::move(method), std::move(options));
}

QCoro::Task<void> SyncQueueDao::enqueueEach(QueryExecutor executor, std::vector<SyncQueueEntry> entries)
{
    // Unlike enqueue, this coroutine uses members after it has been suspended, so the object must
    // live until the task ends. rows, outcomes and entries share one index, and nothing may be
    // added or removed between building and reading them.
    const auto &q = tableOf<SyncQueueTable>();
    std::vector<SyncQueueCompanion> rows;
    rows.reserve(entries.size());
    // The rows get one creation time, so within the same priority and bucket their ids decide the
    // order of sending.
    const QDateTime now = _clock->now();
    for (SyncQueueEntry &e : entries) {
        // A generated key is stored back into the entry, because the folding and the trace below
        // need the same key as the row.
        if (!e.options.idempotencyKey)
            e.options.idempotencyKey = newUuidV4();
        rows.push_back(SyncQueueCompanion::insert(e.entityType, e.entityId, e.operation, e.payload, e.endpoint, e.method,
                                                  {.priority = e.options.priority,
                                                   .idempotencyKey = *e.options.idempotencyKey,
                                                   .createdAt = now}));
    }
    auto inserting = executor.into(q).insertEach(rows);
    const std::vector<std::exception_ptr> outcomes = co_await inserting;
    for (size_t i = 0; i < entries.size(); ++i) {
        SyncQueueEntry &e = entries[i];
        if (outcomes[i]) {
            bool clash = false;
            try {
                // Rethrowing is the way to learn the type behind an exception_ptr. A failure that
                // is no create clash leaves the method here, and the entries after it are not
                // looked at.
                std::rethrow_exception(outcomes[i]);
            } catch (const DatabaseException &failure) {
                if (!isActiveCreateClash(e.operation, failure))
                    throw;
                // Remembered for after the handler, where co_await is allowed again.
                clash = true;
            }
            if (clash) {
                // The single path folds it, with the same key; it traces the entry itself.
                auto folding = enqueueOn(executor, _clock, _trace, nullptr, e.entityType, e.entityId, e.operation, e.payload,
                                         e.endpoint, e.method, e.options);
                // The hook passed in is null, since it is called for the batch as a whole at the
                // end.
                co_await folding;
            }
            continue;
        }
        Json extra = Json::object();
        extra["operation"] = e.operation.toStdString();
        _trace->log(SyncTraceEvent::pushEnqueue,
                    {.entity = e.entityType, .localId = e.entityId, .idempotencyKey = *e.options.idempotencyKey,
                     .extra = std::move(extra)});
    }
    // Called once per batch, after the last entry, and not for an empty batch.
    if (onEnqueued && !entries.empty())
        onEnqueued();
}

QCoro::Task<int> SyncQueueDao::updatePendingPayload(QueryExecutor executor, QString entityId, QString entityType,
                                                    QString payload, QString operation)
{
    return updatePendingPayloadOn(std::move(executor), std::move(entityId), std::move(entityType), std::move(payload),
                                  std::move(operation));
}

QCoro::Task<SyncWithdrawal> withdrawUnsentEntries(QueryExecutor executor, QString entityType, QString entityId)
{
    const auto &q = tableOf<SyncQueueTable>();
    // One condition for both statements, so the delete and the count speak of the same record.
    const SqlExpression record = q.entityType.equals(entityType) && q.entityId.equals(entityId);
    auto remove = executor.deleteFrom(q);
    // Failed entries go whatever their retry count. Those in progress stay, as their request may
    // already have reached the server.
    remove.where(record && q.status.isIn({statusText(SyncQueueStatus::Pending), statusText(SyncQueueStatus::Failed)}));
    auto removed = remove.go();
    SyncWithdrawal out;
    out.removed = co_await removed;
    auto flying = executor.selectOnly(q);
    const auto count = q.id.count();
    // Counts what the delete had to leave. With one pending, one failed and one in progress entry
    // the result is removed 2 and inFlight 1.
    flying.addColumns({count}).where(record && hasStatus(SyncQueueStatus::InProgress));
    auto read = flying.getSingle();
    const TypedResult row = co_await read;
    out.inFlight = int(row.read(count).value_or(0));
    co_return out;
}

QCoro::Task<std::vector<SyncQueueData>> SyncQueueDao::getPending()
{
    // Just reads: nothing is marked, so a second call can return the same entries, unlike
    // claimPending.
    return pendingOn(*_database(), _clock->now());
}

QCoro::Task<SyncDueWork> SyncQueueDao::dueWork()
{
    const QueryExecutor ex = *_database();
    const QDateTime now = _clock->now();
    // An entry waiting behind an earlier one of its record that is in its back-off or on the wire
    // falls due with it, as the claim holds it back till then. The records held are looked up once
    // and joined, not sought for each live entry: a queue of a large import holds hundreds of
    // thousands of entries and this runs after every push.
    auto query = ex.customSelect(
        QStringLiteral("WITH held AS (SELECT entity_type, entity_id, MIN(id) AS first_held FROM sync_queue "
                       "WHERE status = ? OR ((status = ? OR (status = ? AND retry_count < ?)) AND next_attempt_at > ?) "
                       "GROUP BY entity_type, entity_id) "
                       "SELECT COUNT(*) AS live, MIN(s.next_attempt_at) AS earliest, COUNT(s.next_attempt_at) AS timed, "
                       "SUM(CASE WHEN s.next_attempt_at IS NULL AND s.error_message IS NULL AND s.retry_count = 0 THEN 1 ELSE 0 END) AS fresh "
                       "FROM sync_queue s LEFT JOIN held h ON h.entity_type = s.entity_type AND h.entity_id = s.entity_id "
                       "WHERE (s.status = ? OR (s.status = ? AND s.retry_count < ?)) AND (h.first_held IS NULL OR s.id <= h.first_held)"),
        {statusText(SyncQueueStatus::InProgress), statusText(SyncQueueStatus::Pending), statusText(SyncQueueStatus::Failed),
         qint64(kSyncMaxRetries), SqlValue(now), statusText(SyncQueueStatus::Pending), statusText(SyncQueueStatus::Failed),
         qint64(kSyncMaxRetries)},
        TableSet{tableOf<SyncQueueTable>()});
    // The join keeps ids up to first_held, so the entry in back-off itself stays in and brings its
    // time. With 5 waiting until 12:05 and 7 untimed behind it, only 5 counts. If 5 is in progress
    // instead, it is not live and 7 is held, so the record adds nothing.
    auto read = query.getSingle();
    // An aggregate without GROUP BY gives one row even for an empty queue; MIN and SUM are then
    // NULL, hence the defaults below.
    const QueryRow row = co_await read;
    SyncDueWork out;
    const qint64 live = row.readNullable<qint64>(u"live").value_or(0);
    if (live == 0)
        co_return out;
    // COUNT over a column skips NULLs: 3 live entries with 2 timed means that one has no time and
    // is due now.
    const bool someUntimed = row.readNullable<qint64>(u"timed").value_or(0) < live;
    const std::optional<QDateTime> earliest = row.readNullable<QDateTime>(u"earliest");
    // A time already past is raised to now, so the result does not lie behind the clock. With both
    // of 2 entries timed and the earlier at 12:05, it is 12:05 when read at 12:00.
    out.earliest = someUntimed || !earliest || *earliest < now ? now : *earliest;
    // Counts entries that show no sign of an attempt: no next attempt time, no error and no
    // retries.
    out.untriedDue = row.readNullable<qint64>(u"fresh").value_or(0) > 0;
    co_return out;
}

QCoro::Task<std::vector<SyncQueueData>> SyncQueueDao::claimPending()
{
    const QueryExecutor ex = *_database();
    return ex.transaction("SyncQueueDao.claimPending", &claimOn, _clock);
}

// Builds an SQL expression for the sale that a queue row gives back; the alias is inserted as
// plain text, so it has to be a table alias chosen by the program. "refund:" has 7 characters, so
// substr from position 8 turns "refund:S1" into "S1". An entity type other than the two, or a
// refund whose order row does not match, gives NULL, which pendingOn passes over.
QString SyncQueueDao::giveBackSaleSql(const QString &alias)
{
    // A refund is an order row of its own whose customer column names its sale as "refund:<id>".
    return QStringLiteral("(CASE %1.entity_type WHEN 'refund' THEN (SELECT substr(o.customer_id, 8) FROM orders o "
                          "WHERE o.id = %1.entity_id AND o.customer_id LIKE 'refund:%') "
                          "WHEN 'sales_return' THEN (SELECT r.order_id FROM sales_returns r WHERE r.id = %1.entity_id) END)")
        .arg(alias);
}

int SyncQueueDao::dependencyBucket(const QString &entityType)
{
    // Records are sent after the records they refer to; documents ("order", "voucher", …) and every
    // type no description names are 4.
    const SyncQueueType *type = SyncEntityRegistry::queueType(entityType);
    return type ? type->bucket : 4;
}

QCoro::Task<void> SyncQueueDao::incrementRetry(qint64 id)
{
    const QueryExecutor ex = *_database();
    // Adding in SQL needs no earlier read, so two increments cannot overwrite each other. The
    // status and the next attempt time are left alone.
    return discard(ex.customUpdate(QStringLiteral("UPDATE sync_queue SET retry_count = retry_count + 1 WHERE id = ?"),
                                   {id}, {tableOf<SyncQueueTable>()}));
}

QCoro::Task<std::vector<SyncQueueData>> SyncQueueDao::getExhaustedFailed()
{
    return exhaustedOn(*_database());
}

QCoro::Task<int> SyncQueueDao::archiveFailed()
{
    return archiveFailedOn(*_database(), _clock);
}

QCoro::Task<int> SyncQueueDao::resetOrphanedInProgress()
{
    return resetOrphanedOn(*_database(), _clock->now().addSecs(-30));
}

QCoro::Task<void> SyncQueueDao::markStatus(qint64 id, SyncQueueStatus status, std::optional<QString> error)
{
    // Passing no error clears the old one. The retry count, the claim time and the next attempt
    // time stay as they were.
    const SyncQueueCompanion change{.status = statusText(status), .errorMessage = std::move(error)};
    return discard(updateWhere(*_database(), tableOf<SyncQueueTable>().id.equals(id), change));
}

QCoro::Task<void> SyncQueueDao::setRetryState(qint64 id, std::optional<QString> error, qint64 retryCount,
                                              SyncQueueStatus status, std::optional<QDateTime> nextAttemptAt)
{
    // The four fields change in one statement, so no reader sees the new status beside the old
    // retry count. Without a next attempt time a waiting entry is due at once.
    const SyncQueueCompanion change{.status = statusText(status),
                                    .retryCount = retryCount,
                                    .errorMessage = std::move(error),
                                    .nextAttemptAt = std::move(nextAttemptAt)};
    return discard(updateWhere(*_database(), tableOf<SyncQueueTable>().id.equals(id), change));
}

QCoro::Task<SyncSendOutcome> SyncQueueDao::completeSent(qint64 id, QString sentPayload, SyncCompletedHook onCompleted)
{
    return completeSentOn(*_database(), id, std::move(sentPayload), onCompleted);
}

QCoro::Task<int> SyncQueueDao::resetInProgressByIds(std::vector<qint64> ids)
{
    // No ids means no work, so the database is not asked for; the lambda supplies the task that
    // returns 0.
    if (ids.empty())
        return []() -> QCoro::Task<int> { co_return 0; }();
    const SyncQueueCompanion change{.status = statusText(SyncQueueStatus::Pending)};
    // The status is tested beside the ids so that an entry completed or failed in the meantime
    // keeps its result instead of being sent again.
    return updateWhere(*_database(), tableOf<SyncQueueTable>().id.isIn(ids) && hasStatus(SyncQueueStatus::InProgress), change);
}

QCoro::Task<int> SyncQueueDao::clearCompleted()
{
    // One day in seconds, measured from the creation of the entry: one queued two days ago and
    // completed just now already qualifies.
    const QDateTime cutoff = _clock->now().addSecs(-86'400);
    return deleteWhere(*_database(), hasStatus(SyncQueueStatus::Completed) && tableOf<SyncQueueTable>().createdAt.lessThan(cutoff));
}

std::chrono::seconds SyncQueueDao::backoffDelay(qint64 retryCount)
{
    // A negative count is treated as 0, and the upper bound keeps the shift small however large
    // the count grows.
    const qint64 k = std::clamp<qint64>(retryCount, 0, 12);
    // Doubles from 5 seconds up to 15 minutes: 0 gives 5, 1 gives 10, 3 gives 40, 7 gives 640, and
    // 8 would give 1280 and is cut to 900.
    return std::chrono::seconds(std::min<qint64>(5 * (qint64(1) << k), 900));
}

QDateTime SyncQueueDao::backoffFor(qint64 retryCount) const
{
    return _clock->now().addSecs(backoffDelay(retryCount).count());
}

QCoro::Task<void> SyncQueueDao::moveToArchive(QueryExecutor executor, SyncQueueData entry, SyncArchiveReason reason,
                                              std::optional<QString> errorMessage)
{
    // Built from the entry as the caller passed it, which is not read again from the queue.
    const SyncArchiveCompanion archived = archiveRow(entry, reason, errorMessage, _clock->now());
    return moveToArchiveOn(std::move(executor), archived, std::move(entry));
}

QCoro::Task<std::vector<SyncQueueData>> SyncQueueDao::getAll()
{
    return allOn(*_database());
}

WatchSubscription SyncQueueDao::watchAll(std::function<void(std::vector<SyncQueueData>)> onRows)
{
    const auto &q = tableOf<SyncQueueTable>();
    const QueryExecutor ex = *_database();
    auto query = ex.select(q);
    query.orderBy({q.createdAt.desc(), q.id.desc()});
    return query.watch(std::move(onRows), &logWatchError);
}

WatchSubscription SyncQueueDao::watchPendingCount(std::function<void(int)> onCount)
{
    const QueryExecutor ex = *_database();
    auto query = ex.selectOnly(tableOf<SyncQueueTable>());
    // An entry being sent is still to send until its answer settles it: an import of thousands
    // claimed by one push must not read as nothing left.
    query.addColumns({countAll()}).where(isWaiting() || hasStatus(SyncQueueStatus::InProgress));
    return query.watch(
        [onCount = std::move(onCount)](std::vector<TypedResult> rows) {
            // Exhausted, completed and archived entries are not in this number; no row at all
            // counts as 0.
            const qint64 count = rows.empty() ? 0 : rows.front().read(countAll()).value_or(0);
            onCount(int(count));
        },
        &logWatchError);
}

QCoro::Task<void> SyncQueueDao::retryOne(qint64 id)
{
    // No status is tested, so an exhausted entry starts again with its full number of retries and
    // without waiting for its back-off.
    return discard(updateWhere(*_database(), tableOf<SyncQueueTable>().id.equals(id), freshPending()));
}

QCoro::Task<void> SyncQueueDao::forceRetry(qint64 id)
{
    return retryOne(id);
}

QCoro::Task<int> SyncQueueDao::retryAllFailed()
{
    // Includes the exhausted entries that archiveFailed has not yet moved; the result is the
    // number put back to pending.
    return updateWhere(*_database(), hasStatus(SyncQueueStatus::Failed), freshPending());
}

QCoro::Task<int> SyncQueueDao::clearAllFailed()
{
    return clearAllFailedOn(*_database());
}

QCoro::Task<void> SyncQueueDao::archiveStuck(qint64 id)
{
    return archiveStuckOn(*_database(), _clock, id);
}

} // namespace velmora
