/*
 * Turns the sign-in state, a periodic timer and the growth of the outbound queue into backup
 * checks. The sign-in listener arms or disarms the rest; both timers lead through the task group
 * to _tick, which asks the backup service, while a pause awaits _tick directly with force set. The
 * callbacks keep the plain scope pointer, so the scope must outlive the subscriptions and timers.
 */
#include "core/backup/backup_scheduler.h"

#include "core/auth/auth_state.h"
#include "core/backup/local_backup_providers.h"
#include "core/db/app_database.h"
#include "core/db/stream_notifier.h"
#include "core/platform/clock.h"
#include "core/platform/task_group.h"

namespace velmora {

namespace {

// Every outbound row not yet through: pending, being sent, or failed whatever its retries.
const StateNotifierProvider<StreamNotifier<int>> _pendingCountProvider{
    "_pendingCountProvider", [](Ref &ref) {
        // Watched, not just read: a restore invalidates the database provider, and the count must
        // then follow the new database object.
        auto db = ref.watch(appDatabaseProvider);
        return StreamNotifier<int>::create([db](std::function<void(int)> onData, WatchErrorHandler onError) {
            auto query = db->customSelect(
                QStringLiteral("SELECT COUNT(*) AS c FROM sync_queue WHERE status IN ('pending','in_progress','failed')"),
                {}, TableSet{"sync_queue"});
            return query.watch(
                [onData](std::vector<QueryRow> rows) {
                    onData(rows.empty() ? 0 : int(rows.front().readNullable<qint64>(u"c").value_or(0)));
                },
                std::move(onError));
        });
    }};

// A snapshot without data or with an error counts as 0. Counts of 5, an error and 5 again thus
// read as 5, 0, 5, and the recovery is taken for a rise.
int countOf(const StreamSnapshot<int> &snapshot)
{
    return snapshot.data && !snapshot.error ? *snapshot.data : 0;
}

} // namespace

BackupScheduler::BackupScheduler() : _tasks(std::make_unique<TaskGroup>(QStringLiteral("BackupScheduler"))) {}

BackupScheduler::~BackupScheduler()
{
    *_alive = false;
}

void BackupScheduler::start(ProviderScope *scope)
{
    _authSubscription = scope->listen(
        authStateProvider,
        [this, scope](const std::optional<AuthState> &, const AuthState &state) {
            if (state.isSignedIn())
                _arm(scope);
            else
                _disarm();
        },
        true);
}

void BackupScheduler::_arm(ProviderScope *scope)
{
    // A further signed-in state must not restart the 30 minutes or subscribe a second time.
    if (_armed)
        return;
    _armed = true;
    auto clock = scope->read(clockProvider);
    _periodic = std::make_unique<ClockTimer>(clock);
    QObject::connect(_periodic.get(), &ClockTimer::timeout, [this, scope] { _startTick(scope); });
    _periodic->start(kPeriod);
    _pendingSubscription = scope->listen(
        _pendingCountProvider,
        [this, scope, clock](const std::optional<StreamSnapshot<int>> &previous, const StreamSnapshot<int> &next) {
            const int before = previous ? countOf(*previous) : 0;
            const int now = countOf(next);
            // Going from 2 to 5 sets the timer; from 5 to 3 leaves a running one as it is. With no
            // previous snapshot the count before is 0, so rows already waiting at arming count as
            // a rise.
            if (now <= 0 || now <= before)
                return;
            // The check comes 120 seconds after the last rise, however many rises come first.
            _rise = std::make_unique<ClockTimer>(clock);
            _rise->setSingleShot(true);
            QObject::connect(_rise.get(), &ClockTimer::timeout, [this, scope] {
                _startTick(scope);
            });
            // Replacing the timer above dropped the earlier wait: rises at 0 and 100 seconds give
            // one check, at 220.
            _rise->start(kAfterRise);
        });
}

// Clearing the flag lets the next sign-in arm again. A check already started is not cancelled
// here.
void BackupScheduler::_disarm()
{
    _armed = false;
    _periodic.reset();
    _rise.reset();
    _pendingSubscription.close();
}

void BackupScheduler::_startTick(ProviderScope *scope)
{
    _tasks->start(QStringLiteral("backup check"), [this, scope] { return _tick(scope); });
}

QCoro::Task<void> BackupScheduler::_tick(ProviderScope *scope, bool force)
{
    // Taken before the co_await, since the scheduler may be destroyed while the check is
    // suspended; afterwards this flag, not a member, tells whether the scope may still be used.
    std::weak_ptr<bool> alive = _alive;
    try {
        // The switch holds for forced checks too.
        if (!scope->read(localBackupEnabledProvider))
            co_return;
        auto service = scope->read(localBackupServiceProvider);
        const QDateTime now = scope->read(clockProvider)->now().toLocalTime();
        // Force shortens the wait only while rows are pending; with none, the service still keeps
        // its quiet interval. It answers false at once while another of its checks is running.
        auto checking = service->maybeBackup(now, force);
        const bool wrote = co_await checking;
        auto stillHere = alive.lock();
        if (wrote && stillHere && *stillHere)
            scope->invalidate(lastBackupProvider);
    } catch (...) {
        // A scheduled check shows nothing; the next one tries again.
    }
}

QCoro::Task<void> BackupScheduler::onAppPaused(ProviderScope *scope)
{
    if (!scope || !scope->read(authStateProvider).isSignedIn())
        co_return;
    // Awaited here instead of going through the task group, so the caller can wait until the
    // backup is written.
    auto checking = _tick(scope, true);
    co_await checking;
}

void BackupScheduler::dispose()
{
    // Closed first, so no sign-in state can arm the scheduler again after _disarm.
    _authSubscription.close();
    _disarm();
}

} // namespace velmora
