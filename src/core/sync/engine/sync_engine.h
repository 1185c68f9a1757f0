#pragma once

// The sync engine: the one object of the provider scope that runs synchronisation with the signed
// -in tenant's server.
//
// Where each part lives:
// - sync_engine.cpp: construction and wiring (the enqueue and connectivity triggers, the stop at
//   sign-out and tenant change), pause and resume, the guards (busy, cool-down, rate limit, the
//   tenant the database belongs to), the cycle (fullSync), the pull entry (pullFromServer), the
//   rate limit, the change poll (startPeriodicSync, the poll tick, _targetedSync), the
//   coalescing single-entity pull (syncEntityByName) and the due-work timer: every push plans the
//   next one for the moment the queue's earliest live entry falls due (_planDueWork), so what is
//   due goes out by itself whether or not the server changed or the network interface moved.
// - sync_engine_push.cpp: the push of the outbound queue (pushPending) with the upkeep before it
//   (_rollbackDeletionsBeforeArchive, _reviveResolvableFailedItems) and the batch-result tests;
//   the sending itself (_pushIndividual, _pushBatch, _reResolvePayload, _updateLocalServerId,
//   _markEntitySynced, _handlePushError) goes there too.
// - sync_engine_live.cpp: the start of the live-update channel (_tryWebSocketConnection; the
//   channel itself is live/web_socket_service.h) and the data integrity sweep that every start of
//   polling runs first (_dataIntegritySweep, repairs/data_integrity_sweep.h).
// - pull/service/pull_service.h: the full and targeted pulls, behind an interface
//   (dataSyncServiceProvider).
// - tenant_binding.h: which tenant the database file belongs to, and setting a file aside.
// - sync_state.h, sync_activity.h, pull/service/sync_timestamps.h: the progress value, the activity
//   log and the pull cursors the engine and the pull share.
//
// Everything runs on the UI thread; the flags are plain fields tested and set before the first
// wait, so no two runs of one kind overlap and a request that finds its kind running returns at
// once. Every delayed step, poll and request is work of the session's task group: a sign-out or
// a sign-in to another tenant cancels it, so no answer that arrives afterwards is written.

#include "core/api/http_client.h"
#include "core/auth/auth_state.h"
#include "core/db/app_database.h"
#include "core/platform/cancel_token.h"
#include "core/platform/clock.h"
#include "core/platform/connectivity_monitor.h"
#include "core/platform/json.h"
#include "core/platform/provider_scope.h"
#include "core/platform/task_group.h"
#include "core/sync/debug/sync_trace.h"
#include "core/sync/pull/service/pull_service.h"
#include "core/sync/engine/sync_activity.h"
#include "core/sync/push/sync_push_types.h"
#include "core/sync/queue/sync_queue_dao.h"
#include "core/sync/engine/sync_state.h"
#include "core/sync/pull/service/sync_timestamps.h"
#include "core/sync/engine/tenant_binding.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace velmora {

class WebSocketService;

class SyncEngine : public QObject, public std::enable_shared_from_this<SyncEngine> {
    Q_OBJECT
public:
    // What the engine reads; the readers give the current value at each use (the tenant client
    // and the pull are rebuilt at every sign-in change, the database after a restore).
    struct Services {
        Reader<std::shared_ptr<SyncQueueDao>> queue;
        Reader<std::shared_ptr<AppDatabase>> database;
        Reader<std::shared_ptr<HttpClient>> tenantClient;
        Reader<AuthState> auth;
        Reader<std::shared_ptr<PullService>> pull;
        // The live-update channel, tried at the end of every signed-in cycle; none: never tried.
        Reader<std::shared_ptr<WebSocketService>> liveChannel;
        std::shared_ptr<SyncStateNotifier> syncState;
        std::shared_ptr<SyncActivityNotifier> activity;
        std::shared_ptr<SyncTimestamps> cursors;
        std::shared_ptr<TenantBinding> tenantBinding;
        std::shared_ptr<Clock> clock;
        std::shared_ptr<ConnectivityMonitor> connectivity;
        // Cancelled and reset at every sign-out and tenant change.
        std::shared_ptr<TaskGroup> sessionTasks;
        SyncTrace *trace = nullptr; // the program's trace when null
    };

