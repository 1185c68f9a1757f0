/*
 * Turns the stored cursors into one POST and its answer into a UnifiedPullResult, or into none
 * when anything goes wrong. pull reads a cursor for each entity, sends the request through the
 * current tenant client, checks the body with member and copies out items and deletions. An answer
 * it cannot use goes to the trace with a short _preview. The one state that changes between calls
 * is _supported, which turns later pulls away before they read a cursor.
 */
#include "core/sync/pull/unified/unified_pull_service.h"
#include "core/platform/exception_text.h"

#include "core/platform/debug_channel.h"
#include "core/sync/entities/sync_entity_registry.h"
#include "core/sync/pull/service/pull_service_defaults.h"

#include <exception>
#include <stdexcept>

namespace velmora {

namespace {

const DebugChannel log{QStringLiteral("UnifiedPull")};
const QString kPath = QStringLiteral("/sync/unified-pull");

// The member when it is absent or null, or of the expected kind; a member of another kind makes
// the whole answer unusable.
const Json *member(const Json &object, const char *key, bool (Json::*isKind)() const noexcept, const char *kind)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    // The throw ends in pull's catch-all, so the entities already read from that answer are lost
    // with it.
    if (!((*it).*isKind)())
        throw std::runtime_error(std::string("\"") + key + "\" is not " + kind);
    // Points into the object passed in, so it is valid only while that body lives unchanged.
    return &*it;
}

} // namespace

// A linear search that yields the first match; the pointer leads into this result and must not
// outlive it or a change to its entities.
const UnifiedEntityData *UnifiedPullResult::entity(const QString &name) const
{
    for (const auto &[entityName, data] : entities) {
        if (entityName == name)
            return &data;
    }
    return nullptr;
}

QStringList UnifiedPullResult::entityNames() const
{
    QStringList names;
    for (const auto &[name, data] : entities)
        names << name;
    return names;
}

UnifiedPullService::UnifiedPullService(Services services) : _services(std::move(services))
{
    // Fills in a missing clock and cursors. tenantClient has no default: the caller has to set it,
    // or pull fails at each request and yields none.
    _trace = withPullDefaults(_services);
}

const QStringList &UnifiedPullService::entities()
{
    return SyncEntityRegistry::unifiedEntities();
}

std::optional<QString> UnifiedPullService::_preview(const Json &body)
{
    if (body.is_null())
        return std::nullopt;
    QString text;
    try {
        // A text is taken without encoding, since dump would add quotes and escapes to it.
        text = body.is_string() ? jsonString(body) : QString::fromStdString(body.dump());
    } catch (const std::exception &) {
        return std::nullopt; // not encodable (invalid UTF-8 inside)
    }
    // Counted in QString characters: a text of 800 stays whole, one of 801 loses its last and
    // gains the marker.
    if (text.size() > kPreviewChars)
        return text.left(kPreviewChars) + QStringLiteral("…[truncated]");
    return text;
}

