// The push of the outbound queue: the guard, the upkeep of failed entries before the claim, and
// the tests the batch push applies to a refused result.

#include "core/platform/debug_channel.h"
#include "core/platform/exception_text.h"
#include "core/platform/failure_of.h"
#include "core/sync/engine/sync_engine.h"
#include "core/sync/push/push_local_writes.h"
#include "core/sync/push/reference_resolver.h"
#include "core/sync/push/sync_pusher.h"
#include "core/utils/busy_flag.h"
#include "core/utils/contains_any.h"

#include <exception>

namespace velmora {

namespace {

const DebugChannel log{QStringLiteral("SyncEngine")};

} // namespace

// The steps depend on their order. The rollback and the revival both read the exhausted failed
// entries, so they run before archiveFailed, and the revival also runs before claimPending so that
// a revived entry can go out in this same push. A push skipped by the guard or for want of a
// sign-in returns normally, without planning a next one.
QCoro::Task<void> SyncEngine::pushPending()
{
    if (isPushing || (paused() && !_passingOwnHold) || _isRateLimited())
        co_return;
    // Keeps the engine alive across the waits below. It is declared before the busy flag and
    // therefore destroyed after it, so isPushing still exists when the flag lets go of it.
    std::shared_ptr<SyncEngine> self = shared_from_this();
    const BusyFlag pushing(isPushing);
    // Taken once: every request of this push carries it, and a sign-out meanwhile ends the push.
    const std::shared_ptr<CancelToken> token = sessionToken();
    auto signedIn = _signedInForSync();
    const std::optional<AuthState> auth = co_await signedIn;
    if (!auth)
        co_return;
    std::shared_ptr<AppDatabase> db = _services.database();
    std::shared_ptr<SyncQueueDao> queue = _services.queue();
    // The guard admits one push at a time, so an entry still in progress here was left by a push
    // that did not finish. Without the reset before the claim it would stay in that status.
    auto orphans = queue->resetOrphanedInProgress();
    const int reset = co_await orphans;
    if (reset > 0) {
        log(QStringLiteral("reset ") + QString::number(reset) + QStringLiteral(" orphaned in_progress items"));
        _trace->log(SyncTraceEvent::pushOrphanReset, {.cycleId = currentCycleId, .itemCount = reset});
    }
    auto rollback = _rollbackDeletionsBeforeArchive(db, queue);
    co_await rollback;
    auto revive = _reviveResolvableFailedItems(db, queue);
    const int revived = co_await revive;
    if (revived > 0)
        log(QStringLiteral("revived ") + QString::number(revived) + QStringLiteral(" failed item(s) whose FK now resolves"));
    auto archive = queue->archiveFailed();
    const int archived = co_await archive;
    if (archived > 0)
        log(QStringLiteral("auto-archived ") + QString::number(archived) + QStringLiteral(" exhausted items"));

    auto claim = queue->claimPending();
    std::vector<SyncQueueData> claimed = co_await claim;
    // Holds the sending's failure until the next push has been planned. An empty claim skips the
    // sending but still reaches the planning.
    std::exception_ptr failure;
    if (!claimed.empty()) {
        log(QStringLiteral("pushing ") + QString::number(claimed.size()) + QStringLiteral(" pending items"));
        _trace->log(SyncTraceEvent::pushClaim, {.cycleId = currentCycleId, .itemCount = qint64(claimed.size())});
        serverUnreachable = false;
        SyncPusher pusher(self, _trace, _services.tenantClient(), queue, db, token);
        // The lambda refers to the pusher and the claimed entries by reference. Both live in this
        // block, so the task has to be awaited before the block ends.
        auto send = exceptionOf([&] { return pusher.sendClaimed(std::move(claimed)); });
        failure = (co_await send).failure;
    }
    // What this push left (a back-off, a server that did not answer, an entry queued meanwhile)
    // goes out by itself when it falls due, with no one pressing Sync Now.
    if (!token->isCancelled()) {
        // A failure of the planning ends in the log, since letting it out here would hide the
        // sending's own failure from the caller.
        try {
            auto plan = _planDueWork();
            co_await plan;
        } catch (...) {
            log(QStringLiteral("planning the next push failed: ") + exceptionText(std::current_exception()));
        }
    }
    if (failure)
        std::rethrow_exception(failure);
}

// An exhausted deletion was not accepted by the server, so its local row is made visible again by
// clearing the deletion mark. Failures are logged and not thrown, so the push goes on to its next
// step.
QCoro::Task<void> SyncEngine::_rollbackDeletionsBeforeArchive(std::shared_ptr<AppDatabase> db,
                                                              std::shared_ptr<SyncQueueDao> queue)
{
    try {
        auto read = queue->getExhaustedFailed();
        const std::vector<SyncQueueData> rows = co_await read;
        TableSet changed;
        for (const SyncQueueData &row : rows) {
            if (row.operation != QLatin1String("delete"))
                continue;
            // A type whose local delete hides the row (pending_deletion) until the server accepts it.
            const QString table = PushLocalWrites::hardDeleteTable(row.entityType);
            if (table.isEmpty())
                continue;
            const SqlValue key = PushLocalWrites::_coerceLocalId(row.entityId);
            // Caught per row, so that one failing update does not keep the remaining rows hidden.
            try {
                // The table name comes from a fixed map.
                auto update = db->customUpdate(QStringLiteral("UPDATE ") + table
                                                   + QStringLiteral(" SET pending_deletion = 0, deletion_enqueued_at = NULL WHERE id = ?"),
                                               {key});
                co_await update;
                changed.add(table);
                log(QStringLiteral("ROLLBACK pending_deletion on ") + table + QLatin1Char('/') + row.entityId
                    + QStringLiteral(" (push exhausted — server wins)"));
            } catch (...) {
                debugLog(QStringLiteral("SyncEngine._rollbackDeletions[") + table + QLatin1Char('/') + row.entityId
                             + QLatin1Char(']'),
                         exceptionText(std::current_exception()));
            }
        }
        // The updates above name no changed table, so watchers are told here, once after the loop,
        // and only about tables where an update succeeded.
        if (!changed.isEmpty())
            QueryExecutor(*db).markTablesUpdated(changed);
    } catch (...) {
        debugLog(QStringLiteral("SyncEngine._rollbackDeletionsBeforeArchive"), exceptionText(std::current_exception()));
    }
}

// Resolves each failed entry's references again and requeues it only if its payload changed as a
// result. Returns how many were requeued; an entry that is passed over or throws keeps its failed
// status and is left to archiveFailed.
QCoro::Task<int> SyncEngine::_reviveResolvableFailedItems(std::shared_ptr<AppDatabase> db,
                                                          std::shared_ptr<SyncQueueDao> queue)
{
    std::vector<SyncQueueData> rows;
    try {
        auto read = queue->getExhaustedFailed();
        rows = co_await read;
    } catch (...) {
        debugLog(QStringLiteral("SyncEngine._reviveResolvableFailedItems"), exceptionText(std::current_exception()));
        co_return 0;
    }
    int count = 0;
    for (const SyncQueueData &row : rows) {
        // Deletions are the rollback's concern and are not requeued here.
        if (row.operation == QLatin1String("delete"))
            continue;
        const QString error = row.errorMessage.value_or(QString()).toLower();
        // The needles are lower case because the message was lowered first. "422 name required" is
        // a plain validation error and is skipped, "422 parent missing" also matches a reference
        // word and is tried, and a missing message or "timeout" matches neither list and is tried
        // too.
        const bool validation =
            containsAny(error, {"مطلوب", "required", "validation", "must be", "invalid", "403", "422", "400"});
        const bool reference = containsAny(error, {"foreign key", "exists:", "fk", "parent"});
        if (validation && !reference)
            continue;
        try {
            const std::optional<Json> payload = parseJson(row.payload);
            if (!payload || !payload->is_object())
                continue;
            auto resolve = _reResolvePayload(db, row.entityType, *payload);
            const std::optional<Json> resolved = co_await resolve;
            if (!resolved)
                continue;
            const QString encoded = toJsonText(*resolved);
            // Without this test an entry refused for another reason would get a fresh retry count
            // at every push and never be archived.
            if (encoded == row.payload)
                continue; // nothing new resolved
            // Payload, status and retry count change in one statement, so no entry becomes pending
            // with its old payload or a used-up count.
            auto update = db->customUpdate(
                QStringLiteral("UPDATE sync_queue SET payload = ?, status = ?, retry_count = 0, error_message = NULL WHERE id = ?"),
                {encoded, syncQueueStatusText(SyncQueueStatus::Pending), row.id}, TableSet{"sync_queue"});
            co_await update;
            ++count;
            log(QStringLiteral("revived ") + row.entityType + QLatin1Char('/') + row.entityId + QStringLiteral(" — FKs now resolvable"));
        } catch (...) {
            debugLog(QStringLiteral("SyncEngine._reviveResolvable[") + QString::number(row.id) + QLatin1Char(']'),
                     exceptionText(std::current_exception()) + QStringLiteral(" — will be archived"));
        }
    }
    co_return count;
}

// The reason is cleared before the wait, so a resolver that throws leaves no reason from an
// earlier entry behind. The field is shared by all calls, so a caller has to read it before
// resolving the next payload.
QCoro::Task<std::optional<Json>> SyncEngine::_reResolvePayload(std::shared_ptr<AppDatabase> db, QString entityType,
                                                               Json payload)
{
    // The callers (the push and its upkeep) hold the engine until this returns.
    lastUnresolvedReason.reset();
    auto resolve = ReferenceResolver::reResolvePayload(std::move(db), std::move(entityType), std::move(payload));
    ReferenceResolution resolution = co_await resolve;
    lastUnresolvedReason = resolution.failure;
    // The payload is a member of a local, which co_return would copy without the explicit move.
    co_return std::move(resolution.payload);
}

// The top level wins over "data". {"existing_id": null, "data": {"existing_id": 7}} gives 7, but
// {"existing_id": "abc", "data": {"existing_id": 7}} gives none, because a string at the top level
// is final even when it is no number.
std::optional<qint64> SyncEngine::_extractExistingId(const Json &result)
{
    const auto read = [](const Json &object) -> std::optional<qint64> {
        const auto it = object.find("existing_id");
        if (it == object.end())
            return std::nullopt;
        if (it->is_number_integer())
            return it->get<qint64>();
        if (it->is_string()) {
            bool ok = false;
            // " 42 " gives 42; empty text, other words or a number beyond 64 bits clear ok and
            // give none.
            const qlonglong value = jsonString(*it).trimmed().toLongLong(&ok);
            return ok ? std::optional<qint64>(value) : std::nullopt;
        }
        return std::nullopt;
    };
    if (!result.is_object())
        return std::nullopt;
    const auto own = result.find("existing_id");
    if (own != result.end() && (own->is_number_integer() || own->is_string()))
        return read(result);
    const auto data = result.find("data");
    if (data != result.end() && data->is_object())
        return read(*data);
    return std::nullopt;
}

// True does not promise a usable id: {"conflict": true, "existing_id": "abc"} passes the first
// test while _extractExistingId gives none. The other two tests require an id that can be read.
bool SyncEngine::_isConflictWithExistingId(const Json &result)
{
    if (!result.is_object())
        return false;
    const auto conflict = result.find("conflict");
    const auto existing = result.find("existing_id");
    if (conflict != result.end() && conflict->is_boolean() && conflict->get<bool>() && existing != result.end()
        && !existing->is_null())
        return true;
    // The status must be a JSON number; the text "409" does not count.
    const auto status = result.find("status_code");
    if (status != result.end() && status->is_number() && status->get<double>() == 409 && _extractExistingId(result))
        return true;
    // An error that is not a string is searched as JSON text. Naming the key there is not enough:
    // {"error": {"existing_id": 7}} is false, as the id is read only from the top level or "data".
    const auto error = result.find("error");
    if (error != result.end() && !error->is_null()) {
        const QString text = error->is_string() ? jsonString(*error) : toJsonText(*error);
        if (text.contains(QLatin1String("existing_id")) && _extractExistingId(result))
            return true;
    }
    return false;
}

} // namespace velmora