    static constexpr std::chrono::seconds kTriggerDelay{5};
    static constexpr qint64 kCooldownSecs = 30;
    static constexpr int kMinPollSecs = 30;
    static constexpr int kMaxPollSecs = 300;
    // Due work goes out by itself: after a push that found no server, the queue is tried again
    // this soon (the server back within seconds is then noticed within seconds, whatever the
    // network interface says); entries a push left due for a reason of their own (a reference
    // still unresolved) are looked at again after kDueRecheck; everything else at its back-off.
    static constexpr std::chrono::seconds kUnreachableRetry{5};
    static constexpr std::chrono::seconds kDueRecheck{30};

    // Installs the enqueue trigger on the queue and listens to connectivity.
    static std::shared_ptr<SyncEngine> create(Services services);
    explicit SyncEngine(Services services);
    ~SyncEngine() override;

    // ---- the cycle and its entry points (sync_engine.cpp) ----

    // One guarded cycle: push, pull, push, the server's last change, then the live channel.
    // Completes at once when skipped. A failure of a push reaches the caller after the cycle's end.
    virtual QCoro::Task<void> fullSync();
    // The full pull, once at a time: false when one runs or nobody is signed in (to a tenant this
    // database belongs to), true otherwise, also when the pull failed.
    QCoro::Task<bool> pullFromServer();
    // One entity pulled now; a request for an entity in flight asks for one more run after it.
    QCoro::Task<void> syncEntityByName(QString entity);

    // The change poll over "/sync/last-change"; the interval is bounded to 30..300 seconds.
    virtual void startPeriodicSync(int initialInterval = 15);
    void stopPeriodicSync();
    bool isPolling() const { return _polling; }

    // After an answer 429: nothing starts for 10, 20, 40, then 60 seconds.
    void notifyRateLimited();

    // Checkout and the reconciliation's repairs hold the engine back. Pauses are counted: the
    // engine runs again once every holder has resumed.
    void pause();
    void resume();
    bool paused() const { return _pauseCount > 0; }

    // A pause of one holder that the holder's own push may pass: the reconciliation's repairs hold
    // the engine back and still have to send what they queued. It counts like pause(); the number
    // names the hold for releasePause and pushPendingPast. Releasing a hold twice does nothing.
    quint64 holdPause();
    void releasePause(quint64 hold);
    bool holds(quint64 hold) const { return _holds.contains(hold); }
    // The push of the queue past that one hold, never past another holder's pause: while any
    // other holder (a checkout) pauses the engine it waits, on the engine's clock, until that one
    // has resumed, then pushes. True when it pushed; false when the push was skipped (one runs
    // already, rate limit) or the session ended while it waited. Once the hold is released it is
    // an ordinary push that waits for the pause to end.
    QCoro::Task<bool> pushPendingPast(quint64 hold);

    bool isBusy() const { return isPushing || isPulling || isSyncing; }

    // A sign-out or a sign-in to another tenant (the provider calls it): polling stops and what
    // the session learnt (last change, entity tag, cool-down, rate limit) is forgotten. The
    // session's task group cancels the work under way itself.
    void sessionEnded();

    // ---- the push (sync_engine_push.cpp) ----

    QCoro::Task<void> pushPending();

    // ---- work of the session ----

    // Starts `work` in the session's task group; false (nothing started) while it is cancelled.
    bool startSessionTask(QString label, std::function<QCoro::Task<void>()> work);
    // A wait on the engine's clock that a sign-out ends (with CancelledError).
    QCoro::Task<void> sleep(std::chrono::milliseconds delay);
    // The token the session's requests carry now.
    std::shared_ptr<CancelToken> sessionToken() const;

    // ---- state, read by screens and tests ----

