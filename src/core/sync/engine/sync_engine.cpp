/*
 * Decides when queued local changes are pushed and server changes are pulled, and keeps those runs
 * from getting in each other's way. Queued entries, a returning connection, the poll timer and the
 * due-work timer each start a task in the session's task group, which ends in pushPending(),
 * fullSync() or _targetedSync(). A cycle pushes, pulls and pushes again, after the sign-in and the
 * owner of the local database were checked. The busy flags, the pause count, the rate limit and
 * the cooldown are shared by these paths, so they are tested again after a wait. Code that resumes
 * after a wait also tests the session's token, because sessionEnded() may have reset the state
 * meanwhile.
 */
#include "core/sync/engine/sync_engine.h"
#include "core/platform/exception_text.h"
#include "core/platform/failure_of.h"

#include "core/api/api_providers.h"
#include "core/auth/session_end.h"
#include "core/auth/session_tasks.h"
#include "core/platform/debug_channel.h"
#include "core/platform/platform_providers.h"
#include "core/platform/uuid.h"
#include "core/utils/busy_flag.h"
#include "core/sync/live/web_socket_service.h"

#include <algorithm>
#include <exception>

namespace velmora {

using namespace std::chrono_literals;

namespace {

const DebugChannel log{QStringLiteral("SyncEngine")};

Json reasonExtra(const char *reason)
{
    Json extra = Json::object();
    extra["reason"] = reason;
    return extra;
}

// A JSON value in text form: a text as it is, anything else encoded; none for null or absent.
std::optional<QString> textForm(const Json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return std::nullopt;
    if (it->is_string())
        return jsonString(*it);
    // A number such as 17 becomes the text "17", so change marks can be compared as texts whatever
    // JSON type the server uses.
    return toJsonText(*it);
}

QString mismatchMessage(const std::optional<QString> &owner, const QString &tenant)
{
    return QStringLiteral("The data on this device belongs to ") + owner.value_or(QStringLiteral("another business"))
         + QStringLiteral(". Nothing is sent to or brought from ") + tenant
         + QStringLiteral(" until that data is set aside: sign in again to do so.");
}

} // namespace

const Provider<std::shared_ptr<SyncEngine>> syncEngineProvider{"syncEngineProvider", [](Ref &ref) {
    SyncEngine::Services s;
    // The readers are functions which the engine calls at each use, whereas the services taken
    // with read() are fetched once, here.
    s.queue = ref.reader(syncQueueDaoProvider);
    s.database = ref.reader(appDatabaseProvider);
    s.tenantClient = ref.reader(tenantClientProvider);
    s.auth = ref.reader(authStateProvider);
    s.pull = ref.reader(dataSyncServiceProvider);
    s.liveChannel = ref.reader(webSocketServiceProvider);
    s.syncState = ref.readNotifier(syncStateProvider);
    s.activity = ref.readNotifier(syncActivityProvider);
    s.cursors = ref.read(syncTimestampsProvider);
    s.tenantBinding = ref.read(tenantBindingProvider);
    s.clock = ref.read(clockProvider);
    s.connectivity = ref.read(connectivityMonitorProvider);
    s.sessionTasks = ref.read(sessionTasksProvider);
    std::shared_ptr<SyncEngine> engine = SyncEngine::create(std::move(s));
    // The session callback holds the engine weakly, so that being registered does not keep it
    // alive. The end of the scope just stops the polling; the end of a session also resets the
    // engine and publishes an empty state.
    std::weak_ptr<SyncEngine> weak = engine;
    whenSessionEnds(ref, [weak](const QString &, bool scopeEnded) {
        auto e = weak.lock();
        if (!e)
            return;
        if (scopeEnded)
            e->stopPeriodicSync();
        else
            e->sessionEnded();
    });
    return engine;
}};

// Wires the engine to its triggers after construction, because a weak pointer to it can be had
// only once a shared pointer owns it. Engines must therefore be made here: one built directly
// would get neither the queue's nor the connectivity monitor's signals.
std::shared_ptr<SyncEngine> SyncEngine::create(Services services)
{
    auto engine = std::make_shared<SyncEngine>(std::move(services));
    std::weak_ptr<SyncEngine> weak = engine;
    if (auto queue = engine->_services.queue ? engine->_services.queue() : nullptr) {
        // The callback sits in the queue object, which may outlive the engine; the weak pointer
        // then turns a late call into nothing.
        queue->onEnqueued = [weak] {
            if (auto e = weak.lock())
                e->_onEnqueued();
        };
    }
    if (engine->_services.connectivity) {
        engine->_connectivityConnection = QObject::connect(engine->_services.connectivity.get(), &ConnectivityMonitor::onlineChanged,
                                                           engine.get(), [weak](bool online) {
                                                               if (auto e = weak.lock())
                                                                   e->_onConnectivity(online);
                                                           });
    }
    return engine;
}

// Fills in the services that may be left out: the system clock, a task group of its own and the
// program-wide trace. Both timers are single-shot, so polling and due work go on only if each run
// plans the next one.
SyncEngine::SyncEngine(Services services) : _services(std::move(services))
{
    if (!_services.clock)
        _services.clock = std::make_shared<SystemClock>();
    if (!_services.sessionTasks)
        _services.sessionTasks = std::make_shared<TaskGroup>(QStringLiteral("session"));
    _trace = _services.trace ? _services.trace : &syncTrace;
    _pollTimer = new ClockTimer(_services.clock, this);
    _pollTimer->setSingleShot(true);
    connect(_pollTimer, &ClockTimer::timeout, this, [this] { _startOwnTask(QStringLiteral("change poll"), &SyncEngine::_pollTick); });
    _dueTimer = new ClockTimer(_services.clock, this);
    _dueTimer->setSingleShot(true);
    connect(_dueTimer, &ClockTimer::timeout, this, [this] { _onDueWork(); });
}

SyncEngine::~SyncEngine()
{
    QObject::disconnect(_connectivityConnection);
}

// ---- work of the session ----

bool SyncEngine::startSessionTask(QString label, std::function<QCoro::Task<void>()> work)
{
    return _services.sessionTasks->start(std::move(label), [work = std::move(work)]() -> QCoro::Task<void> {
        auto task = work();
        co_await task;
    });
}

// Runs a member function as a task of the session. The engine is locked when the task begins and
// held until the member has finished, so it cannot be destroyed halfway; if it is already gone,
// nothing runs. Without a failure text an exception goes on to the task group; with one, it is
// logged under that text and ends here, cancellation included.
void SyncEngine::_startOwnTask(QString label, QCoro::Task<void> (SyncEngine::*member)(), const char *failure)
{
    std::weak_ptr<SyncEngine> weak = weak_from_this();
    startSessionTask(std::move(label), [weak, member, failure]() -> QCoro::Task<void> {
        auto e = weak.lock();
        if (!e)
            co_return;
        if (!failure) {
            auto work = ((*e).*member)();
            co_await work;
            co_return;
        }
        try {
            auto work = ((*e).*member)();
            co_await work;
        } catch (...) {
            log(QLatin1String(failure) + exceptionText(std::current_exception()));
        }
    });
}

// The wait is tied to the session's token: when the session ends it stops with CancelledError
// instead of running its full length, and the code after it is not reached unless the caller
// catches that.
QCoro::Task<void> SyncEngine::sleep(std::chrono::milliseconds delay)
{
    return _services.clock->sleep(delay, sessionToken());
}

std::shared_ptr<CancelToken> SyncEngine::sessionToken() const
{
    return _services.sessionTasks->token();
}

// Clears what belongs to the ended session, so the next sign-in starts without its cooldown, rate
// limit, change mark or ETag. The pause count and the holds stay, since their holders still have
// to release them. isSyncing and isPulling stay as well: the cancelled work lowers its own flags
// as it unwinds.
void SyncEngine::sessionEnded()
{
    // The session's task group cancels the running work itself; what remains is the engine's own.
    stopPeriodicSync();
    _dueTimer->stop();
    serverUnreachable = false;
    lastChange.reset();
    ifNoneMatch.reset();
    lastSyncEnd.reset();
    _clearRateLimit();
    entitiesRerunRequested.clear();
    _setState(SyncState{});
}

// ---- pause, guards, rate limit ----

void SyncEngine::pause()
{
    ++_pauseCount;
    log(QStringLiteral("PAUSED (checkout active)"));
}

// Takes back one pause(). With two pauses the first call leaves the engine paused and the second
// one frees it; a call without a pause is ignored, so the count cannot fall below zero.
void SyncEngine::resume()
{
    if (_pauseCount == 0)
        return;
    if (--_pauseCount > 0) {
        log(QStringLiteral("resume — still paused by ") + QString::number(_pauseCount) + QStringLiteral(" holder(s)"));
        return;
    }
    log(QStringLiteral("RESUMED (checkout done)"));
    // What was queued while paused had its push skipped; nothing else may come to send it.
    std::weak_ptr<SyncEngine> weak = weak_from_this();
    startSessionTask(QStringLiteral("push after the pause ended"), [weak]() -> QCoro::Task<void> {
        auto e = weak.lock();
        if (!e || !e->_services.queue)
            co_return;
        std::shared_ptr<SyncQueueDao> queue = e->_services.queue();
        auto read = queue->getPending();
        const std::vector<SyncQueueData> pending = co_await read;
        // The pause is tested again because a new holder may have come while the queue was being
        // read.
        if (!pending.empty() && !e->paused()) {
            auto push = e->_delayedPush();
            co_await push;
        }
    });
}

// Pauses under a number of its own, which the holder gives back to releasePause(). The number also
// lets pushPendingPast() tell this holder's pause from the others'.
quint64 SyncEngine::holdPause()
{
    const quint64 hold = ++_lastHold;
    _holds.insert(hold);
    pause();
    return hold;
}

void SyncEngine::releasePause(quint64 hold)
{
    // A number counts once: releasing the same hold again, or an unknown one, does nothing and so
    // cannot lift somebody else's pause.
    if (!_holds.remove(hold))
        return;
    resume();
}

QCoro::Task<bool> SyncEngine::pushPendingPast(quint64 hold)
{
    // Returns true when the push was run and awaited, and false when the session ended during the
    // wait, another push is under way or the rate limit holds. With a pause count of 2 and the
    // caller's own hold among them, one foreign pause remains and the loop waits; at a count of 1
    // it goes on.
    std::shared_ptr<SyncEngine> self = shared_from_this();
    // Another holder's pause is waited out, never passed: a checkout's stock and numbers must not
    // change under it. The session's end ends the wait.
    while (_pauseCount - (_holds.contains(hold) ? 1 : 0) > 0) {
        try {
            auto wait = sleep(std::chrono::milliseconds(250));
            co_await wait;
        } catch (const CancelledError &) {
            co_return false;
        }
    }
    if (isPushing || _isRateLimited())
        co_return false;
    // The push tests the pause before its first wait, so the flag covers that test alone.
    _passingOwnHold = true;
    // A QCoro task starts running as soon as it is called, up to its first suspension. The flag
    // can therefore be lowered before the await, and no other push that starts during the wait
    // slips past the pause.
    auto push = pushPending();
    _passingOwnHold = false;
    co_await push;
    co_return true;
}

// The limit runs out by itself once the clock reaches its end. The count of consecutive limits
// stays until _clearRateLimit(), so a further limit soon afterwards lasts longer.
bool SyncEngine::_isRateLimited() const
{
    return rateLimitedUntil && _services.clock->now() < *rateLimitedUntil;
}

// Before the first finished cycle there is nothing to wait for. Afterwards whole seconds are
// counted, and exactly kCooldownSecs is already enough.
bool SyncEngine::_isCooldownOk() const
{
    if (!lastSyncEnd)
        return true;
    return lastSyncEnd->secsTo(_services.clock->now()) >= kCooldownSecs;
}

void SyncEngine::notifyRateLimited()
{
    const int n = consecutiveRateLimits;
    consecutiveRateLimits = n + 1;
    // The pause doubles with each limit in a row: 10, 20 and 40 seconds, then 60, since 80 is cut
    // to the maximum. Capping the exponent at 6 keeps the shift from overflowing however high the
    // count goes.
    const qint64 seconds = std::clamp<qint64>(10 * (qint64(1) << std::min(n, 6)), 10, 60);
    rateLimitedUntil = _services.clock->now().addSecs(seconds);
    log(QStringLiteral("rate limited — pausing all sync for ") + QString::number(seconds) + QStringLiteral("s (consecutive: ")
        + QString::number(consecutiveRateLimits) + QLatin1Char(')'));
}

void SyncEngine::_clearRateLimit()
{
    consecutiveRateLimits = 0;
    rateLimitedUntil.reset();
}

void SyncEngine::_setState(SyncState next)
{
    if (_services.syncState)
        _services.syncState->set(std::move(next));
}

// The gate in front of a cycle, a pull and a poll: it gives the signed-in state only if the local
// database may be used with that tenant. Being signed out yields nothing silently; a database of
// another tenant also publishes an error for the user. Without a tenant binding the sign-in alone
// decides.
QCoro::Task<std::optional<AuthState>> SyncEngine::_signedInForSync()
{
    const AuthState auth = _services.auth ? _services.auth() : AuthState::signedOut();
    if (!auth.isSignedIn())
        co_return std::nullopt;
    if (!_services.tenantBinding)
        co_return auth;
    std::shared_ptr<TenantBinding> binding = _services.tenantBinding;
    auto allowed = binding->allows(*auth.tenantDomain);
    if (co_await allowed)
        co_return auth;
    auto owner = binding->boundTenant();
    const std::optional<QString> bound = co_await owner;
    const QString message = mismatchMessage(bound, *auth.tenantDomain);
    log(QStringLiteral("sync held back — this database belongs to ") + bound.value_or(QStringLiteral("?"))
        + QStringLiteral(", signed in to ") + *auth.tenantDomain);
    SyncState state;
    state.error = message;
    // The new state replaces the old one whole, so the time of the last sync is carried over;
    // otherwise the error would wipe it from the display.
    state.lastSyncAt = _services.syncState ? _services.syncState->state().lastSyncAt : std::nullopt;
    _setState(state);
    co_return std::nullopt;
}

// ---- triggers ----

void SyncEngine::_onEnqueued()
{
    _startOwnTask(QStringLiteral("push after an entry was queued"), &SyncEngine::_delayedPush);
}

QCoro::Task<void> SyncEngine::_delayedPush()
{
    // Without a connectivity monitor this counts as offline, and the entry stays in the queue for
    // another trigger.
    if (!_services.connectivity || !_services.connectivity->isOnline())
        co_return;
    if (isPushing || _isRateLimited() || paused())
        co_return;
    auto wait = sleep(kTriggerDelay);
    co_await wait;
    // The delay gives time for a push, a pause or a rate limit to begin, so the same conditions
    // are tested a second time.
    if (isPushing || _isRateLimited() || paused())
        co_return;
    // The push becomes a task of its own: whoever awaits _delayedPush() is not held up by it and
    // does not see its errors, which go to the log.
    _startOwnTask(QStringLiteral("push"), &SyncEngine::pushPending, "onEnqueued push error: ");
}

QCoro::Task<void> SyncEngine::_pushAndPlan()
{
    auto push = pushPending();
    co_await push;
}

void SyncEngine::_onDueWork()
{
    // A push or a cycle under way plans again when it ends; a pause ends with a push of its own;
    // offline, the return of the connection starts a cycle.
    if (isPushing || isSyncing || paused())
        return;
    // Here an absent monitor does not stop the push, unlike in _delayedPush().
    if (_services.connectivity && !_services.connectivity->isOnline())
        return;
    _startOwnTask(QStringLiteral("push of due work"), &SyncEngine::_pushAndPlan, "due-work push error: ");
}

bool SyncEngine::isDueWorkPlanned() const
{
    return _dueTimer->isActive();
}

// Sets the due timer from the earliest due entry of the queue, or stops it when there is none. An
// entry due in 5 seconds gives 5000 ms; with a rate limit that ends in 40 seconds it gives 40000
// ms.
QCoro::Task<void> SyncEngine::_planDueWork()
{
    std::shared_ptr<SyncEngine> self = shared_from_this();
    const std::shared_ptr<CancelToken> token = sessionToken();
    std::shared_ptr<SyncQueueDao> queue = _services.queue ? _services.queue() : nullptr;
    if (!queue)
        co_return;
    auto reading = queue->dueWork();
    const SyncDueWork due = co_await reading;
    // If the session ended during the read, sessionEnded() has already stopped the timer, and
    // starting it again would carry the old session's plan into the next.
    if (token->isCancelled())
        co_return;
    if (!due.earliest) {
        _dueTimer->stop();
        co_return;
    }
    const QDateTime now = _services.clock->now();
    qint64 waitMs = now.msecsTo(*due.earliest);
    if (_isRateLimited()) {
        // Due at once, or at the end of the rate limit, whichever comes later.
        waitMs = std::max(waitMs, now.msecsTo(*rateLimitedUntil));
    } else if (waitMs <= 0) {
        // An entry that is already due has a wait of zero or less, which would wake the timer
        // every second for as long as the entry stays in the queue. A fixed interval takes its
        // place, chosen by whether the server was unreachable or due entries are still untried.
        const std::chrono::milliseconds again = serverUnreachable || due.untriedDue ? std::chrono::milliseconds(kUnreachableRetry)
                                                                                    : std::chrono::milliseconds(kDueRecheck);
        waitMs = again.count();
    }
    // Times are stored in whole seconds: a back-off that ends within this second is tried at its
    // end, not in a burst of early tries.
    waitMs = std::max<qint64>(waitMs, 1000);
    _dueTimer->start(std::chrono::milliseconds(waitMs));
}

// Acts on the change from offline to online: an "online" report with no "offline" before it starts
// nothing.
void SyncEngine::_onConnectivity(bool online)
{
    if (!online) {
        wasOffline = true;
        return;
    }
    if (!wasOffline || isSyncing)
        return; // a cycle still running keeps the mark, so the next "online" tries again
    wasOffline = false;
    _startOwnTask(QStringLiteral("sync cycle after connectivity returned"), &SyncEngine::_delayedCycleAfterReconnect);
}

QCoro::Task<void> SyncEngine::_delayedCycleAfterReconnect()
{
    auto wait = sleep(kTriggerDelay);
    co_await wait;
    // These tests come after the delay, since a cycle or a rate limit may have begun in the
    // meantime.
    if (isSyncing || _isRateLimited())
        co_return;
    if (!_isCooldownOk()) {
        // A cycle ended moments ago: what was queued meanwhile still goes now.
        auto push = pushPending();
        co_await push;
        co_return;
    }
    try {
        auto cycle = fullSync();
        co_await cycle;
    } catch (...) {
        // The cycle has reported its own failure.
    }
}

// ---- the cycle ----

QCoro::Task<void> SyncEngine::fullSync()
{
    // Each refusal below writes its reason to the trace and returns normally, so a caller cannot
    // tell a skipped cycle from a finished one. The tests run before the first wait, together with
    // the setting of isSyncing, so two calls on the engine's thread cannot both get through.
    if (isSyncing) {
        _trace->log(SyncTraceEvent::cycleSkipped, {.extra = reasonExtra("already_running")});
        co_return;
    }
    if (paused()) {
        log(QStringLiteral("fullSync skipped — paused (checkout active)"));
        _trace->log(SyncTraceEvent::cycleSkipped, {.extra = reasonExtra("paused")});
        co_return;
    }
    if (_isRateLimited()) {
        const QString until = rateLimitedUntil->toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
        log(QStringLiteral("fullSync skipped — rate limited until ") + until);
        Json extra = reasonExtra("rate_limited");
        extra["until"] = toJson(until);
        _trace->log(SyncTraceEvent::cycleSkipped, {.extra = extra});
        co_return;
    }
    if (!_isCooldownOk()) {
        const qint64 since = lastSyncEnd->secsTo(_services.clock->now());
        log(QStringLiteral("fullSync skipped — cooldown active (last sync ") + QString::number(since) + QStringLiteral("s ago)"));
        Json extra = reasonExtra("cooldown");
        extra["since_last_s"] = since;
        _trace->log(SyncTraceEvent::cycleSkipped, {.extra = extra});
        co_return;
    }

    isSyncing = true;
    // Without the stored ETag the next poll asks unconditionally and gets the current change mark
    // instead of a 304.
    ifNoneMatch.reset();
    const QDateTime started = _services.clock->now();
    const QString cycleId = newUuidV4();
    currentCycleId = cycleId;
    _trace->log(SyncTraceEvent::cycleStart, {.cycleId = cycleId});
    // Held for the whole cycle: the scope may let go of the engine meanwhile.
    std::shared_ptr<SyncEngine> self = shared_from_this();
    const std::shared_ptr<CancelToken> token = sessionToken();

    // The flag is shared with _cycleBody() so that it tells whether the cycle got past the sign-in
    // check even when the body ends in an exception and returns nothing.
    auto ranFlag = std::make_shared<bool>(false);
    // The exception is kept as a value, so that the flag, the trace and the state below are put in
    // order before it is thrown on to the caller.
    auto body = exceptionOf([&] { return _cycleBody(cycleId, token, ranFlag); });
    const std::exception_ptr failure = (co_await body).failure;

    self->isSyncing = false;
    const QDateTime ended = self->_services.clock->now();
    const bool ran = *ranFlag;
    // Only a cycle that did its work holds the next one back: one that found nobody signed in
    // must not delay the first cycle after the sign-in.
    if (ran)
        self->lastSyncEnd = ended;
    self->_trace->log(SyncTraceEvent::cycleEnd, {.cycleId = cycleId, .durationMs = started.msecsTo(ended)});
    self->currentCycleId.reset();
    // Three endings: a cycle that ran in a living session publishes its result; one whose session
    // ended publishes an empty state, so nothing of the old session stays on display; one that did
    // not run leaves the state alone, which keeps the message about a foreign database.
    if (ran && !token->isCancelled()) {
        // Building on the current state keeps an error that was reported during the cycle, unless
        // the cycle itself failed and puts its own in place.
        SyncState end = self->_services.syncState ? self->_services.syncState->state() : SyncState{};
        end.isSyncing = false;
        end.phase.reset();
        if (failure)
            end.error = exceptionText(failure);
        end.lastSyncAt = self->_services.clock->now().toLocalTime();
        self->_setState(end);
    } else if (ran) {
        self->_setState(SyncState{});
    }
    if (failure)
        std::rethrow_exception(failure);
}

// The steps of a cycle, in fixed order. Local changes go out before the pull, and the second push
// takes along what was queued while the pull was running. The token is tested after each step
// because pullFromServer() swallows exceptions, cancellation included, and the cycle would
// otherwise go on after the session's end.
QCoro::Task<void> SyncEngine::_cycleBody(QString cycleId, std::shared_ptr<CancelToken> token, std::shared_ptr<bool> ran)
{
    auto signedIn = _signedInForSync();
    const std::optional<AuthState> auth = co_await signedIn;
    if (!auth) {
        // The gate gives the same empty answer in both cases, so the sign-in is read again to tell
        // which reason belongs in the trace.
        const AuthState now = _services.auth ? _services.auth() : AuthState::signedOut();
        _trace->log(SyncTraceEvent::cycleSkipped,
                    {.cycleId = cycleId, .extra = reasonExtra(now.isSignedIn() ? "tenant_mismatch" : "unauthenticated")});
        co_return;
    }
    *ran = true;
    SyncState state;
    state.isSyncing = true;
    state.phase = QStringLiteral("push");
    _setState(state);

    auto firstPush = pushPending();
    co_await firstPush;
    token->throwIfCancelled();
    auto pull = pullFromServer();
    const bool pulled = co_await pull;
    token->throwIfCancelled();
    auto secondPush = pushPending();
    co_await secondPush;
    token->throwIfCancelled();
    // The snapshot is skipped when no pull was attempted, because the server's mark would then
    // stand for changes this device has not asked for.
    if (pulled) {
        auto snapshot = _lastChangeSnapshot(token);
        co_await snapshot;
        token->throwIfCancelled();
    }
    _clearRateLimit();
    // The live channel is set up outside the cycle: the cycle does not wait for it, and its
    // failure does not make the cycle fail.
    _startOwnTask(QStringLiteral("live channel"), &SyncEngine::_tryWebSocketConnection, "WebSocket setup failed (non-fatal): ");
}

// Remembers the server's change mark after a pull, so that a poll which reads the same mark finds
// nothing new. A failure is logged and leaves the previous mark in place; it does not fail the
// cycle.
QCoro::Task<void> SyncEngine::_lastChangeSnapshot(std::shared_ptr<CancelToken> token)
{
    try {
        std::shared_ptr<HttpClient> client = _services.tenantClient();
        HttpRequest request = HttpRequest::get(QStringLiteral("/sync/last-change"));
        request.withCancelToken(token);
        auto send = client->send(request);
        const HttpResponse response = co_await send;
        // sessionEnded() has cleared lastChange by now, and a late answer must not bring the old
        // session's mark back.
        if (token->isCancelled())
            co_return;
        if (response.statusCode == 200 && response.data.is_object())
            lastChange = textForm(response.data, "last_change");
    } catch (...) {
        if (token->isCancelled())
            co_return;
        log(QStringLiteral("last-change snapshot failed: ") + exceptionText(std::current_exception()));
    }
}

// ---- the pull entry ----

QCoro::Task<bool> SyncEngine::pullFromServer()
{
    // The result tells whether a pull was attempted, not whether it succeeded: it is false when
    // another pull is running or the sign-in check refuses, and stays true when syncAll() throws.
    if (isPulling)
        co_return false;
    isPulling = true;
    std::shared_ptr<SyncEngine> self = shared_from_this();
    const QDateTime started = _services.clock->now();
    // Copied now, because currentCycleId may be reset during the waits and the closing trace
    // records must carry the same identifier as the first.
    const std::optional<QString> cycleId = currentCycleId;
    _trace->log(SyncTraceEvent::pullStart, {.cycleId = cycleId});
    bool ran = false;
    try {
        auto signedIn = _signedInForSync();
        const std::optional<AuthState> auth = co_await signedIn;
        if (auth) {
            ran = true;
            const std::shared_ptr<CancelToken> token = sessionToken();
            std::shared_ptr<PullService> pull = _services.pull();
            auto all = pull->syncAll(cycleId, _services.syncState, *auth->tenantDomain, token);
            co_await all; // its result is not consulted: the cycle asks for the last change anyway
        }
    } catch (...) {
        // Errors end here and do not reach the caller. The failed pull leaves a record with the
        // error, followed by the closing record with the duration.
        const QString error = exceptionText(std::current_exception());
        debugLog(QStringLiteral("SyncEngine.pullFromServer error"), error);
        _trace->log(SyncTraceEvent::pullDone, {.cycleId = cycleId, .error = error});
    }
    self->isPulling = false;
    self->_trace->log(SyncTraceEvent::pullDone,
                      {.cycleId = cycleId, .durationMs = started.msecsTo(self->_services.clock->now())});
    co_return ran;
}

// ---- single entities ----

QCoro::Task<void> SyncEngine::syncEntityByName(QString entity)
{
    if (paused() || _isRateLimited())
        co_return;
    if (entitiesInFlight.contains(entity)) {
        // A request that comes while the entity is being fetched may concern a change the running
        // fetch has already passed, so it is noted for another run. The notes form a set: three
        // requests during one fetch lead to one further fetch.
        entitiesRerunRequested.insert(entity);
        co_return;
    }
    entitiesInFlight.insert(entity);
    std::shared_ptr<SyncEngine> self = shared_from_this();
    bool wasPulling = isPulling;
    isPulling = true;
    const std::shared_ptr<CancelToken> token = sessionToken();
    try {
        auto signedIn = _signedInForSync();
        const std::optional<AuthState> auth = co_await signedIn;
        if (auth) {
            std::shared_ptr<PullService> pull = _services.pull();
            auto one = pull->syncEntityByName(entity, token);
            co_await one;
        }
    } catch (...) {
        log(QStringLiteral("WebSocket entity sync error for ") + entity + QStringLiteral(": ") + exceptionText(std::current_exception()));
    }
    entitiesInFlight.remove(entity);
    isPulling = wasPulling;
    // remove() stands first, so the note is taken out even when a pause, the rate limit or the
    // session's end prevents the second run; a later call then does not find a stale request.
    if (!entitiesRerunRequested.remove(entity) || paused() || _isRateLimited() || token->isCancelled())
        co_return;
    wasPulling = isPulling;
    isPulling = true;
    try {
        std::shared_ptr<PullService> pull = _services.pull();
        auto again = pull->syncEntityByName(entity, token);
        co_await again;
    } catch (...) {
        log(QStringLiteral("WebSocket entity re-sync error for ") + entity + QStringLiteral(": ")
            + exceptionText(std::current_exception()));
    }
    isPulling = wasPulling;
}

// ---- change polling ----

void SyncEngine::startPeriodicSync(int initialInterval)
{
    // A restart drops the poll already planned. The first new one is set only after the integrity
    // sweep, and a sweep that fails does not prevent it.
    _pollTimer->stop();
    pollIntervalSeconds = std::clamp(initialInterval, kMinPollSecs, kMaxPollSecs);
    _polling = true;
    std::weak_ptr<SyncEngine> weak = weak_from_this();
    startSessionTask(QStringLiteral("integrity sweep before polling"), [weak]() -> QCoro::Task<void> {
        auto e = weak.lock();
        if (!e)
            co_return;
        try {
            auto sweep = e->_dataIntegritySweep();
            co_await sweep;
        } catch (...) {
            log(QStringLiteral("integrity sweep failed: ") + exceptionText(std::current_exception()));
        }
        // Polling may have been stopped during the sweep; starting the timer now would bring it
        // back.
        if (!e->_polling || e->sessionToken()->isCancelled())
            co_return;
        e->_scheduleNextPoll();
        log(QStringLiteral("adaptive change detection started (") + QString::number(e->pollIntervalSeconds) + QStringLiteral("s)"));
    });
}

void SyncEngine::stopPeriodicSync()
{
    const bool was = _polling;
    // Stopping the timer alone is not enough: a tick or a sweep under way reads this flag before
    // it plans the next poll.
    _polling = false;
    _pollTimer->stop();
    if (was)
        log(QStringLiteral("change detection stopped"));
}

void SyncEngine::_scheduleNextPoll()
{
    _pollTimer->start(std::chrono::seconds(pollIntervalSeconds));
}

QCoro::Task<void> SyncEngine::_pollTick()
{
    std::shared_ptr<SyncEngine> self = shared_from_this();
    const std::shared_ptr<CancelToken> token = sessionToken();
    // A paused tick asks the server nothing but keeps the polling going at the same interval.
    if (paused()) {
        if (_polling)
            _scheduleNextPoll();
        co_return;
    }
    const bool online = _services.connectivity && _services.connectivity->isOnline();
    // When one of these conditions fails, the tick merely plans the next one. The cooldown counts
    // too, because a change found now would lead to a cycle that fullSync() refuses.
    if (online && !isSyncing && !_isRateLimited() && _isCooldownOk()) {
        try {
            auto signedIn = _signedInForSync();
            const std::optional<AuthState> auth = co_await signedIn;
            if (auth) {
                std::shared_ptr<HttpClient> client = _services.tenantClient();
                HttpRequest request = HttpRequest::get(QStringLiteral("/sync/last-change"));
                // With the ETag of the last answer the server can reply 304 without a body when
                // nothing has changed.
                if (ifNoneMatch)
                    request.withHeader("If-None-Match", ifNoneMatch->toUtf8());
                request.withCancelToken(token);
                std::optional<HttpResponse> response;
                try {
                    auto send = client->send(request);
                    response = co_await send;
                } catch (const HttpException &e) {
                    // Every status below 400 is an answer here (304 above all).
                    if (!e.response() || e.statusCode() >= 400 || e.statusCode() <= 0)
                        throw;
                    response = e.response();
                }
                token->throwIfCancelled();
                // An unchanged server is asked less and less often: 30 seconds become 60, and so
                // on up to kMaxPollSecs. A change sets the interval back to the minimum.
                const auto doubled = [this] { pollIntervalSeconds = std::clamp(pollIntervalSeconds * 2, kMinPollSecs, kMaxPollSecs); };
                // The server answers: whatever is due goes now, whether or not the server changed.
                bool synced = false;
                if (response->statusCode == 304) {
                    doubled();
                } else if (response->statusCode == 200 && response->data.is_object()) {
                    const QByteArray etag = response->header("etag");
                    // An answer without an ETag clears the stored one, so the next request does
                    // not compare against an outdated version.
                    ifNoneMatch = response->hasHeader("etag") ? std::optional<QString>(QString::fromUtf8(etag)) : std::nullopt;
                    const std::optional<QString> changed = textForm(response->data, "last_change");
                    // An answer without a mark counts as unchanged. With no mark stored yet, the
                    // first one received counts as a change and starts a sync.
                    if (!changed || changed == lastChange) {
                        doubled();
                    } else {
                        log(QStringLiteral("server changed → targeted sync (interval reset to 30s)"));
                        lastChange = changed;
                        pollIntervalSeconds = kMinPollSecs;
                        const auto changes = response->data.find("changes");
                        // Both kinds of sync push the queue themselves, so the separate push of
                        // due work further down is left out.
                        synced = true;
                        // With a list of changed entities, those alone are examined; without one,
                        // it takes a full cycle to find out what changed.
                        if (changes != response->data.end() && changes->is_object()) {
                            auto targeted = _targetedSync(*changes);
                            co_await targeted;
                        } else {
                            auto cycle = fullSync();
                            co_await cycle;
                        }
                    }
                }
                if (!synced && !isPushing) {
                    std::shared_ptr<SyncQueueDao> queue = _services.queue();
                    auto reading = queue->dueWork();
                    const SyncDueWork due = co_await reading;
                    token->throwIfCancelled();
                    // Entries whose back-off is still running do not cause a push here; one due
                    // entry is enough to start it.
                    if (due.earliest && *due.earliest <= _services.clock->now()) {
                        auto push = pushPending();
                        co_await push;
                    }
                }
            }
        } catch (...) {
            // A failed poll changes nothing; the next one asks again.
        }
    }
    // Reached after skipped and failed polls as well, since the timer fires once and polling would
    // otherwise end here.
    if (self->_polling && !token->isCancelled())
        self->_scheduleNextPoll();
}

QCoro::Task<void> SyncEngine::_targetedSync(Json changes)
{
    // Shares isSyncing with fullSync(), so a targeted sync and a full cycle do not run side by
    // side.
    if (isSyncing)
        co_return;
    std::shared_ptr<SyncEngine> self = shared_from_this();
    // The flag object refers to a member of the engine. As self is declared before it, self is
    // released after it, and the engine still exists when the flag is given up on any way out,
    // exceptions included.
    const BusyFlag syncing(isSyncing);
    const std::shared_ptr<CancelToken> token = sessionToken();
    auto signedIn = _signedInForSync();
    const std::optional<AuthState> auth = co_await signedIn;
    if (!auth)
        co_return;
    auto firstPush = pushPending();
    co_await firstPush;
    token->throwIfCancelled();
    std::shared_ptr<PullService> pull = _services.pull();
    // The changes were taken by value and so live in the coroutine itself, which keeps the
    // iterator valid across the waits.
    for (auto it = changes.begin(); it != changes.end(); ++it) {
        if (it->is_null())
            continue;
        const QString name = QString::fromStdString(it.key());
        const QString mark = it->is_string() ? jsonString(*it) : toJsonText(*it);
        auto cursorRead = _services.cursors->get(name);
        const std::optional<QString> cursor = co_await cursorRead;
        token->throwIfCancelled();
        // An entity with no cursor has not been pulled yet and is fetched in any case. Otherwise
        // the mark must be greater as text, which follows time only if marks and cursors share one
        // format that sorts by time: "2024-05-02" comes after "2024-05-01", and an equal mark is
        // skipped.
        if (cursor && !(mark > *cursor))
            continue;
        log(QStringLiteral("entity \"") + name + QStringLiteral("\" changed → syncing"));
        SyncState state;
        state.isSyncing = true;
        state.phase = name;
        _setState(state);
        try {
            auto one = pull->syncEntityByName(name, token);
            co_await one;
        } catch (...) {
            // A cancelled session ends the whole sync. Any other error is logged for this entity,
            // and the loop goes on with the next.
            token->throwIfCancelled();
            log(QStringLiteral("targeted sync error for ") + name + QStringLiteral(": ") + exceptionText(std::current_exception()));
        }
        token->throwIfCancelled();
    }
    // Deletions are fetched once, after the entities, even if some of those failed or none needed
    // fetching.
    try {
        auto deletions = pull->syncDeletions(token);
        co_await deletions;
    } catch (...) {
        token->throwIfCancelled();
        log(QStringLiteral("deletion sync error: ") + exceptionText(std::current_exception()));
    }
    token->throwIfCancelled();
    // Sends what was queued locally while the entities were being pulled.
    auto secondPush = pushPending();
    co_await secondPush;
    token->throwIfCancelled();
    // Starting from a fresh state clears the last entity's phase and any earlier error; errors of
    // single entities are found in the log alone. lastSyncEnd is not set here, so a targeted sync
    // does not itself start the cooldown.
    SyncState done;
    done.progress = 100;
    done.lastSyncAt = _services.clock->now().toLocalTime();
    _setState(done);
}

} // namespace velmora
