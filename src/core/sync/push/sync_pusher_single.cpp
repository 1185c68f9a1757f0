// The single-entry push: checks, reference resolution, the request, and the settling of its answer.

#include "core/db/sync_queue_status.h"
#include "core/platform/debug_log.h"
#include "core/platform/exception_text.h"
#include "core/sync/debug/sync_trace.h"
#include "core/sync/push/edited_fields.h"
#include "core/sync/push/push_local_writes.h"
#include "core/sync/push/push_refusal_text.h"
#include "core/sync/push/reference_resolver.h"
#include "core/sync/push/sync_pusher.h"
#include "core/sync/queue/queued_user_password.h"
#include "core/sync/engine/sync_engine.h"

#include <QSet>

#include <algorithm>
#include <exception>
#include <stdexcept>

namespace velmora {

namespace {

const QString kComponent = QStringLiteral("SyncEngine");
// Stands in when resolving a payload fails and the engine's lastUnresolvedReason is missing or
// empty, so the stored text is never blank.
const QString kDefaultUnresolved = PushRefusalText::unresolvedReference();

// What a failure while sending or settling an entry was.
struct FailureFacts {
    QString text;
    // True only for an HttpException. Other failures, such as a payload that does not parse or a
    // local write that throws, keep it false and are retried with back-off without being read as a
    // server refusal.
    bool isRequestFailure = false;
    bool isConnectionFailure = false;
    int status = 0; // of the answer the failure carries; 0 without one
    std::optional<Json> body;
};

// Rethrows the stored exception to sort it by type: an HttpException fills in the request facts,
// while any other type leaves only the text. The pointer must not be null, since rethrowing a null
// one is undefined; the push loop gets here only after it has caught something.
FailureFacts factsOf(std::exception_ptr error)
{
    FailureFacts facts;
    facts.text = exceptionText(error);
    try {
        std::rethrow_exception(error);
    } catch (const HttpException &e) {
        facts.isRequestFailure = true;
        facts.isConnectionFailure = e.isConnectionFailure();
        facts.status = e.statusCode();
        if (e.hasResponse())
            facts.body = e.responseData();
    } catch (...) {
    }
    return facts;
}

// Names a JSON value's type for the diagnostic log, so that a number sent as text can be told from
// a real number: "5" gives String, 5 gives int and 5.0 gives double.
QString kindText(const Json &value)
{
    if (value.is_string())
        return QStringLiteral("String");
    // Has to come before the general number test, which is true for integers as well and would
    // report them all as double.
    if (value.is_number_integer())
        return QStringLiteral("int");
    if (value.is_number())
        return QStringLiteral("double");
    if (value.is_boolean())
        return QStringLiteral("bool");
    if (value.is_null())
        return QStringLiteral("Null");
    return value.is_array() ? QStringLiteral("List") : QStringLiteral("Map");
}

// The keys and first lines of a payload, for the documents whose refusals are hard to read.
QString diagnosticsOf(const Json &payload)
{
    QStringList keys;
    // Asking an iterator for its key works on objects alone, so the payload has to be one; the
    // push loop checks that before it calls.
    for (auto it = payload.begin(); it != payload.end(); ++it)
        keys << QString::fromStdString(it.key());
    // Stays "null" when the payload has no items array. With one, {"id":7,"items":[{"qty":2}]} is
    // logged as [id, items] items=[{qty: 2(int)}].
    QString items = QStringLiteral("null");
    if (payload.contains("items") && payload["items"].is_array()) {
        QStringList lines;
        // Three lines are enough to show the shape of a document and keep a long one from flooding
        // the log.
        for (size_t i = 0; i < payload["items"].size() && i < 3; ++i) {
            const Json &line = payload["items"][i];
            if (!line.is_object()) {
                lines << toJsonText(line);
                continue;
            }
            QStringList members;
            for (auto it = line.begin(); it != line.end(); ++it)
                members << QString::fromStdString(it.key()) + QStringLiteral(": ") + toJsonText(it.value())
                               + QStringLiteral("(") + kindText(it.value()) + QLatin1Char(')');
            lines << QLatin1Char('{') + members.join(QStringLiteral(", ")) + QLatin1Char('}');
        }
        items = QLatin1Char('[') + lines.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    return QLatin1Char('[') + keys.join(QStringLiteral(", ")) + QStringLiteral("] items=") + items;
}

} // namespace

// Returns the first defect that would make sending the payload pointless, or nothing when none is
// found. Two groups are checked: documents that must carry product lines, and JV vouchers, whose
// lines need an account. Other types pass unexamined. The caller parks the entry for good on any
// reason returned, so a rule added here must not match a payload that could still become valid by
// waiting.
std::optional<QString> SyncPusher::_inspectPayloadCorruption(const QString &type, const Json &payload)
{
    if (!payload.is_object())
        return std::nullopt;
    static const char *const kDocuments[] = {"sales_return", "purchase_return", "stock_take", "purchase_invoice",
                                             "goods_received_note"};
    bool document = false;
    for (const char *t : kDocuments)
        document = document || type == QLatin1String(t);
    // Positions in the reason count from zero: a defect in the second line reads items[1].
    const auto at = [](size_t i) { return QString::number(qint64(i)); };
    // A stock take's cancellation, or the status of one still being counted, names the stock take
    // alone and changes no line: only its create and its completion carry lines.
    if (type == QLatin1String("stock_take") && !payload.contains("items") && !payload.contains("local_id")
        && payload.value("status", Json()) != "completed")
        document = false;
    if (document) {
        // The order of the tests matters: reading an absent key from a const object is undefined,
        // so contains must come first, and the array test must come before the emptiness test.
        if (!payload.contains("items") || !payload["items"].is_array() || payload["items"].empty())
            return QStringLiteral("items array missing or empty");
        const Json &items = payload["items"];
        for (size_t i = 0; i < items.size(); ++i) {
            if (!items[i].is_object())
                return QStringLiteral("items[") + at(i) + QStringLiteral("] is not an object");
            // An absent product_id and a null one count alike as missing. The next test catches a
            // string of blanks only; a number passes whatever its value, as whether the product
            // exists is not checked here.
            if (!items[i].contains("product_id") || items[i]["product_id"].is_null())
                return QStringLiteral("items[") + at(i) + QStringLiteral("].product_id missing");
            if (items[i]["product_id"].is_string() && jsonString(items[i]["product_id"]).trimmed().isEmpty())
                return QStringLiteral("items[") + at(i) + QStringLiteral("].product_id empty string");
        }
        return std::nullopt;
    }
    // Looser than the document check above: a JV voucher with no items, or with items that are not
    // an array, passes, and so does one with an empty array.
    if (type == QLatin1String("voucher") && payload.contains("type") && payload["type"] == "JV" && payload.contains("items")
        && payload["items"].is_array()) {
        const Json &items = payload["items"];
        for (size_t i = 0; i < items.size(); ++i) {
            // A line that is not an object is passed over here, whereas in a document it is a
            // defect.
            if (!items[i].is_object())
                continue;
            if (!items[i].contains("account_id") || items[i]["account_id"].is_null())
                return QStringLiteral("JV items[") + at(i) + QStringLiteral("].account_id missing");
            if (items[i]["account_id"].is_string() && jsonString(items[i]["account_id"]).trimmed().isEmpty())
                return QStringLiteral("JV items[") + at(i) + QStringLiteral("].account_id empty");
        }
    }
    return std::nullopt;
}

// Writes the failure to the sync trace and leaves the queue entry alone; the caller decides what
// becomes of the entry afterwards. The arguments are taken by value so that the coroutine owns
// them for as long as it runs.
QCoro::Task<void> SyncPusher::_traceFailure(SyncQueueData entry, QDateTime start, QString error, std::optional<int> status,
                                            std::optional<Json> body)
{
    Json extra = Json::object();
    extra["operation"] = toJson(entry.operation);
    extra["endpoint"] = toJson(entry.endpoint);
    extra["method"] = toJson(entry.method);
    // Without a body the response_preview key is left out altogether, rather than written as null.
    if (body && !body->is_null())
        extra["response_preview"] = toJson(ServerIdExtractionException::previewOf(body).value_or(QString()));
    SyncTraceFields fields{.cycleId = _engine->currentCycleId,
                           .entity = entry.entityType,
                           .localId = entry.entityId,
                           .idempotencyKey = entry.idempotencyKey,
                           .durationMs = _elapsedMs(start),
                           .error = error,
                           .extra = extra};
    // A status of 0 means that the failure carried no answer, so the field stays unset instead of
    // showing a code the server never sent.
    if (status && *status > 0)
        fields.httpStatus = *status;
    _trace->log(SyncTraceEvent::pushFail, std::move(fields));
    co_return;
}

// Runs after an update was accepted and its queue entry completed. It first stores the server's
// version on the local row, then, if the update had been merged with a newer server record, starts
// a pull in the background. An answer without a version changes nothing on the row.
QCoro::Task<void> SyncPusher::_settleAcceptedUpdate(SyncQueueData entry, std::optional<Json> body, bool merged)
{
    // The version the server gave the record: the device's next edit of it is then not taken
    // for one made on an older copy.
    std::optional<qint64> version;
    if (body && body->is_object()) {
        // An answer that names the record after its type ({"purchase_order": {...}}) gives it there.
        const std::string named = entry.entityType.toStdString();
        // The sources are tried from the most specific to the least, and the first whole-number
        // version wins: {"data":{"version":5},"version":4} gives 5. A null pointer marks a key the
        // answer does not have, and the loop skips it.
        for (const Json *source : {body->contains("data") ? &(*body)["data"] : nullptr, body->contains(named) ? &(*body)[named] : nullptr,
                                   &*body}) {
            if (!source || !source->is_object())
                continue;
            const auto it = source->find("version");
            if (it != source->end() && (it->is_number_integer() || it->is_number_unsigned())) {
                version = it->get<qint64>();
                break;
            }
        }
    }
    if (version) {
        auto adopt = PushLocalWrites::_updateLocalVersion(_db, entry.entityType, entry.entityId, *version);
        co_await adopt;
    }
    if (!merged)
        co_return;
    // The fields the update took from the server's copy are read back into the record now that
    // nothing of it waits to be sent.
    std::weak_ptr<SyncEngine> weak = _engine;
    // The pull is handed to the engine as a task of its own, so the push goes on with its next
    // entry without waiting for it. The task holds the engine weakly: it does not keep it alive,
    // and ends quietly if the engine is gone by the time it runs.
    _engine->startSessionTask(QStringLiteral("pull after a merged update"), [weak]() -> QCoro::Task<void> {
        std::shared_ptr<SyncEngine> engine = weak.lock();
        if (!engine)
            co_return;
        // A pull that fails here is dropped, because the update itself has already been accepted
        // and settled.
        try {
            auto pull = engine->pullFromServer();
            co_await pull;
        } catch (...) {
        }
    });
}

// Sends the entries one at a time, in the order given. Each goes through the same stages: decode
// and check the payload, resolve references in payload and path, send, then settle either the
// answer or the failure. An entry can drop out before the request, and then adds no result; nor
// does one that is waiting, rate limited or cut off by a lost connection. The returned list can
// therefore be shorter than the entries and must not be matched to them by position.
QCoro::Task<std::vector<Json>> SyncPusher::_pushIndividual(std::vector<SyncQueueData> entries)
{
    std::vector<Json> results;
    const std::shared_ptr<Clock> clock = _engine->services().clock;
    // A record's later entry waits until its earlier ones are accepted: sent past an edit that has
    // to be tried again, it would be overwritten by that older edit. It stays claimed and goes
    // back to pending at the push's end, no try counted.
    QSet<qint64> unfinished;
    // Every entry starts as unfinished and leaves the set only when it is completed below, or when
    // its delete finds the record already gone. Whatever else happens to it, the later entries of
    // its record are held back for the rest of this push.
    for (const SyncQueueData &entry : entries)
        unfinished.insert(entry.id);
    // Earlier means a lower queue id, not a place in the list, and only entries of this batch are
    // looked at. With entries 11 and 14 for the same record, a 500 on 11 leaves it in the set, so
    // 14 is passed over.
    const auto waitsForEarlier = [&entries, &unfinished](const SyncQueueData &entry) {
        return std::any_of(entries.begin(), entries.end(), [&](const SyncQueueData &other) {
            return other.id < entry.id && unfinished.contains(other.id) && other.entityType == entry.entityType
                   && other.entityId == entry.entityId;
        });
    };

    // The reference stays valid across every co_await because the coroutine owns the vector, which
    // was passed by value.
    for (const SyncQueueData &entry : entries) {
        // A sign-out or a change of tenant ends the push between entries: the rest stay claimed and
        // go back to pending, no try counted.
        if (_token->isCancelled())
            break;
        if (waitsForEarlier(entry))
            continue;
        const QDateTime start = clock->now();
        const QString who = entry.entityType + QLatin1Char('/') + entry.entityId;
        const qint64 ageSecs = entry.createdAt.secsTo(start);
        // Measured from when the entry was queued, not from its last try, so retrying does not
        // extend the wait. An age exactly at the limit still counts as within it.
        const bool withinLimit = ageSecs <= kUnresolvedLimitSecs;
        // Whole minutes, rounded down and used in log lines only: 7259 seconds reads 120m.
        const QString ageText = QString::number(ageSecs / 60) + QLatin1Char('m');
        const bool isDelete = entry.operation == QLatin1String("delete");
        std::exception_ptr failure;
        std::optional<HttpResponse> response;
        std::optional<ServerIdExtractionException> missingId;
        bool settled = false; // the entry was settled before any request
        bool mergedUpdate = false; // an update merged with the server's newer record

        try {
            const std::optional<Json> decoded = parseJson(entry.payload);
            // Caught by the handler at the end of this block and settled as a local failure:
            // stored with its text and tried again after a back-off.
            if (!decoded)
                throw std::runtime_error(PushRefusalText::invalidJson().toStdString());
            Json payload = *decoded;
            // Read from the payload as it was queued, before resolving and sendable replace it. It
            // decides after acceptance whether a pull has to follow.
            mergedUpdate = EditedFields::wasMerged(payload);
            if (payload.is_object()) {
                // A return's approval or reversal names the return alone: the lines a document
                // check asks for are the create's.
                if (!isDelete && entry.operation != SyncOperation::approve && entry.operation != SyncOperation::reverse) {
                    if (const std::optional<QString> reason = _inspectPayloadCorruption(entry.entityType, payload)) {
                        debugLog(kComponent, QStringLiteral("CORRUPT [") + who + QStringLiteral("] — ") + *reason
                                                 + QStringLiteral(", marking permanently failed"));
                        // Storing the full retry count at once parks the entry without using up
                        // tries: the payload would be just as defective the next time.
                        auto mark = _queue->setRetryState(entry.id, PushRefusalText::corruptPayload(*reason),
                                                          kSyncMaxRetries, SyncQueueStatus::Failed);
                        co_await mark;
                        settled = true;
                    }
                }
                if (!settled) {
                    // Exchanges the payload for one whose references are resolved. No result means
                    // that something it refers to cannot be resolved yet, which may change once
                    // other records are synced, so a young entry waits and only an old one is
                    // given up.
                    auto resolve = _engine->_reResolvePayload(_db, entry.entityType, payload);
                    std::optional<Json> resolved = co_await resolve;
                    if (!resolved) {
                        // An absent reason and an empty one both take the default; the optional is
                        // dereferenced only when it holds text.
                        const QString reason = _engine->lastUnresolvedReason.value_or(QString()).isEmpty()
                                                 ? kDefaultUnresolved
                                                 : *_engine->lastUnresolvedReason;
                        if (withinLimit) {
                            debugLog(kComponent, QStringLiteral("skip [") + who + QStringLiteral("] — ") + reason
                                                     + QStringLiteral(" (age: ") + ageText + QLatin1Char(')'));
                            // Waiting for a reference is no failed try: the entry returns to
                            // pending with the reason and no new retry count or back-off.
                            auto mark = _queue->markStatus(entry.id, SyncQueueStatus::Pending, reason);
                            co_await mark;
                        } else {
                            debugLog(kComponent, QStringLiteral("FK timeout [") + who + QStringLiteral("] — stuck >2h with \"")
                                                     + reason + QStringLiteral("\", marking permanently failed"));
                            auto mark = _queue->setRetryState(entry.id, PushRefusalText::unresolvedTooLong(reason),
                                                              kSyncMaxRetries, SyncQueueStatus::Failed);
                            co_await mark;
                        }
                        settled = true;
                    } else {
                        payload = std::move(*resolved);
                    }
                }
            }

            QString path = entry.endpoint;
            // The path may name a record by its local placeholder, for instance when that record
            // had no server id at queuing time. It follows the same rule as the payload: wait
            // within the limit, give up after it.
            if (!settled && path.contains(QLatin1String("%LOCAL_"))) {
                auto placeholder = ReferenceResolver::resolveLocalPlaceholder(_db, path, entry.entityType);
                const std::optional<QString> resolvedPath = co_await placeholder;
                if (!resolvedPath) {
                    if (withinLimit) {
                        debugLog(kComponent, QStringLiteral("skip [") + who
                                                 + QStringLiteral("] — LOCAL placeholder unresolved (age: ") + ageText
                                                 + QLatin1Char(')'));
                        auto mark = _queue->markStatus(entry.id, SyncQueueStatus::Pending,
                                                       PushRefusalText::placeholderPending());
                        co_await mark;
                    } else {
                        debugLog(kComponent, QStringLiteral("LOCAL placeholder timeout [") + who
                                                 + QStringLiteral("] — stuck >2h, marking permanently failed"));
                        auto mark = _queue->setRetryState(entry.id,
                                                          PushRefusalText::placeholderTooLong(),
                                                          kSyncMaxRetries, SyncQueueStatus::Failed);
                        co_await mark;
                    }
                    settled = true;
                } else {
                    // Only the local copy changes. The entry keeps its placeholder, so the traces
                    // below show the endpoint as it was queued.
                    path = *resolvedPath;
                }
            }

            if (!settled) {
                static const char *const kDiagnosed[] = {"sales_return", "purchase_return", "account", "employee_salary"};
                // Logged after the references are resolved but before sendable runs, so the keys
                // shown can include some that are not sent.
                for (const char *t : kDiagnosed) {
                    if (entry.entityType == QLatin1String(t) && payload.is_object())
                        debugLog(QStringLiteral("SyncEngine[PUSH-DIAG ") + entry.entityType + QLatin1Char('/') + entry.operation
                                     + QLatin1Char(']'),
                                 QStringLiteral("endpoint=") + entry.endpoint + QStringLiteral(" keys=") + diagnosticsOf(payload));
                }
                // Comes after the diagnostics and changes only the local payload, so the password
                // is not written back to the queue entry. If none is found, the request goes out
                // without one.
                if (QueuedUserPassword::isQueuedUserCreate(entry) && payload.is_object()) {
                    // The queued payload never holds the password; the request carries it as the
                    // direct create would have. It stays kept until the queue lets the entry go,
                    // so a re-send after a newer change still has it.
                    auto read = QueuedUserPassword::queuedPasswordFor(entry.idempotencyKey);
                    const std::optional<QString> password = co_await read;
                    if (password)
                        payload = QueuedUserPassword::withPassword(std::move(payload), *password);
                }

                // What the entry keeps for a merge (the fields the user changed) is the device's own.
                payload = EditedFields::sendable(std::move(payload));
                const QByteArray method = entry.method.toUpper().toLatin1();
                HttpRequest request;
                if (method == "GET") {
                    request = HttpRequest::get(path);
                    if (payload.is_object()) {
                        // A GET carries its payload as query parameters. Strings go in bare and
                        // other values as JSON text: {"page":2,"q":"tea"} becomes page=2 and
                        // q=tea, without quotes around tea.
                        for (auto it = payload.begin(); it != payload.end(); ++it)
                            request.query.append(qMakePair(QString::fromStdString(it.key()),
                                                            it.value().is_string() ? jsonString(it.value())
                                                                                   : toJsonText(it.value())));
                    }
                } else if (method == "PUT") {
                    request = HttpRequest::put(path, payload);
                } else if (method == "DELETE") {
                    request = HttpRequest::del(path, payload);
                } else {
                    // Any method other than GET, PUT and DELETE is sent as a POST.
                    request = HttpRequest::post(path, payload);
                }
                // The key belongs to the entry, so a repeated try carries the same one and a
                // server that honours it can recognise the repeat instead of applying it twice.
                if (!entry.idempotencyKey.isEmpty())
                    request.withHeader("Idempotency-Key", entry.idempotencyKey.toUtf8());
                auto send = _sendPushRequest(std::move(request));
                response = co_await send;
            }
        } catch (...) {
            // Kept for later because co_await is not allowed inside a catch handler, and settling
            // a failure has to wait on the database.
            failure = std::current_exception();
        }
        // An entry settled before its request already has its new state in the queue, so there is
        // nothing left to do for it.
        if (settled || (!response && !failure))
            continue;
        // Cut off by the end of the session: not a failed try of the entry.
        if (failure && _token->isCancelled())
            break;

        // Accepted: the local row learns what the server made of it.
        if (response) {
            const std::optional<Json> body =
                response->data.is_null() ? std::nullopt : std::optional<Json>(response->data);
            Json extra{{"operation", toJson(entry.operation)},
                       {"endpoint", toJson(entry.endpoint)},
                       {"method", toJson(entry.method)}};
            extra["response_preview"] = body ? toJson(ServerIdExtractionException::previewOf(body).value_or(QString())) : Json();
            // Traced before the local writes: the event says that the server accepted the request,
            // even if settling it on this device fails afterwards.
            _trace->log(SyncTraceEvent::pushSuccess, {.cycleId = _engine->currentCycleId,
                                                      .entity = entry.entityType,
                                                      .localId = entry.entityId,
                                                      .idempotencyKey = entry.idempotencyKey,
                                                      .httpStatus = response->statusCode,
                                                      .durationMs = _elapsedMs(start),
                                                      .extra = extra});
            try {
                // Only a create sent by POST brings a new server id to store. Other accepted
                // requests skip this, so an answer without an id is no problem for them.
                if (entry.method.toUpper() == QLatin1String("POST") && entry.operation == QLatin1String("create")) {
                    try {
                        auto write = PushLocalWrites::_updateLocalServerId(_db, entry.entityType, entry.entityId, body);
                        co_await write;
                    } catch (const ServerIdExtractionException &e) {
                        // Copied out of the handler so that the retry can be awaited further down.
                        // While it is set, the entry is not completed.
                        missingId = e;
                    }
                }
                if (!missingId) {
                    if (isDelete) {
                        auto remove = PushLocalWrites::_finalizeSafeDelete(_db, entry.entityType, entry.entityId);
                        co_await remove;
                    }
                    if (entry.entityType == QLatin1String("stock_adjustment") && body && body->is_object()) {
                        const Json &b = *body;
                        // The first of new_quantity, quantity and product.quantity that is present
                        // is used, and a null in either of the first two passes the choice on:
                        // {"new_quantity":null,"quantity":12} gives 12. If the choice is not a
                        // number, the product row is left as it is.
                        Json quantity;
                        if (b.contains("new_quantity") && !b["new_quantity"].is_null())
                            quantity = b["new_quantity"];
                        else if (b.contains("quantity") && !b["quantity"].is_null())
                            quantity = b["quantity"];
                        else if (b.contains("product") && b["product"].is_object() && b["product"].contains("quantity"))
                            quantity = b["product"]["quantity"];
                        if (quantity.is_number()) {
                            const double value = quantity.get<double>();
                            // For a stock adjustment the entry's entity id is used as the
                            // product's id, which is why it selects the row in products.
                            auto correct = _db->customUpdate(
                                QStringLiteral("UPDATE products SET quantity = ?, last_synced = ? WHERE id = ?"),
                                {value, SqlValue(clock->now()), entry.entityId}, TableSet{"products"});
                            co_await correct;
                            debugLog(kComponent, QStringLiteral("stock corrected to ") + toJsonText(quantity)
                                                     + QStringLiteral(" for ") + entry.entityId);
                        }
                    }
                    auto complete = _complete(entry);
                    const bool completed = co_await complete;
                    // When _complete answers false, the entry reports no result and stays
                    // unfinished, so later entries of its record go on waiting. The version is
                    // adopted only for an update that was really completed.
                    if (completed && entry.operation == QLatin1String("update")) {
                        auto settle = _settleAcceptedUpdate(entry, body, mergedUpdate);
                        co_await settle;
                    }
                    if (completed) {
                        unfinished.remove(entry.id);
                        Json r = _result(entry, "success");
                        r["duration_ms"] = _elapsedMs(start);
                        results.push_back(std::move(r));
                    }
                    continue;
                }
            } catch (...) {
                // The server has the change but this device could not record it. The entry goes to
                // the failure handling below and, for a local error, is sent again after a
                // back-off.
                failure = std::current_exception();
            }

            if (missingId) {
                const std::optional<QString> preview = missingId->preview();
                debugLog(kComponent, missingId->text() + QStringLiteral(" — keeping item ") + QString::number(entry.id)
                                         + QStringLiteral(" pending"));
                Json failExtra{{"operation", toJson(entry.operation)},
                               {"endpoint", toJson(entry.endpoint)},
                               {"method", toJson(entry.method)}};
                failExtra["response_preview"] = preview ? toJson(*preview) : Json();
                failExtra["kept_pending"] = true;
                _trace->log(SyncTraceEvent::pushFail, {.cycleId = _engine->currentCycleId,
                                                       .entity = entry.entityType,
                                                       .localId = entry.entityId,
                                                       .idempotencyKey = entry.idempotencyKey,
                                                       .httpStatus = response->statusCode,
                                                       .error = QStringLiteral("server_id extraction failed"),
                                                       .extra = failExtra});
                try {
                    // The new count is both stored and used to set the delay: with two tries
                    // behind it, the entry is stored with 3 and waits backoffFor(3). It stays
                    // pending however high the count gets, because the server accepted the create
                    // and only its id is not known here.
                    const qint64 n = entry.retryCount + 1;
                    auto mark = _queue->setRetryState(entry.id,
                                                      QStringLiteral("server_id extraction failed: ")
                                                          + preview.value_or(QStringLiteral("null")),
                                                      n, SyncQueueStatus::Pending, _queue->backoffFor(n));
                    co_await mark;
                } catch (...) {
                    // If even this write fails, the entry keeps its claimed state, and the result
                    // is still reported.
                    debugLog(kComponent, QStringLiteral("settling ") + who + QStringLiteral(" failed: ")
                                             + exceptionText(std::current_exception()));
                }
                Json r = _result(entry, "retry_pending_parse_failure");
                r["error_message"] = "server_id extraction failed";
                results.push_back(std::move(r));
                continue;
            }
        }

        // A failure while sending or while settling the answer.
        const FailureFacts facts = factsOf(failure);
        bool stop = false;
        try {
            if (isDelete && (facts.status == 404 || facts.status == 410)) {
                // Already gone on the server: the delete is done.
                Json extra{{"operation", toJson(entry.operation)},
                           {"endpoint", toJson(entry.endpoint)},
                           {"method", toJson(entry.method)},
                           {"idempotent", true}};
                extra["response_preview"] =
                    facts.body ? toJson(ServerIdExtractionException::previewOf(facts.body).value_or(QString())) : Json();
                _trace->log(SyncTraceEvent::pushSuccess, {.cycleId = _engine->currentCycleId,
                                                          .entity = entry.entityType,
                                                          .localId = entry.entityId,
                                                          .httpStatus = facts.status,
                                                          .durationMs = _elapsedMs(start),
                                                          .extra = extra});
                // The local row is dealt with before the entry is marked completed. If the first
                // step throws, the entry is not completed, so the delete is not lost.
                auto remove = PushLocalWrites::_finalizeSafeDelete(_db, entry.entityType, entry.entityId);
                co_await remove;
                auto mark = _queue->markStatus(entry.id, SyncQueueStatus::Completed);
                co_await mark;
                unfinished.remove(entry.id);
                Json r = _result(entry, "success_idempotent");
                r["duration_ms"] = _elapsedMs(start);
                results.push_back(std::move(r));
                continue;
            }
            debugLog(kComponent, QStringLiteral("push failed for item ") + QString::number(entry.id) + QStringLiteral(" (")
                                     + who + QStringLiteral("): ") + facts.text);
            auto trace = _traceFailure(entry, start, facts.text, facts.status, facts.body);
            co_await trace;
            if (facts.isConnectionFailure) {
                // A lost connection says nothing against the entry, so it returns to pending
                // without a counted try. The push stops, as the entries after it would meet the
                // same connection.
                _engine->serverUnreachable = true;
                auto mark = _queue->markStatus(entry.id, SyncQueueStatus::Pending);
                co_await mark;
                debugLog(kComponent, QStringLiteral("connection lost — stopping push cycle"));
                stop = true;
            } else if (!facts.isRequestFailure || facts.status == 0) {
                // Reached when no server status explains the failure: a local error, or a request
                // failure without a code. The try is counted and the next one delayed.
                const qint64 n = entry.retryCount + 1;
                auto mark = _queue->setRetryState(entry.id, facts.text, n, SyncQueueStatus::Failed, _queue->backoffFor(n));
                co_await mark;
            } else {
                // The server did answer, so its status decides: _handlePushError settles the queue
                // entry itself, and nothing more may be written to it here.
                auto handle = _handlePushError(facts.body, entry, start, facts.status);
                const Refusal refusal = co_await handle;
                // A rate limit and an approval the server had already processed come back without
                // a result, so nothing is added for them.
                if (refusal.result)
                    results.push_back(*refusal.result);
                // Only a rate limit asks for this; after other refusals the push goes on with the
                // next entry.
                stop = refusal.outcome == _PushOutcome::stopCycle;
            }
        } catch (...) {
            // The entry stays claimed; the push gives it back at its end.
            debugLog(kComponent, QStringLiteral("settling ") + who + QStringLiteral(" failed: ")
                                     + exceptionText(std::current_exception()));
        }
        // Checked outside the try block, so a stop takes effect after the entry's own state was
        // dealt with. The results gathered so far are still returned.
        if (stop)
            co_return results;
    }
    co_return results;
}

} // namespace velmora
