// The end of a push: the choice between the batch and single sends, the release of what is still
// claimed, the removal of old completed entries and the report of the results.

#include "core/sync/push/sync_pusher.h"

#include "core/sync/push/push_local_writes.h"
#include "core/platform/exception_text.h"

#include "core/platform/debug_log.h"
#include "core/sync/debug/sync_trace.h"
#include "core/sync/engine/sync_engine.h"

#include <exception>

namespace velmora {

namespace {

const QString kComponent = QStringLiteral("SyncEngine");

// Reads a member of a push result as text: a string as it is, any other value as its JSON text, so
// the number 409 becomes "409". A missing or null member gives the fallback. The contains test
// must come first, because a lookup on a const object needs the key to exist.
QString textOr(const Json &object, const char *key, const QString &fallback)
{
    if (!object.contains(key) || object[key].is_null())
        return fallback;
    return object[key].is_string() ? jsonString(object[key]) : toJsonText(object[key]);
}

// A delete the server no longer knew and a create it already held are done there as surely as a
// plain success: the entry is completed, and the log must not show the shop a failure to redo.
bool settledOnServer(const Json &result)
{
    if (!result.contains("status") || !result["status"].is_string())
        return false;
    const std::string &status = result["status"].get_ref<const std::string &>();
    return status == "success" || status == "success_idempotent" || status == "success_conflict_reclaimed";
}

} // namespace

// The operation is tested before the type, so an update or delete of a listed type still goes in a
// request of its own.
bool SyncPusher::isBatchable(const SyncQueueData &entry)
{
    if (entry.operation != QLatin1String("create"))
        return false;
    for (const char *type : {"product", "category", "brand", "unit", "product_variant", "refund", "grn"}) {
        if (entry.entityType == QLatin1String(type))
            return true;
    }
    return false;
}

// The token fallback reads the member _engine, since the parameter has already been moved from.
// This works because _engine is declared before _token and is therefore initialised first;
// reordering the members would break it.
SyncPusher::SyncPusher(std::shared_ptr<SyncEngine> engine, SyncTrace *trace, std::shared_ptr<HttpClient> client,
                       std::shared_ptr<SyncQueueDao> queue, std::shared_ptr<AppDatabase> db,
                       std::shared_ptr<CancelToken> token)
    : _engine(std::move(engine))
    , _trace(trace)
    , _client(std::move(client))
    , _queue(std::move(queue))
    , _db(std::move(db))
    , _token(token ? std::move(token) : _engine->sessionToken())
{
}

// Measured with the engine's clock, so start must come from that clock too; the result is negative
// if the clock was set back meanwhile.
qint64 SyncPusher::_elapsedMs(const QDateTime &start) const
{
    return start.msecsTo(_engine->services().clock->now());
}

QCoro::Task<HttpResponse> SyncPusher::_sendPushRequest(HttpRequest request)
{
    request.withHeader("X-Sync-Push", "true");
    request.withCancelToken(_token);
    auto send = _client->send(std::move(request));
    co_return co_await send;
}

// Names the entry's own endpoint and method, unlike the batch results, which name "/sync/batch"
// and POST.
Json SyncPusher::_result(const SyncQueueData &entry, const char *status) const
{
    Json r = Json::object();
    r["entity_type"] = toJson(entry.entityType);
    r["local_entity_id"] = toJson(entry.entityId);
    r["status"] = status;
    r["operation"] = toJson(entry.operation);
    r["endpoint"] = toJson(entry.endpoint);
    r["http_method"] = toJson(entry.method);
    return r;
}

QCoro::Task<bool> SyncPusher::_complete(SyncQueueData entry)
{
    // Completed only when the entry still holds the payload that was sent: a change folded into it
    // while the call was in flight goes out next, and until then the record is not synced.
    auto complete = _queue->completeSent(entry.id, entry.payload, &PushLocalWrites::_markEntitySyncedIn);
    const SyncSendOutcome outcome = co_await complete;
    if (outcome == SyncSendOutcome::Resend)
        debugLog(kComponent, QStringLiteral("newer change of ") + entry.entityType + QLatin1Char('/') + entry.entityId
                                 + QStringLiteral(" arrived while it was sent — sending it next"));
    else if (outcome == SyncSendOutcome::NotFound)
        debugLog(kComponent, QStringLiteral("entry ") + QString::number(entry.id)
                                 + QStringLiteral(" was archived or retried while it was sent — left as it is"));
    // False covers both a resend and an entry no longer found, and neither is a failed try: the
    // batch push then reports nothing for the entry and leaves its state as completeSent left it.
    co_return outcome == SyncSendOutcome::Completed;
}

// The batch goes out before the single sends, so claim order holds within each group but not
// across them. A failure is kept aside until the claims are released; it then skips the clean-up
// and the report, and the results gathered so far are dropped.
QCoro::Task<void> SyncPusher::sendClaimed(std::vector<SyncQueueData> claimed)
{
    std::vector<Json> results;
    std::vector<qint64> ids;
    for (const SyncQueueData &entry : claimed)
        ids.push_back(entry.id);

    // Held in an exception_ptr because co_await is not allowed inside a catch handler, and the
    // release has to be awaited before the failure goes on to the caller.
    std::exception_ptr failure;
    try {
        std::vector<SyncQueueData> single = claimed;
        if (_engine->batchEnabled && claimed.size() > 1) {
            std::vector<SyncQueueData> batchable;
            std::vector<SyncQueueData> rest;
            for (const SyncQueueData &entry : claimed)
                (isBatchable(entry) ? batchable : rest).push_back(entry);
            // With five entries claimed and three batchable, three go in the batch and two singly.
            // With just one batchable, single still holds the full copy of the claim, so that
            // entry goes out in its original place.
            if (batchable.size() >= 2) {
                auto batch = _pushBatch(std::move(batchable));
                std::vector<Json> batchResults = co_await batch;
                results.insert(results.end(), batchResults.begin(), batchResults.end());
                single = std::move(rest);
            }
        }
        if (!single.empty()) {
            auto individual = _pushIndividual(std::move(single));
            std::vector<Json> singleResults = co_await individual;
            results.insert(results.end(), singleResults.begin(), singleResults.end());
        }
    } catch (...) {
        failure = std::current_exception();
    }

    // Whatever was not reached (a rate limit, a lost connection, a failure) goes back to pending.
    try {
        auto release = _queue->resetInProgressByIds(ids);
        const int reset = co_await release;
        if (reset > 0)
            debugLog(kComponent, QStringLiteral("cycle-exit reset ") + QString::number(reset)
                                     + QStringLiteral(" still-claimed item(s) back to pending"));
    } catch (...) {
        // Logged and swallowed, so that a failed release does not replace the failure the sending
        // raised.
        debugLog(kComponent, QStringLiteral("cycle-exit reset failed: ") + exceptionText(std::current_exception()));
    }
    if (failure)
        std::rethrow_exception(failure);

    auto clear = _queue->clearCompleted();
    co_await clear;
    if (!results.empty())
        _reportSyncResults(std::move(results));
}

// Feeds the activity log first and the server second; an exception while writing the activity log
// is caught, so the report still goes out.
void SyncPusher::_reportSyncResults(std::vector<Json> results)
{
    try {
        std::shared_ptr<SyncActivityNotifier> activity = _engine->services().activity;
        if (activity) {
            const QDateTime now = _engine->services().clock->now();
            for (const Json &r : results) {
                SyncLogEntry entry;
                entry.entityType = textOr(r, "entity_type", QStringLiteral("unknown"));
                entry.operation = textOr(r, "operation", QStringLiteral("sync"));
                entry.direction = QStringLiteral("push");
                entry.status = settledOnServer(r) ? QStringLiteral("completed") : QStringLiteral("failed");
                entry.timestamp = now;
                if (r.contains("error_message") && !r["error_message"].is_null())
                    entry.errorMessage = textOr(r, "error_message", QString());
                if (r.contains("local_entity_id") && !r["local_entity_id"].is_null())
                    entry.localEntityId = textOr(r, "local_entity_id", QString());
                activity->add(std::move(entry));
            }
        }
    } catch (...) {
        debugLog(kComponent, QStringLiteral("activity log write failed: ") + exceptionText(std::current_exception()));
    }

    Json entries = Json::array();
    // The results are moved out here, so this has to stay after the activity loop that reads them.
    for (Json &r : results)
        entries.push_back(std::move(r));
    // The task is not awaited and may outlive this pusher, so it captures shared copies of the
    // client and the token instead of this.
    std::shared_ptr<HttpClient> client = _client;
    std::shared_ptr<CancelToken> token = _token;
    if (token->isCancelled())
        return; // the session the results belong to has ended
    const bool started = _engine->startSessionTask(
        QStringLiteral("push report"), [client, token, entries]() -> QCoro::Task<void> {
            try {
                HttpRequest request = HttpRequest::post(QStringLiteral("/sync/log"), Json{{"entries", entries}});
                request.withCancelToken(token);
                auto send = client->send(std::move(request));
                co_await send;
            } catch (...) {
                // Caught inside the task: a report that cannot be sent changes nothing in the
                // queue, whose entries were settled before the report began.
                debugLog(kComponent, QStringLiteral("sync report failed (non-critical): ") + exceptionText(std::current_exception()));
            }
        });
    if (!started)
        debugLog(kComponent, QStringLiteral("sync report error (non-critical): the session has ended"));
}

} // namespace velmora
