#pragma once

// The sending half of a push: given the entries the push has claimed, it sends the catalogue
// creates together to "/sync/batch" and every other entry in a request of its own, settles each
// entry from its answer (server id written back, row marked synced, refusals retried, adopted or
// given up), gives back whatever is still claimed, removes old completed entries and reports the
// results to the activity log and the server.
//
// One pusher serves one push; the engine (kept alive by it) holds the state that outlives a push:
// the batching switch, the cycle id, the rate limit and the reason of the last unresolved payload.
//
// Push results are JSON objects whose members are those the sync log and "/sync/log" read:
// "entity_type", "local_entity_id", "status", "operation", "endpoint", "http_method", and for some
// outcomes "status_code", "error_message" and "duration_ms".

#include "core/api/http_client.h"
#include "core/platform/cancel_token.h"
#include "core/db/app_database.h"
#include "core/platform/json.h"
#include "core/sync/push/sync_push_types.h"
#include "core/sync/queue/sync_queue_dao.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace velmora {

class SyncEngine;
class SyncTrace;

class SyncPusher {
public:
    // Entity types whose creates may share one "/sync/batch" request.
    static bool isBatchable(const SyncQueueData &entry);

    // `token`: the session's token when the push began (none: the session's token now).
    SyncPusher(std::shared_ptr<SyncEngine> engine, SyncTrace *trace, std::shared_ptr<HttpClient> client,
               std::shared_ptr<SyncQueueDao> queue, std::shared_ptr<AppDatabase> db,
               std::shared_ptr<CancelToken> token = nullptr);

    // Sends the claimed entries (in claim order) and ends the push: release, clean-up, report. A
    // failure the sending does not settle itself reaches the caller after the release.
    QCoro::Task<void> sendClaimed(std::vector<SyncQueueData> claimed);

    // Each entry in its own request, in order. Stops early (the rest stay claimed) on a rate limit
    // or a lost connection.
    QCoro::Task<std::vector<Json>> _pushIndividual(std::vector<SyncQueueData> entries);
    // The entries' creates in one "/sync/batch" request, each settled from its own result.
    QCoro::Task<std::vector<Json>> _pushBatch(std::vector<SyncQueueData> entries);

    struct Refusal {
        _PushOutcome outcome = _PushOutcome::next;
        std::optional<Json> result; // the push result, when the refusal makes one
    };
    // Settles a refused single push from the answer's status (0: none) and body.
    QCoro::Task<Refusal> _handlePushError(std::optional<Json> body, SyncQueueData entry, QDateTime start, int status);
    QCoro::Task<void> _reportPushFailure(SyncQueueData entry, QDateTime start, bool permanent, std::optional<Json> body,
                                         int status);

    // Adds the results to the activity log and sends them to "/sync/log" without waiting.
    void _reportSyncResults(std::vector<Json> results);

    // The reason a payload cannot be right, or none (documents without lines, journal lines
    // without accounts).
    static std::optional<QString> _inspectPayloadCorruption(const QString &entityType, const Json &payload);
    // The server's message in a refusal's body, or none.
    static std::optional<QString> _extractErrorMessage(const std::optional<Json> &body);
    // 400 to 499 except 401, 404, 408, 409, 410 and 429: no retry can succeed.
    static bool isPermanentRefusal(int status);

    static constexpr qint64 kUnresolvedLimitSecs = 7200;

private:
    qint64 _elapsedMs(const QDateTime &start) const;
    // Sends a request of this push: marked as a push for the server, and ended with the session.
    QCoro::Task<HttpResponse> _sendPushRequest(HttpRequest request);
    Json _result(const SyncQueueData &entry, const char *status) const;
    // Completes the entry as sent and marks its record synced, unless a newer change was folded
    // into the entry meanwhile: then the record is not what the server has, and stays unsynced.
    // True when the entry was completed; only then does the push report it a success.
    QCoro::Task<bool> _complete(SyncQueueData entry);
    // After an accepted update: the record takes the version the answer names, and one merged
    // with the server's copy is read again.
    QCoro::Task<void> _settleAcceptedUpdate(SyncQueueData entry, std::optional<Json> body, bool merged);
    QCoro::Task<void> _traceFailure(SyncQueueData entry, QDateTime start, QString error, std::optional<int> status,
                                    std::optional<Json> body);

    std::shared_ptr<SyncEngine> _engine;
    SyncTrace *_trace;
    std::shared_ptr<HttpClient> _client;
    std::shared_ptr<SyncQueueDao> _queue;
    std::shared_ptr<AppDatabase> _db;
    // The session's token when the push began, carried by each of its requests: the session hands
    // out a fresh one as soon as it is cancelled, which must not carry on an ended push.
    std::shared_ptr<CancelToken> _token;
};

} // namespace velmora