    bool isPushing = false;
    bool isPulling = false;
    bool isSyncing = false;
    bool wasOffline = false;
    bool batchEnabled = true;
    std::optional<QString> lastChange;
    std::optional<QDateTime> lastSyncEnd;
    std::optional<QString> currentCycleId;
    std::optional<QDateTime> rateLimitedUntil;
    int consecutiveRateLimits = 0;
    int pollIntervalSeconds = kMinPollSecs;
    std::optional<QString> ifNoneMatch;
    QSet<QString> entitiesInFlight;
    QSet<QString> entitiesRerunRequested;
    std::optional<QString> lastUnresolvedReason;
    // Set by a push whose request met no server (a refused or timed-out connection); every push
    // clears it first.
    bool serverUnreachable = false;

    bool _isRateLimited() const;
    bool _isCooldownOk() const;

    // ---- upkeep before a push (sync_engine_push.cpp) ----

    QCoro::Task<void> _rollbackDeletionsBeforeArchive(std::shared_ptr<AppDatabase> db, std::shared_ptr<SyncQueueDao> queue);
    QCoro::Task<int> _reviveResolvableFailedItems(std::shared_ptr<AppDatabase> db, std::shared_ptr<SyncQueueDao> queue);
    // The payload with the local ids of the records it names replaced by their server ids; none
    // (with lastUnresolvedReason set) while one of them has no server id yet.
    QCoro::Task<std::optional<Json>> _reResolvePayload(std::shared_ptr<AppDatabase> db, QString entityType, Json payload);
    static bool _isConflictWithExistingId(const Json &result);
    static std::optional<qint64> _extractExistingId(const Json &result);

    // ---- the live channel and the sweep (sync_engine_live.cpp) ----

    QCoro::Task<void> _tryWebSocketConnection();
    QCoro::Task<void> _dataIntegritySweep();

    // ---- steps of the cycle and the poll (sync_engine.cpp) ----

    void _clearRateLimit();
    // Arms the due-work timer for the moment the queue's earliest live entry falls due (see
    // kUnreachableRetry); stops it when nothing is left to send.
    QCoro::Task<void> _planDueWork();
    bool isDueWorkPlanned() const;
    void _scheduleNextPoll();
    QCoro::Task<void> _pollTick();
    QCoro::Task<void> _targetedSync(Json changes);

    const Services &services() const { return _services; }

protected:
    // For a stand-in engine of a screen test: reads nothing, wires nothing.
    SyncEngine() : SyncEngine(Services{}) {}

private:
    void _onEnqueued();
    void _onConnectivity(bool online);
    QCoro::Task<void> _delayedPush();
    QCoro::Task<void> _pushAndPlan();
    void _onDueWork();
    // Starts `member` in the session's task group, holding the engine only while it runs. With a
    // `failure` text the work's failure is logged after it and goes no further.
    void _startOwnTask(QString label, QCoro::Task<void> (SyncEngine::*member)(), const char *failure = nullptr);
    QCoro::Task<void> _delayedCycleAfterReconnect();
    // Signed in, to the tenant this database belongs to. Writes why not into the sync state.
    QCoro::Task<std::optional<AuthState>> _signedInForSync();
    QCoro::Task<void> _cycleBody(QString cycleId, std::shared_ptr<CancelToken> token, std::shared_ptr<bool> ran);
    QCoro::Task<void> _lastChangeSnapshot(std::shared_ptr<CancelToken> token);
    void _setState(SyncState next);

    Services _services;
    SyncTrace *_trace;
    int _pauseCount = 0;
    QSet<quint64> _holds;
    quint64 _lastHold = 0;
    // Set only while pushPendingPast starts its push: the push's pause test lets it through.
    bool _passingOwnHold = false;
    bool _polling = false;
    class ClockTimer *_pollTimer = nullptr;
    class ClockTimer *_dueTimer = nullptr;
    QMetaObject::Connection _connectivityConnection;
};

// The one engine of the scope. It stops its session's work at every sign-out and tenant change.
extern const Provider<std::shared_ptr<SyncEngine>> syncEngineProvider;

} // namespace velmora
