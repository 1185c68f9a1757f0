// What a refused single push means: adopt the server's version and retry (409), back the engine off
// (429), accept a document the server already processed (403 "Only draft"), give up and mark the
// document rejected (a permanent refusal), or retry later with back-off.
//
// The stored error texts are read by the sync log screen, the queue's clean-up and the divergence
// scan: they are made by PushRefusalText alone.

#include "core/platform/debug_log.h"
#include "core/sync/debug/sync_trace.h"
#include "core/sync/push/edited_fields.h"
#include "core/sync/push/push_local_writes.h"
#include "core/sync/push/sync_notices.h"
#include "core/sync/push/push_refusal_text.h"
#include "core/sync/push/sync_pusher.h"
#include "core/sync/engine/sync_engine.h"

#include <exception>

namespace velmora {

namespace {

const QString kComponent = QStringLiteral("SyncEngine");

QString bodyText(const std::optional<Json> &body)
{
    if (!body || body->is_null())
        return QString();
    return body->is_string() ? jsonString(*body) : toJsonText(*body);
}

} // namespace

bool SyncPusher::isPermanentRefusal(int status)
{
    if (status < 400 || status > 499)
        return false;
    for (int retried : {401, 404, 408, 409, 410, 429}) {
        if (status == retried)
            return false;
    }
    return true;
}

std::optional<QString> SyncPusher::_extractErrorMessage(const std::optional<Json> &body)
{
    if (!body)
        return std::nullopt;
    const Json &b = *body;
    if (b.is_object()) {
        for (const char *key : {"message", "error", "detail"}) {
            if (!b.contains(key) || b[key].is_null())
                continue;
            if (b[key].is_string() && !jsonString(b[key]).isEmpty())
                return jsonString(b[key]);
            break;
        }
        if (b.contains("errors") && b["errors"].is_object()) {
            for (auto it = b["errors"].begin(); it != b["errors"].end(); ++it) {
                if (it.value().is_string())
                    return jsonString(it.value());
                if (it.value().is_array()) {
                    if (it.value().empty())
                        return std::nullopt;
                    const Json &first = it.value().front();
                    return first.is_string() ? jsonString(first) : toJsonText(first);
                }
            }
        }
        return std::nullopt;
    }
    if (b.is_string()) {
        const QString text = jsonString(b);
        if (!text.isEmpty() && text.size() < 200)
            return text;
    }
    return std::nullopt;
}

QCoro::Task<void> SyncPusher::_reportPushFailure(SyncQueueData entry, QDateTime start, bool permanent,
                                                 std::optional<Json> body, int status)
{
    const QString error = permanent ? PushRefusalText::permanent(status) : PushRefusalText::retried(status);
    Json extra{{"operation", toJson(entry.operation)}, {"endpoint", toJson(entry.endpoint)}, {"method", toJson(entry.method)}};
    const std::optional<QString> preview = ServerIdExtractionException::previewOf(body);
    extra["response_preview"] = preview ? toJson(*preview) : Json();
    if (permanent)
        extra["permanent"] = true;
    _trace->log(SyncTraceEvent::pushFail, {.cycleId = _engine->currentCycleId,
                                           .entity = entry.entityType,
                                           .localId = entry.entityId,
                                           .idempotencyKey = entry.idempotencyKey,
                                           .httpStatus = status,
                                           .durationMs = _elapsedMs(start),
                                           .error = error,
                                           .extra = extra});
    if (permanent) {
        auto mark = _queue->setRetryState(entry.id, error, kSyncMaxRetries, SyncQueueStatus::Failed);
        co_await mark;
    } else {
        const qint64 n = entry.retryCount + 1;
        auto mark = _queue->setRetryState(entry.id, error, n, SyncQueueStatus::Failed, _queue->backoffFor(n));
        co_await mark;
    }
}

QCoro::Task<SyncPusher::Refusal> SyncPusher::_handlePushError(std::optional<Json> body, SyncQueueData entry,
                                                             QDateTime start, int status)
{
    Refusal out;
    const QString who = entry.entityType + QLatin1Char('/') + entry.entityId;
    const auto result = [&](const char *kind, const QString &message) {
        Json r = Json::object();
        r["entity_type"] = toJson(entry.entityType);
        r["local_entity_id"] = toJson(entry.entityId);
        r["operation"] = toJson(entry.operation);
        r["endpoint"] = toJson(entry.endpoint);
        r["http_method"] = toJson(entry.method);
        r["status"] = kind;
        r["status_code"] = status;
        r["error_message"] = toJson(message);
        r["duration_ms"] = _elapsedMs(start);
        return r;
    };

    if (status == 409) {
        std::optional<qint64> version;
        if (body && body->is_object()) {
            const Json &b = *body;
            const Json v = b.contains("server_version") && !b["server_version"].is_null()
                               ? b["server_version"]
                               : (b.contains("version") ? b["version"] : Json());
            if (v.is_number_integer())
                version = v.get<qint64>();
        }
        // The record as the server holds it, when the answer carries it: the update is merged
        // with it field by field, so that what the user did not change is not sent back over
        // what another device changed meanwhile.
        std::optional<Json> held;
        if (body && body->is_object()) {
            for (const char *key : {"data", "record", "current"}) {
                const auto it = body->find(key);
                if (it != body->end() && it->is_object()) {
                    held = *it;
                    break;
                }
            }
        }
        std::vector<EditedFields::Overlap> overlaps;
        if (version || held) {
            if (version) {
                auto adopt = PushLocalWrites::_updateLocalVersion(_db, entry.entityType, entry.entityId, *version);
                co_await adopt;
            }
            try {
                std::optional<Json> payload = parseJson(entry.payload);
                bool rewrite = false;
                std::vector<std::string> adopted;
                if (payload && payload->is_object() && held) {
                    EditedFields::Merge merge = EditedFields::mergeStale(std::move(*payload), *held, entry.entityType);
                    payload = std::move(merge.payload);
                    overlaps = std::move(merge.overlaps);
                    adopted = std::move(merge.adopted);
                    rewrite = merge.merged;
                }
                if (payload && payload->is_object() && version && payload->contains("version")) {
                    (*payload)["version"] = *version;
                    rewrite = true;
                }
                if (rewrite) {
                    auto store = _db->customUpdate(QStringLiteral("UPDATE sync_queue SET payload = ? WHERE id = ?"),
                                                   {toJsonText(*payload), entry.id}, TableSet{"sync_queue"});
                    co_await store;
                }
                if (!adopted.empty()) {
                    auto keep = EditedFields::keepServerValues(*_db, entry.entityType, entry.entityId, entry.id, *payload,
                                                               std::move(adopted));
                    co_await keep;
                }
            } catch (...) {
                // The retry still goes out; the server refuses it again until the pull brings the version.
            }
        }
        if (version) {
            debugLog(kComponent, QStringLiteral("409 conflict [") + who + QStringLiteral("] — adopted server version ")
                                     + QString::number(*version) + QStringLiteral(" (row + payload), will retry"));
        } else {
            debugLog(kComponent, QStringLiteral("409 conflict [") + who
                                     + QStringLiteral("] — no version in response, scheduling pull"));
        }
        const qint64 n = entry.retryCount + 1;
        auto mark = _queue->setRetryState(entry.id, QStringLiteral("Version conflict (409) — retrying with adopted version"), n,
                                          n < kSyncMaxRetries ? SyncQueueStatus::Pending : SyncQueueStatus::Failed,
                                          _queue->backoffFor(n));
        co_await mark;
        std::weak_ptr<SyncEngine> weak = _engine;
        _engine->startSessionTask(QStringLiteral("pull after a version conflict"), [weak]() -> QCoro::Task<void> {
            std::shared_ptr<SyncEngine> engine = weak.lock();
            if (!engine)
                co_return;
            try {
                auto pull = engine->pullFromServer();
                co_await pull;
            } catch (...) {
            }
        });
        QString said = QStringLiteral("Version conflict — will retry after pull");
        if (!overlaps.empty()) {
            // Both sides changed these: the user's value is sent again, and the user is told so,
            // in the sync log and on the record.
            const QString text = EditedFields::overlapText(overlaps);
            said += QStringLiteral("; ") + text;
            debugLog(kComponent, QStringLiteral("409 conflict [") + who + QStringLiteral("] — changed on both sides: ") + text);
            try {
                auto leave = SyncNotices::leave(entry.entityType, entry.entityId,
                                                QStringLiteral("Also changed on another device — ") + text);
                co_await leave;
            } catch (...) {
                debugLog(kComponent, QStringLiteral("conflict notice not kept for ") + who);
            }
        }
        out.result = result("conflict", said);
        co_return out;
    }

    if (status == 429) {
        debugLog(kComponent, QStringLiteral("rate limited [") + who + QStringLiteral("] — backing off, stopping cycle"));
        auto mark = _queue->markStatus(entry.id, SyncQueueStatus::Pending, QStringLiteral("Rate limited, will retry"));
        co_await mark;
        _engine->notifyRateLimited();
        out.outcome = _PushOutcome::stopCycle;
        co_return out;
    }

    if (status == 403 && bodyText(body).contains(QLatin1String("Only draft"))) {
        debugLog(kComponent, QStringLiteral("state conflict [") + who + QStringLiteral("] — already processed, marking done"));
        auto mark = _queue->markStatus(entry.id, SyncQueueStatus::Completed);
        co_await mark;
        co_return out;
    }

    const bool permanent = isPermanentRefusal(status);
    // The record is marked rejected before its entry is parked: a process that dies between the two
    // finds the entry still to send, and the refusal comes again and parks it; the other way round,
    // the record would never show that the server refused it.
    if (permanent) {
        const QString message = _extractErrorMessage(body).value_or(QStringLiteral("HTTP ") + QString::number(status));
        auto reject = PushLocalWrites::markEntityRejected(_db, _engine->services().clock, entry.entityType, entry.entityId,
                                                          message, status);
        co_await reject;
    }
    auto report = _reportPushFailure(entry, start, permanent, body, status);
    co_await report;
    // A refund or return the server will not take (past what its sale has left, as another till
    // gave it back first) is undone here at once, or this device keeps stock and money the shop
    // does not have; its parked entry says why.
    // A refused approval the server already made ("Only draft ...") is no refusal of the give-back.
    if (permanent && !bodyText(body).contains(QLatin1String("Only draft"))) {
        auto undo = PushLocalWrites::undoRefusedGiveBack(_db, _engine->services().clock, entry.entityType, entry.entityId, entry.id,
                                                         entry.operation);
        if (co_await undo) {
            const QString message = _extractErrorMessage(body).value_or(QStringLiteral("HTTP ") + QString::number(status));
            auto mark = _queue->setRetryState(entry.id, QStringLiteral("Refused by the server and undone on this device: ") + message,
                                              kSyncMaxRetries, SyncQueueStatus::Failed);
            co_await mark;
        }
    }
    out.result = result(permanent ? "validation_error" : "server_error", QStringLiteral("HTTP ") + QString::number(status));
    co_return out;
}

} // namespace velmora
