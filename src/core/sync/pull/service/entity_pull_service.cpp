/*
 * Runs the tenant's pulls: the full one through syncAll, and single entities by name. A full pull
 * clears most id caches, retries held deletions, then tries the unified path, which pulls just the
 * entities the server reports as changed. If that path gives no answer or throws, the phased path
 * walks the whole group table instead. Both paths end in runPull, which picks a pull's member
 * function from a table or a replacement set for it. A PullRun carries the cancel token through
 * the calls, and the callbacks wired in makeEntityPullService hand results to the repositories and
 * the activity log.
 */
#include "core/sync/pull/service/entity_pull_service.h"

#include "core/api/api_providers.h"
#include "core/auth/current_user_profile.h"
#include "core/platform/debug_channel.h"
#include "core/platform/exception_text.h"
#include "core/platform/failure_of.h"
#include "core/platform/task_group.h"
#include "core/sync/pull/service/pull_service_defaults.h"
#include "core/sync/engine/sync_activity.h"
#include "core/sync/engine/sync_engine.h"
#include "features/currency/data/currency_repository.h"
#include "features/users/data/user_repository.h"

#include <algorithm>
#include <iterator>
#include <exception>

namespace velmora {

using namespace std::chrono_literals;

namespace {

const DebugChannel log{QStringLiteral("DataSyncService")};

// The state holder may be null, in which case progress is simply not reported. Every state change
// of the full pull goes through here, so the paths need no null checks of their own.
void setState(const std::shared_ptr<SyncStateNotifier> &state, SyncState next)
{
    if (state)
        state->set(std::move(next));
}

// Starts from a fresh SyncState, so nothing set in an earlier state, such as an error or a last
// sync time, carries over into a progress report.
SyncState syncing(QString phase, int progress)
{
    SyncState s;
    s.isSyncing = true;
    s.phase = std::move(phase);
    s.progress = progress;
    return s;
}

// The "path" value tells a trace reader how a pullUnifiedDone event came about: "unified" when the
// path ran to its end, "fallback" when it threw.
Json pathExtra(const char *path)
{
    Json extra = Json::object();
    extra["path"] = path;
    return extra;
}

using Member = QCoro::Task<void> (EntityPullService::*)(PullRun);

// Indexed by EntityPull.
constexpr Member kPullMembers[] = {
#define VELMORA_PULL_MEMBER(enumerator, member) &EntityPullService::member##In,
    VELMORA_ENTITY_PULLS(VELMORA_PULL_MEMBER)
#undef VELMORA_PULL_MEMBER
};
// This checks the count alone. The order of the table must also follow the EntityPull values,
// since runPull uses the value as the index without a further check.
static_assert(std::size(kPullMembers) == size_t(kEntityPullCount));

} // namespace

// ---- the pulls without a run ----

#define VELMORA_DEFINE_PULL_WITHOUT_RUN(enumerator, member)                                                               \
    QCoro::Task<void> EntityPullService::member()                                                                          \
    {                                                                                                                      \
        return member##In({});                                                                                             \
    }
VELMORA_ENTITY_PULLS(VELMORA_DEFINE_PULL_WITHOUT_RUN)
#undef VELMORA_DEFINE_PULL_WITHOUT_RUN

// ---- construction ----

WireRow::LocalOf EntityPullService::cachedLinks() const
{
    // The keys are database table names, and the lookup below compares them as text with qstrcmp,
    // because comparing two const char pointers would compare addresses. A new IdCacheKind needs a
    // row here before links to its table can be resolved.
    static const std::pair<const char *, IdCacheKind> kCaches[] = {
        {"categories", IdCacheKind::Category},       {"brands", IdCacheKind::Brand},
        {"units", IdCacheKind::Unit},                {"contacts", IdCacheKind::Contact},
        {"accounts", IdCacheKind::Account},          {"products", IdCacheKind::Product},
        {"admin_roles", IdCacheKind::Role},          {"subscription_types", IdCacheKind::SubscriptionType},
        {"customer_subscriptions", IdCacheKind::Subscription}, {"currencies", IdCacheKind::Currency},
        {"warehouses", IdCacheKind::Warehouse},      {"product_variants", IdCacheKind::Variant},
    };
    // The function captures a plain this and reads the caches when it is called, not when it is
    // made. It therefore sees rows entered later, but it must not outlive the service.
    return [this](const char *table, const QString &serverId) -> std::optional<QString> {
        for (const auto &[name, kind] : kCaches) {
            if (qstrcmp(name, table) != 0)
                continue;
            const IdCache &cache = idCache(kind);
            // Looking the id up with constFind keeps "not in the cache" apart from an entry whose
            // local id is an empty text; a lookup by value would give an empty text for both.
            const auto it = cache.constFind(serverId);
            return it == cache.constEnd() ? std::nullopt : std::optional<QString>(*it);
        }
        return std::nullopt;
    };
}

EntityPullService::EntityPullService(Services services) : _services(std::move(services))
{
    // This works on the member because the parameter has already been moved from. It yields the
    // trace that the pulls write to, so it has to run before any pull starts.
    _trace = withPullDefaults(_services);
}

EntityPullService::~EntityPullService() = default;

// The callbacks set here capture readers, repositories and a weak engine pointer, but never the
// service itself. A shared pointer to the service in one of them would form a cycle and keep it
// alive for good.
std::shared_ptr<EntityPullService> makeEntityPullService(Ref &ref)
{
    EntityPullService::Services s;
    // The tenant client is the one dependency that is watched. The others are read once or fetched
    // through a reader at the time of use.
    s.tenantClient = ref.watch(tenantClientProvider);
    s.database = ref.reader(appDatabaseProvider);
    s.cursors = ref.read(syncTimestampsProvider);
    s.clock = ref.read(clockProvider);
    s.unifiedPull = ref.reader(unifiedPullServiceProvider);
    // Read, not a reader: the engine holds a reader of this provider, and two readers of each other
    // would leave the scope no order to dispose them in.
    std::weak_ptr<SyncEngine> engine = ref.read(syncEngineProvider);
    // Once the engine is gone, lock() gives null and the notice is skipped. Exceptions stop here
    // because _runGroup calls this outside its try block, where a throw would end the whole group
    // instead of letting it wait out the limit.
    s.notifyRateLimited = [engine] {
        try {
            if (std::shared_ptr<SyncEngine> e = engine.lock())
                e->notifyRateLimited();
        } catch (...) {
            debugLog(QStringLiteral("DataSync.notifyRateLimited"), QStringLiteral("failed: ") + exceptionText(std::current_exception()));
        }
    };
    auto service = std::make_shared<EntityPullService>(std::move(s));

    auto activity = ref.notifierReader(syncActivityProvider);
    // _withLog calls this before it rethrows a pull's failure. An exception escaping from here
    // would take the place of that failure and hide it from _runGroup, which decides by its type
    // and status.
    service->onEntitySynced = [activity](QString label, int count, std::optional<QString> error) {
        try {
            activity()->logPull(label, count, error);
        } catch (...) {
            debugLog(QStringLiteral("DataSync.onEntitySynced[") + label + QLatin1Char(']'),
                     QStringLiteral("activity log failed: ") + exceptionText(std::current_exception()));
        }
    };
    auto profile = ref.notifierReader(currentUserProfileProvider);
    auto users = ref.notifierReader(userRepositoryProvider);
    auto currencies = ref.notifierReader(currencyRepositoryProvider);
    auto background = ref.reader(backgroundTasksProvider);
    // Both follow-ups run as background tasks, so the pull does not wait for them. All three
    // lookups come first, so if one of them throws, neither task is started. The catch covers the
    // lookups and the starting; an exception inside a coroutine body ends up in its task, not
    // here.
    service->onProfileSynced = [profile, users, background](Json answer) {
        try {
            std::shared_ptr<CurrentUserProfileNotifier> holder = profile();
            std::shared_ptr<UserRepository> repository = users();
            std::shared_ptr<TaskGroup> tasks = background();
            tasks->start(QStringLiteral("profile from the pull"), [holder, answer]() -> QCoro::Task<void> {
                auto set = holder->setFromApiResponse(answer);
                co_await set;
            });
            tasks->start(QStringLiteral("roles after the profile"), [repository]() -> QCoro::Task<void> {
                auto load = repository->_loadRolesFromDb();
                co_await load;
            });
        } catch (...) {
            debugLog(QStringLiteral("DataSync"),
                     QStringLiteral("profile callback error (non-fatal): ") + exceptionText(std::current_exception()));
        }
    };
    service->onEmployeesSynced = [users](Json employees) {
        try {
            users()->loadEmployeesFromServer(employees);
        } catch (...) {
            debugLog(QStringLiteral("DataSync"),
                     QStringLiteral("employees callback error (non-fatal): ") + exceptionText(std::current_exception()));
        }
    };
    // The rows passed in are ignored and the repository reads the table again, so the currency
    // pull must have written its rows before it calls this.
    service->onCurrenciesSynced = [currencies, background](std::vector<Currency>) {
        try {
            std::shared_ptr<CurrencyRepository> repository = currencies();
            background()->start(QStringLiteral("currencies after the pull"), [repository]() -> QCoro::Task<void> {
                auto load = repository->_loadFromDb();
                co_await load;
            });
        } catch (...) {
            debugLog(QStringLiteral("DataSync"),
                     QStringLiteral("currency callback error (non-fatal): ") + exceptionText(std::current_exception()));
        }
    };
    return service;
}

const Provider<std::shared_ptr<PullService>> dataSyncServiceProvider{
    "dataSyncServiceProvider", [](Ref &ref) -> std::shared_ptr<PullService> { return makeEntityPullService(ref); }};

// ---- the pull table ----

QString EntityPullService::pullName(EntityPull pull)
{
    return QString::fromLatin1(SyncEntityRegistry::pullName(pull));
}

// Passing an empty function brings the built-in pull back, since runPull tests whether the slot
// holds anything.
void EntityPullService::replacePull(EntityPull pull, PullFn replacement)
{
    _replaced[size_t(pull)] = std::move(replacement);
}

// The self pointer keeps the service alive while the coroutine is suspended; the other coroutines
// here that hold one do so for the same reason. shared_from_this needs an owning shared_ptr, so
// the service must be created as makeEntityPullService does it, not on the stack.
QCoro::Task<void> EntityPullService::runPull(EntityPull pull, PullRun run)
{
    auto self = shared_from_this();
    if (const PullFn &replacement = _replaced[size_t(pull)]) {
        // The copy lives in the coroutine frame until the await ends. A lambda coroutine reads its
        // captures from the function object, so calling the slot directly would leave them
        // dangling if replacePull changed it meanwhile. The replacement receives no run, so it
        // does not see the cancel token.
        PullFn fn = replacement;
        auto replaced = fn();
        co_await replaced;
        co_return;
    }
    const Member member = kPullMembers[size_t(pull)];
    auto own = (this->*member)(std::move(run));
    co_await own;
}

std::vector<EntityPull> EntityPullService::pullsForEntityName(const QString &name)
{
    return SyncEntityRegistry::pullsForName(name);
}

// _runGroup and _runTask keep pointers into this table across suspensions, so it must stay in
// place and unchanged while a pull runs.
const std::vector<EntityPullService::PhasedGroup> &EntityPullService::phasedGroups()
{
    return SyncEntityRegistry::phasedGroups();
}

// ---- small parts ----

QStringList EntityPullService::_orderByDependencies(const QStringList &names)
{
    // Sorting pairs of rank and position keeps names of equal rank in their input order, which
    // std::sort alone does not promise. Ranks 3, 1, 3 give (3,0), (1,1), (3,2), sorted to (1,1),
    // (3,0), (3,2), so the names come out as second, first, third. Duplicates are kept.
    std::vector<std::pair<int, int>> keyed; // rank, input position
    keyed.reserve(size_t(names.size()));
    for (int i = 0; i < names.size(); ++i)
        keyed.emplace_back(SyncEntityRegistry::dependencyRank(names[i]), i);
    std::sort(keyed.begin(), keyed.end());
    QStringList ordered;
    for (const auto &[rank, position] : keyed)
        ordered << names[position];
    return ordered;
}

// _ensureIdCache loads a cache only when it is empty, so clearing one makes the next pull that
// asks for it read the table again and drops entries whose rows have gone.
void EntityPullService::_clearMaps()
{
    // The currency and variant caches stay: they are emptied only with the service.
    for (IdCacheKind kind : {IdCacheKind::Category, IdCacheKind::Brand, IdCacheKind::Unit, IdCacheKind::Contact,
                             IdCacheKind::Account, IdCacheKind::Product, IdCacheKind::Role, IdCacheKind::SubscriptionType,
                             IdCacheKind::Subscription, IdCacheKind::Warehouse})
        idCache(kind).clear();
}

// Waits on the service's clock with the run's token. It holds no self pointer, because it reads
// the service only before it suspends.
QCoro::Task<void> EntityPullService::_sleep(std::chrono::milliseconds delay, PullRun run)
{
    auto wait = _services.clock->sleep(delay, run.cancel);
    co_await wait;
}

// A failure is logged and not rethrown, so a missing profile does not keep a full pull from going
// on to the entities. An answer that is not a JSON object is passed over without calling the
// callback.
QCoro::Task<void> EntityPullService::syncCurrentUserProfile(PullRun run)
{
    auto self = shared_from_this();
    try {
        auto request = _get(QStringLiteral("/profile"), {}, run);
        const HttpResponse answer = co_await request;
        if (answer.data.is_object()) {
            if (onProfileSynced)
                onProfileSynced(answer.data);
            const auto roleId = answer.data.find("role_id");
            // A missing role_id and a JSON null both print as "null", since _textForm gives none
            // for null.
            const QString role = roleId == answer.data.end() ? QStringLiteral("null")
                                                             : _textForm(*roleId).value_or(QStringLiteral("null"));
            log(QStringLiteral("user profile synced (role_id=") + role + QLatin1Char(')'));
        }
    } catch (...) {
        log(QStringLiteral("profile sync failed: ") + exceptionText(std::current_exception()));
    }
}

// Runs the pull, reports its outcome under the label and then passes the failure on unchanged, so
// the caller can still tell an HttpException from others. The count reported is 0, as a task may
// cover several pulls and none of them returns a number.
QCoro::Task<void> EntityPullService::_withLog(QString label, PullFn pull)
{
    auto self = shared_from_this();
    auto run = exceptionOf(std::move(pull));
    const std::exception_ptr failure = (co_await run).failure;
    if (onEntitySynced)
        onEntitySynced(label, 0, failure ? std::optional<QString>(exceptionText(failure)) : std::nullopt);
    if (failure)
        std::rethrow_exception(failure);
}

// ---- the full pull ----

QCoro::Task<bool> EntityPullService::syncAll(std::optional<QString> cycleId, std::shared_ptr<SyncStateNotifier> state,
                                           QString, std::shared_ptr<CancelToken> cancel)
{
    auto all = _syncAll(std::move(cycleId), std::move(state), std::move(cancel));
    co_return co_await all;
}

QCoro::Task<bool> EntityPullService::syncAll(std::optional<QString> cycleId, std::shared_ptr<SyncStateNotifier> state)
{
    auto all = _syncAll(std::move(cycleId), std::move(state), {});
    co_return co_await all;
}

QCoro::Task<bool> EntityPullService::_syncAll(std::optional<QString> cycleId, std::shared_ptr<SyncStateNotifier> state, PullRun run)
{
    auto self = shared_from_this();
    log(QStringLiteral("starting full sync"));
    _trace->log(SyncTraceEvent::pullUnifiedStart, {.cycleId = cycleId});
    // Clearing comes before the held deletions and both paths, so that neither matches rows
    // through entries left from an earlier pull.
    _clearMaps();
    // The cycle pushed just before: a deletion held for a change it took lands now.
    try {
        auto kept = _applyHeldDeletions(run);
        co_await kept;
    } catch (...) {
        // A cancelled run must leave at once. Treated as an ordinary failure, it would be logged
        // and the pull would carry on with the next step; the same test guards the other catch
        // blocks of the full pull.
        if (run.cancelled())
            throw;
        log(QStringLiteral("held deletions failed: ") + exceptionText(std::current_exception()));
    }
    bool done = false;
    try {
        // The state and the run are passed as copies, not moved, because the phased path needs
        // them again when this one gives no answer.
        auto unified = _unifiedPath(cycleId, state, run);
        done = co_await unified;
    } catch (...) {
        if (run.cancelled())
            throw;
        const QString error = exceptionText(std::current_exception());
        log(QStringLiteral("unified pull failed, falling back to legacy: ") + error);
        _trace->log(SyncTraceEvent::pullUnifiedDone, {.cycleId = cycleId, .error = error, .extra = pathExtra("fallback")});
    }
    if (!done) {
        auto phased = _phasedPath(state, run);
        done = co_await phased;
    }
    // The document pulls above may have settled the local vouchers the chart pull kept balances
    // for; the unified path runs the chart only when the server says it changed.
    if (done) {
        auto settle = _settleKeptBalances(run);
        co_await settle;
    }
    co_return done;
}

// True when the unified path ran to its end; false when it gave no answer.
QCoro::Task<bool> EntityPullService::_unifiedPath(std::optional<QString> cycleId, std::shared_ptr<SyncStateNotifier> state,
                                                 PullRun run)
{
    auto self = shared_from_this();
    setState(state, syncing(QStringLiteral("unified_pull"), 5));
    if (!_services.unifiedPull)
        co_return false;
    std::shared_ptr<UnifiedPullService> unified = _services.unifiedPull();
    if (!unified)
        co_return false;
    auto ask = unified->pull(run.cancel);
    const std::optional<UnifiedPullResult> result = co_await ask;
    if (!result)
        co_return false;
    // The token may have been cancelled while the answer was on its way; this stops the run before
    // any entity is pulled.
    run.throwIfCancelled();
    log(QStringLiteral("unified pull — ") + QString::number(result->entities.size()) + QStringLiteral(" entities changed"));

    setState(state, syncing(kProfilePhase, 10));
    auto profile = syncCurrentUserProfile(run);
    co_await profile;

    // The rows the answer carried are not used: each changed entity is pulled through its own list.
    const QStringList names = _orderByDependencies(result->entityNames());
    if (names.isEmpty()) {
        log(QStringLiteral("no changes detected — sync complete"));
    } else {
        setState(state, syncing(QStringLiteral("syncing_changes"), 30));
        // The entities share the range from 30 to 90. With 4 names the step is 15 and progress
        // reads 30, 45, 60, 75; with 7 it is 60 / 7 = 8 and the last reads 78. Above 60 names the
        // step is 0 and progress stays at 30. The isEmpty test above rules out a division by zero.
        const int step = 60 / int(names.size());
        for (int i = 0; i < names.size(); ++i) {
            const QString name = names[i];
            setState(state, syncing(name, 30 + i * step));
            _trace->log(SyncTraceEvent::pullEntityStart, {.cycleId = cycleId, .entity = name});
            const QDateTime started = _now();
            try {
                auto one = _syncEntityByName(name, run);
                co_await one;
                _trace->log(SyncTraceEvent::pullEntityDone,
                            {.cycleId = cycleId, .entity = name, .durationMs = started.msecsTo(_now())});
            } catch (...) {
                // Any other failure ends just this entity: it is logged and traced with its
                // duration, and the loop moves on. The path can therefore return true although
                // some entities failed, and the phased path is not started for them.
                if (run.cancelled())
                    throw;
                const QString error = exceptionText(std::current_exception());
                log(QStringLiteral("unified targeted sync ") + name + QStringLiteral(" failed: ") + error);
                _trace->log(SyncTraceEvent::pullEntityDone,
                            {.cycleId = cycleId, .entity = name, .durationMs = started.msecsTo(_now()), .error = error});
            }
            // The pause follows every entity, failed ones and the last one included, to space out
            // the requests.
            auto pause = _sleep(kUnifiedEntityPause, run);
            co_await pause;
        }
    }

    // Deletions are applied after the changed entities have been pulled. A failure is caught here,
    // because letting it out would make _syncAll run the whole phased path after the entities were
    // already done.
    if (!result->deletions.empty()) {
        try {
            auto apply = _applyDeletions(result->deletions, run);
            co_await apply;
        } catch (...) {
            if (run.cancelled())
                throw;
            log(QStringLiteral("deletions failed: ") + exceptionText(std::current_exception()));
        }
    }

    setState(state, syncing(QStringLiteral("complete"), 100));
    // A fresh state replaces the "complete" one, leaving the last sync time as the only field set.
    SyncState finished;
    finished.lastSyncAt = _now().toLocalTime();
    setState(state, finished);
    log(QStringLiteral("full sync complete (unified — ") + QString::number(names.size()) + QStringLiteral(" entities synced)"));
    _trace->log(SyncTraceEvent::pullUnifiedDone, {.cycleId = cycleId, .itemCount = qint64(names.size()), .extra = pathExtra("unified")});
    co_return true;
}

// Pulls every group in table order, whatever has changed. It stops early when _runGroup returns
// false, which means a lost connection or too many rate limits; the group's own stop text then
// becomes the error shown. Groups that ran before are not undone, and the false result also makes
// _syncAll skip _settleKeptBalances.
QCoro::Task<bool> EntityPullService::_phasedPath(std::shared_ptr<SyncStateNotifier> state, PullRun run)
{
    auto self = shared_from_this();
    log(QStringLiteral("using legacy per-entity sync"));
    auto rateLimitHits = std::make_shared<int>(0); // shared by every group of this pull

    setState(state, syncing(kProfilePhase, 5));
    auto profile = syncCurrentUserProfile(run);
    co_await profile;

    for (const PhasedGroup &group : phasedGroups()) {
        setState(state, syncing(QString::fromLatin1(group.phase), group.progress));
        auto groupRun = _runGroup(&group, rateLimitHits, run);
        const bool goOn = co_await groupRun;
        if (!goOn) {
            SyncState stopped;
            stopped.error = QString::fromLatin1(group.stopText);
            stopped.lastSyncAt = _now().toLocalTime();
            setState(state, stopped);
            co_return false;
        }
    }
    SyncState finished;
    finished.progress = 100;
    finished.lastSyncAt = _now().toLocalTime();
    setState(state, finished);
    log(QStringLiteral("full sync complete"));
    co_return true;
}

// Runs the task's pulls one after another in table order. An exception goes up to _withLog, so the
// task is reported once under its label, however many pulls it holds.
QCoro::Task<void> EntityPullService::_runTask(const PhasedTask *task, PullRun run)
{
    auto self = shared_from_this();
    for (EntityPull pull : task->pulls) {
        auto one = runPull(pull, run);
        co_await one; // a failure leaves the pulls after it unrun
    }
}

// Whether the next group may follow.
QCoro::Task<bool> EntityPullService::_runGroup(const PhasedGroup *group, std::shared_ptr<int> rateLimitHits, PullRun run)
{
    auto self = shared_from_this();
    const QString name = QString::fromLatin1(group->name);
    for (const PhasedTask &task : group->tasks) {
        const PhasedTask *current = &task;
        // The failure is kept in variables because co_await is not allowed inside a catch block,
        // and the rate-limit handling below has to wait.
        std::optional<HttpException> httpFailure;
        std::exception_ptr otherFailure;
        try {
            auto logged = _withLog(QString::fromLatin1(task.label), [self, current, run] { return self->_runTask(current, run); });
            co_await logged;
        } catch (const HttpException &e) {
            httpFailure = e;
        } catch (...) {
            otherFailure = std::current_exception();
        }
        // Cancellation is tested before the kind of failure. Otherwise a request broken off by the
        // token could pass for a lost connection and be shown as the group's stop text, or the
        // loop would go on to the next task.
        if ((httpFailure || otherFailure) && run.cancelled()) {
            if (httpFailure)
                throw *httpFailure;
            std::rethrow_exception(otherFailure);
        }
        // Without a connection the remaining tasks would fail as well, so the group ends at once,
        // with no wait.
        if (httpFailure && httpFailure->isConnectionFailure())
            co_return false;
        if (httpFailure && httpFailure->statusCode() == 429) {
            const int hit = ++*rateLimitHits;
            // The wait doubles with each hit of the whole pull, not of the group: 5 << 0 = 5 s, 5
            // << 1 = 10 s, 5 << 2 = 20 s. A first hit in one group and a second in a later one
            // thus wait 5 s and then 10 s.
            const int seconds = 5 << (hit - 1);
            log(QStringLiteral("rate limited in ") + name + QStringLiteral(" (hit #") + QString::number(hit)
                + QStringLiteral("), waiting ") + QString::number(seconds) + QStringLiteral("s..."));
            if (_services.notifyRateLimited)
                _services.notifyRateLimited();
            auto wait = _sleep(std::chrono::seconds(seconds), run);
            co_await wait;
            // The test comes after the wait, so the third hit still waits its 20 seconds before
            // the pull stops.
            if (hit >= kMaxRateLimitHits)
                co_return false;
            continue; // the refused task is not repeated, and the pause is skipped
        }
        if (httpFailure)
            log(QStringLiteral("error in ") + name + QStringLiteral(": ") + httpFailure->message());
        else if (otherFailure)
            log(QStringLiteral("error in ") + name + QStringLiteral(": ") + exceptionText(otherFailure));
        // Reached after a success and after any failure that neither stops the pull nor is a 429.
        // Those failures are only logged, so the group can return true with some of its tasks
        // failed.
        auto pause = _sleep(kPhasedTaskPause, run);
        co_await pause;
    }
    co_return true;
}

// ---- the targeted pull ----

QCoro::Task<void> EntityPullService::syncEntityByName(QString entity, std::shared_ptr<CancelToken> cancel)
{
    auto one = _syncEntityByName(std::move(entity), std::move(cancel));
    co_await one;
}

QCoro::Task<void> EntityPullService::syncEntityByName(QString entity)
{
    auto one = _syncEntityByName(std::move(entity), {});
    co_await one;
}

// One name may stand for several pulls, which run in the order given; the first failure goes to
// the caller and leaves the rest unrun. An unknown name is logged and counts as done, so a server
// that reports an entity this program does not know does not fail the unified path.
QCoro::Task<void> EntityPullService::_syncEntityByName(QString entity, PullRun run)
{
    auto self = shared_from_this();
    const std::vector<EntityPull> pulls = pullsForEntityName(entity);
    if (pulls.empty()) {
        log(QStringLiteral("unknown entity \"") + entity + QStringLiteral("\", skipping"));
        co_return;
    }
    for (EntityPull pull : pulls) {
        auto one = runPull(pull, run);
        co_await one;
    }
}

} // namespace velmora