QCoro::Task<std::optional<UnifiedPullResult>> UnifiedPullService::pull(std::shared_ptr<CancelToken> cancel)
{
    if (!_supported) {
        log(QStringLiteral("skipped — server does not support it"));
        co_return std::nullopt;
    }
    try {
        Json timestamps = Json::object();
        int withDelta = 0;
        int full = 0;
        for (const QString &entity : entities()) {
            auto read = _services.cursors->get(entity);
            const std::optional<QString> cursor = co_await read;
            if (cursor) {
                // A stored cursor counts as a delta even when its text is empty; only a missing
                // one is sent as null.
                timestamps[entity.toStdString()] = cursor->toStdString();
                ++withDelta;
            } else {
                // The entity is still named, with null for its cursor. With cursors for 3 of 5
                // entities the counts are 3 with delta and 2 full.
                timestamps[entity.toStdString()] = nullptr;
                ++full;
            }
        }
        log(QStringLiteral("POST ") + kPath + QStringLiteral(" (") + QString::number(withDelta) + QStringLiteral(" with delta, ")
            + QString::number(full) + QStringLiteral(" full)"));
        const Json counts{{"with_delta", withDelta}, {"full_pull", full}};

        HttpRequest request = HttpRequest::post(kPath, Json{{"timestamps", timestamps}, {"page_size", kPageSize}});
        // Statuses under 400 come back as answers and are sorted out below; 404 and 405 are met as
        // an HttpException.
        request.withSendTimeout(kSendTimeout).withReceiveTimeout(kReceiveTimeout).withAnswersBelow(400);
        if (cancel)
            request.withCancelToken(cancel);
        const QDateTime started = _services.clock->now();
        std::optional<HttpResponse> answer;
        std::optional<HttpException> failure;
        try {
            // The client is read anew for each pull, so a tenant client replaced since the last
            // one is picked up.
            std::shared_ptr<HttpClient> client = _services.tenantClient();
            auto send = client->send(request);
            answer = co_await send;
        } catch (const HttpException &e) {
            // Other exceptions pass this handler and end in the outer one, which leaves _supported
            // as it is.
            failure = e;
        }
        if (failure) {
            const int status = failure->statusCode();
            // Only these two switch the request off. After a 500 or a lost connection the next
            // pull tries again.
            if (status == 404 || status == 405) {
                _supported = false;
                log(QStringLiteral("%1 — server does not support unified pull, falling back to legacy sync").arg(status));
            } else {
                log(QStringLiteral("request failed (status=") + (status > 0 ? QString::number(status) : QStringLiteral("null"))
                    + QStringLiteral("): ") + failure->message());
            }
            co_return std::nullopt;
        }
        const qint64 durationMs = started.msecsTo(_services.clock->now());
        // Logged before the answer is judged, so an answer turned down below leaves a second
        // pullUnifiedDone event that carries the error.
        _trace->log(SyncTraceEvent::pullUnifiedDone,
                    {.httpStatus = answer->statusCode, .durationMs = durationMs, .extra = counts});
        if (answer->statusCode >= 300) {
            log(QStringLiteral("unexpected status ") + QString::number(answer->statusCode));
            Json extra = Json::object();
            extra["response_preview"] = _preview(answer->data) ? Json(_preview(answer->data)->toStdString()) : Json();
            _trace->log(SyncTraceEvent::pullUnifiedDone, {.httpStatus = answer->statusCode, .error = QStringLiteral("non-2xx"), .extra = extra});
            co_return std::nullopt;
        }
        const Json &body = answer->data;
        if (!body.is_object()) {
            log(QStringLiteral("unexpected response type"));
            Json extra = Json::object();
            extra["response_preview"] = _preview(body) ? Json(_preview(body)->toStdString()) : Json();
            _trace->log(SyncTraceEvent::pullUnifiedDone, {.error = QStringLiteral("unexpected response type"), .extra = extra});
            co_return std::nullopt;
        }

        // The values are not kept; the calls are made for their check. A number as server_time
        // makes the answer unusable, a missing one does not.
        member(body, "server_time", &Json::is_string, "a text");
        member(body, "sync_id", &Json::is_string, "a text");
        UnifiedPullResult result;
        qint64 records = 0;
        if (const Json *data = member(body, "data", &Json::is_object, "an object")) {
            for (auto it = data->begin(); it != data->end(); ++it) {
                // An entity whose value is no object is passed over alone, while a wrong kind
                // inside an entity fails the whole answer.
                if (!it->is_object())
                    continue;
                UnifiedEntityData entity;
                if (const Json *items = member(*it, "items", &Json::is_array, "a list"))
                    entity.items = *items;
                member(*it, "total", &Json::is_number_integer, "an integer");
                member(*it, "max_updated_at", &Json::is_string, "a text");
                // Counted before the next statement moves the entity away.
                records += qint64(entity.items.size());
                result.entities.emplace_back(QString::fromStdString(it.key()), std::move(entity));
            }
        }
        if (const Json *deletions = member(body, "deletions", &Json::is_array, "a list")) {
            // An element of another kind becomes an empty object, so the list keeps its length and
            // order, but a reader may find neither entity_type nor entity_id in it.
            for (const Json &d : *deletions)
                result.deletions.push_back(d.is_object() ? d : Json::object());
        }
        // Counted for the log line only; the stamps are not part of the result.
        int metaTimestamps = 0;
        if (const Json *meta = member(body, "meta", &Json::is_object, "an object")) {
            if (const Json *stamps = member(*meta, "timestamps", &Json::is_object, "an object")) {
                for (auto it = stamps->begin(); it != stamps->end(); ++it) {
                    if (it->is_string() && !it->get<std::string>().empty())
                        ++metaTimestamps;
                }
            }
        }
        log(QStringLiteral("SUCCESS — ") + QString::number(result.entities.size()) + QStringLiteral(" entities, ")
            + QString::number(records) + QStringLiteral(" records, ") + QString::number(result.deletions.size())
            + QStringLiteral(" deletions, ") + QString::number(metaTimestamps) + QStringLiteral(" per-entity timestamps"));
        co_return result;
    } catch (...) {
        // Keeps the promise that pull never throws: failed cursor reads and malformed members end
        // here as none.
        log(QStringLiteral("unexpected error: ") + exceptionText(std::current_exception()));
        co_return std::nullopt;
    }
}

} // namespace velmora
