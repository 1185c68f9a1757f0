// The batch push: several catalogue creates in one "/sync/batch" request, each settled from its own
// result. Every entry that went into the request ends settled or back at pending, whatever failed.

#include "core/platform/debug_log.h"
#include "core/platform/exception_text.h"
#include "core/sync/debug/sync_trace.h"
#include "core/sync/push/push_local_writes.h"
#include "core/sync/push/push_refusal_text.h"
#include "core/sync/push/sync_pusher.h"
#include "core/sync/engine/sync_engine.h"

#include <QSet>

#include <exception>
#include <stdexcept>

namespace velmora {

namespace {

const QString kComponent = QStringLiteral("SyncEngine");

// Like _result, but with the batch endpoint and POST in place of the entry's own, since that is
// the request the entry went out in.
Json batchResult(const SyncQueueData &entry, const char *status)
{
    Json r = Json::object();
    r["entity_type"] = toJson(entry.entityType);
    r["local_entity_id"] = toJson(entry.entityId);
    r["status"] = status;
    r["operation"] = toJson(entry.operation);
    r["endpoint"] = "/sync/batch";
    r["http_method"] = "POST";
    return r;
}

// One more failed try of the entry, recorded with its status and error.
QCoro::Task<void> countFailedTry(std::shared_ptr<SyncQueueDao> queue, qint64 id, SyncQueueStatus status,
                                 std::optional<QString> error)
{
    // The status and the count are two separate writes; if the first throws, the retry is not
    // counted and the exception reaches the caller.
    auto mark = queue->markStatus(id, status, std::move(error));
    co_await mark;
    auto count = queue->incrementRetry(id);
    co_await count;
}

} // namespace

// Works in four steps: prepare the payloads, mark the entries in progress, send one request, and
// settle each entry by the position of its result. Whatever is not in handled at the end goes back
// to pending. Failures of the request or of the settling are logged here instead of thrown, so the
// caller goes on to its single sends; an entry without a reportable outcome is missing from the
// returned results.
QCoro::Task<std::vector<Json>> SyncPusher::_pushBatch(std::vector<SyncQueueData> entries)
{
    std::vector<Json> results;
    if (entries.empty())
        co_return results;

    // Operations in order; position i answers to positioned[i].
    std::vector<SyncQueueData> positioned;
    Json operations = Json::array();
    for (const SyncQueueData &entry : entries) {
        const std::optional<Json> decoded = parseJson(entry.payload);
        if (!decoded) {
            // Settled alone, as a single push settles it: the others still go out.
            debugLog(kComponent, QStringLiteral("push failed for item ") + QString::number(entry.id) + QStringLiteral(" (")
                                     + entry.entityType + QLatin1Char('/') + entry.entityId
                                     + QStringLiteral("): payload is not valid JSON"));
            try {
                // The failed try is counted in the same write that sets the wait: an entry with
                // retryCount 2 gets n = 3, stored together with backoffFor(3).
                const qint64 n = entry.retryCount + 1;
                auto mark = _queue->setRetryState(entry.id, PushRefusalText::invalidJson(), n,
                                                  SyncQueueStatus::Failed, _queue->backoffFor(n));
                co_await mark;
            } catch (...) {
                debugLog(kComponent, QStringLiteral("settling ") + QString::number(entry.id) + QStringLiteral(" failed: ")
                                         + exceptionText(std::current_exception()));
            }
            continue;
        }
        Json data = *decoded;
        // A payload that is valid JSON but not an object goes out as it is, with no ids resolved
        // and no key added.
        if (data.is_object()) {
            auto resolve = _engine->_reResolvePayload(_db, entry.entityType, data);
            std::optional<Json> resolved = co_await resolve;
            if (!resolved) {
                // A missing reason and an empty one are treated alike: both give way to the
                // general text.
                const QString reason = _engine->lastUnresolvedReason.value_or(QString()).isEmpty()
                                         ? PushRefusalText::unresolvedReference()
                                         : *_engine->lastUnresolvedReason;
                try {
                    // Waiting for another record's server id is not a failed try, so the retry
                    // count stays as it is. An error in this write is ignored; the entry's id is
                    // still in the list sendClaimed releases afterwards.
                    auto mark = _queue->markStatus(entry.id, SyncQueueStatus::Pending, reason);
                    co_await mark;
                } catch (...) {
                }
                continue;
            }
            data = std::move(*resolved);
            // A batch request carries no Idempotency-Key of its own, so each create carries its
            // entry's key: a batch whose answer was lost (or whose sender was killed before it
            // settled) goes again, alone or in another batch, and the server answers the key once
            // instead of making a second record (a second refund paid out).
            if (!entry.idempotencyKey.isEmpty() && !data.contains("idempotency_key"))
                data["idempotency_key"] = toJson(entry.idempotencyKey);
        }
        Json op = Json::object();
        op["entity_type"] = toJson(entry.entityType);
        op["operation"] = toJson(entry.operation);
        op["data"] = std::move(data);
        op["local_id"] = toJson(entry.entityId);
        // Both lists grow together, and an entry skipped above joins neither. With A, B and C
        // claimed and B's JSON invalid, operations and positioned both hold A and C, so result 1
        // belongs to C. Adding to one list without the other would write server ids onto the wrong
        // records.
        operations.push_back(std::move(op));
        positioned.push_back(entry);
    }
    if (positioned.empty())
        co_return results;

    try {
        for (const SyncQueueData &entry : positioned) {
            // Done for all entries before the request goes out. If one write fails nothing is
            // sent, and the entries already marked are left to the release in sendClaimed.
            auto claim = _queue->markStatus(entry.id, SyncQueueStatus::InProgress);
            co_await claim;
        }
    } catch (...) {
        debugLog(kComponent, QStringLiteral("_pushBatch pre-claim DB error: ") + exceptionText(std::current_exception())
                                 + QStringLiteral(" — aborting batch"));
        co_return results;
    }

    // Ids whose outcome has been written to the queue; the clean-up at the end skips exactly
    // these.
    QSet<qint64> handled;
    std::optional<HttpResponse> response;
    // Both failures are kept as pointers because the clean-up awaits, which a catch handler may
    // not do, and it must run after either of them.
    std::exception_ptr requestFailure;
    std::exception_ptr settleFailure;
    try {
        auto send = _sendPushRequest(HttpRequest::post(QStringLiteral("/sync/batch"), Json{{"operations", operations}}));
        response = co_await send;
    } catch (...) {
        requestFailure = std::current_exception();
    }

    if (response && response->statusCode >= 300) {
        // The switch lives in the engine, so later pushes send singly too. No result is read from
        // such an answer: handled stays empty and all the entries go back to pending.
        _engine->batchEnabled = false;
        debugLog(kComponent, QStringLiteral("batch endpoint returned ") + QString::number(response->statusCode)
                                 + QStringLiteral(", disabling batch"));
    } else if (response) {
        try {
            const Json &body = response->data;
            // A missing or null results member leaves this list empty, so nothing is settled and
            // the whole batch goes back to pending.
            Json list = Json::array();
            if (body.is_object() && body.contains("results") && !body["results"].is_null())
                list = body["results"];
            if (!list.is_array())
                throw std::runtime_error("batch answer's results is not a list");
            // The answer may be shorter or longer than the request. With three entries sent and
            // two results, the third stays unhandled and goes back to pending; a fourth result
            // would be skipped. An item that is not an object ends the loop, while the entries
            // settled before it keep their outcome.
            for (size_t i = 0; i < list.size(); ++i) {
                const Json item = list[i];
                if (!item.is_object())
                    throw std::runtime_error("batch result " + std::to_string(i) + " is not an object");
                if (i >= positioned.size())
                    continue;
                const SyncQueueData entry = positioned[i];
                // What the result settles: the entry done and reported as `done`, or one more failed
                // try of it (reported when there is a result to report).
                const char *done = nullptr;
                SyncQueueStatus failAs = SyncQueueStatus::Failed;
                std::optional<QString> failure;
                std::optional<Json> failedResult;
                // Just a boolean true counts as success; a text "true" or the number 1 falls
                // through to the conflict and failure branches.
                const bool success = item.contains("success") && item["success"].is_boolean() && item["success"].get<bool>();
                if (success) {
                    // Copied out of the handler so that it can be examined after the try. Another
                    // kind of exception from the write-back ends the loop instead, and this entry
                    // and those after it go back to pending.
                    std::optional<ServerIdExtractionException> missingId;
                    try {
                        // The server id is written before the entry is completed, so an answer
                        // without an id cannot leave a completed entry whose record has no server
                        // id.
                        auto write = PushLocalWrites::_updateLocalServerId(_db, entry.entityType, entry.entityId, item);
                        co_await write;
                    } catch (const ServerIdExtractionException &e) {
                        missingId = e;
                    }
                    if (missingId) {
                        const std::optional<QString> preview = missingId->preview();
                        debugLog(QStringLiteral("SyncEngine batch"), missingId->text() + QStringLiteral(" — keeping item ")
                                                                         + QString::number(entry.id) + QStringLiteral(" pending"));
                        Json extra{{"operation", toJson(entry.operation)}};
                        extra["response_preview"] = preview ? toJson(*preview) : Json();
                        extra["kept_pending"] = true;
                        _trace->log(SyncTraceEvent::pushFail, {.cycleId = _engine->currentCycleId,
                                                               .entity = entry.entityType,
                                                               .localId = entry.entityId,
                                                               .idempotencyKey = entry.idempotencyKey,
                                                               .error = QStringLiteral("server_id extraction failed in batch"),
                                                               .extra = extra});
                        // Pending instead of Failed, because the server reported success and what
                        // is missing is the id. The try is still counted below.
                        failAs = SyncQueueStatus::Pending;
                        failure = QString(QStringLiteral("server_id extraction failed: ") + preview.value_or(QStringLiteral("null")));
                        failedResult = batchResult(entry, "retry_pending_parse_failure");
                        (*failedResult)["error_message"] = "server_id extraction failed";
                    } else {
                        done = "success";
                    }
                } else if (SyncEngine::_isConflictWithExistingId(item)) {
                    // The server already holds this record, so its id is adopted and the create
                    // counts as done. A conflict that names no usable id becomes a failed try
                    // without a result, so it does not show up in the report.
                    const std::optional<qint64> existing = SyncEngine::_extractExistingId(item);
                    if (!existing) {
                        failure = QStringLiteral("conflict without existing_id");
                    } else {
                        bool stored = true;
                        try {
                            // The id is wrapped as an object, for example {"id": 42}, so that the
                            // same write-back that reads a create's answer can take it.
                            auto write = PushLocalWrites::_updateLocalServerId(_db, entry.entityType, entry.entityId,
                                                                               Json{{"id", *existing}});
                            co_await write;
                        } catch (const ServerIdExtractionException &) {
                            stored = false;
                        }
                        if (stored) {
                            done = "success_conflict_reclaimed";
                        } else {
                            failAs = SyncQueueStatus::Pending;
                            failure = QStringLiteral("conflict existing_id unextractable");
                        }
                    }
                } else {
                    // A text error is kept as it is and any other value as its JSON text; with no
                    // error given, the stored error is none and error_message is null.
                    if (item.contains("error") && !item["error"].is_null())
                        failure = item["error"].is_string() ? jsonString(item["error"]) : toJsonText(item["error"]);
                    Json r = Json::object();
                    r["entity_type"] = toJson(entry.entityType);
                    r["local_entity_id"] = toJson(entry.entityId);
                    r["status"] = "failed";
                    r["error_message"] = failure ? toJson(*failure) : Json();
                    r["operation"] = toJson(entry.operation);
                    r["endpoint"] = "/sync/batch";
                    r["http_method"] = "POST";
                    failedResult = std::move(r);
                }
                if (done) {
                    auto complete = _complete(entry);
                    const bool completed = co_await complete;
                    // Inserted after the await, so an entry whose completion throws is still
                    // picked up by the clean-up. It is inserted even when completed is false,
                    // since resetting the entry then would overwrite the state _complete left it
                    // in.
                    handled.insert(entry.id);
                    if (completed)
                        results.push_back(batchResult(entry, done));
                } else {
                    auto failed = countFailedTry(_queue, entry.id, failAs, failure);
                    co_await failed;
                    // Marked as handled once both writes are through; otherwise the clean-up would
                    // replace the recorded status and error with its own.
                    handled.insert(entry.id);
                    if (failedResult)
                        results.push_back(std::move(*failedResult));
                }
            }
            debugLog(kComponent, QStringLiteral("batch pushed ") + QString::number(positioned.size()) + QStringLiteral(" items"));
        } catch (...) {
            settleFailure = std::current_exception();
        }
    }

    // For example, five positioned and three handled leave two. After a failed request nothing is
    // handled, so the number in the messages below is the whole batch.
    const int unhandled = int(positioned.size()) - int(handled.size());
    if (requestFailure) {
        int status = 0;
        QString kind = QStringLiteral("error");
        try {
            // Rethrown to get at its type: an HttpException gives the status and kind, and
            // anything else keeps status 0 and "error".
            std::rethrow_exception(requestFailure);
        } catch (const HttpException &e) {
            status = e.statusCode();
            kind = httpFailureKindName(e.kind());
            if (e.isConnectionFailure())
                _engine->serverUnreachable = true;
        } catch (...) {
        }
        // These two answers are taken to mean that the server has no batch endpoint, so batching
        // is switched off. Other failures, such as a lost connection, leave the switch on and a
        // later push may batch again.
        if (status == 404 || status == 405) {
            _engine->batchEnabled = false;
            debugLog(kComponent, QStringLiteral("batch API not available (") + QString::number(status)
                                     + QStringLiteral("), falling back — ") + QString::number(unhandled)
                                     + QStringLiteral(" items reset to pending for individual retry"));
        } else {
            debugLog(kComponent, QStringLiteral("batch request failed (") + kind + QStringLiteral(", status ")
                                     + QString::number(status) + QStringLiteral(") — ") + QString::number(unhandled)
                                     + QStringLiteral(" items to reset: ") + exceptionText(requestFailure));
        }
    }
    if (settleFailure)
        debugLog(kComponent, QStringLiteral("batch unexpected error: ") + exceptionText(settleFailure));

    int reset = 0;
    for (const SyncQueueData &entry : positioned) {
        if (handled.contains(entry.id))
            continue;
        try {
            // The retry count is left alone here, as the entry itself was not refused. Each write
            // has its own try, so one that fails does not keep the remaining entries from being
            // reset, and reset counts just the writes that succeeded.
            auto mark = _queue->markStatus(entry.id, SyncQueueStatus::Pending,
                                           QStringLiteral("batch cleanup: HTTP or response failure"));
            co_await mark;
            ++reset;
        } catch (...) {
            debugLog(kComponent, QStringLiteral("_pushBatch finally reset failed for ") + QString::number(entry.id)
                                     + QStringLiteral(": ") + exceptionText(std::current_exception()));
        }
    }
    if (reset > 0)
        debugLog(kComponent, QStringLiteral("_pushBatch reset ") + QString::number(reset) + QStringLiteral(" stranded items (of ")
                                 + QString::number(positioned.size())
                                 + QStringLiteral(" claimed) to pending — will retry under same idempotency_key"));
    co_return results;
}

} // namespace velmora
