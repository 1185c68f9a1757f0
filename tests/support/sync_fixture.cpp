/*
 * Runs the sync engine as one signed-in device against a fake tenant, with its cycles, connection
 * and clock in the test's hands. start() makes the tenant and the clock, which outlive a device,
 * while _startDevice() makes the scope and what goes into it, so freshDevice() can swap the device
 * and keep the server's data. Calls that reach the program activate this fixture's environment
 * first, because fixtures sharing a tenant can be alive together. drive() and _settle() carry work
 * to its end by running events and the manual clock, and syncOnce() and push() are built on them.
 */
#include "support/sync_fixture.h"

#include "core/api/api_providers.h"
#include "core/auth/auth_state.h"
#include "core/auth/session_tasks.h"
#include "core/db/database_test_support.h"
#include "core/platform/platform_providers.h"
#include "core/sync/engine/sync_providers.h"
#include "core/sync/live/web_socket_service.h"
#include "core/sync/queue/sync_queue_dao.h"
#include "support/event_turn.h"
#include "support/migrated_database.h"

#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QTest>

namespace velmora::test {

SyncFixture::SyncFixture() = default;

SyncFixture::~SyncFixture()
{
    stop();
}

bool SyncFixture::start(Options options)
{
    _options = std::move(options);
    _env = std::make_unique<TestEnvironment>();
    if (!copyMigratedDatabase())
        return false;
    // A shared tenant is used as it comes: it must already be started and have its routes, and the
    // serve option is not called for it.
    _sharedTenant = _options.sharedTenant;
    if (!_sharedTenant) {
        _tenant = std::make_unique<FakeTenant>();
        if (!_tenant->start()) {
            qWarning() << "SyncFixture: the fake tenant did not start";
            return false;
        }
        _tenant->route("POST", QStringLiteral("/sync/log"),
                       [](const RecordedRequest &) { return ScriptedResponse::json(200, Json{{"success", true}}); });
        if (_options.serve)
            _options.serve(*_tenant);
    }
    // With systemClock set, _clock stays null, no clock is overridden and syncOnce() advances
    // nothing. Otherwise the same manual clock serves every later device, so a fresh one goes on
    // from the time the last one reached.
    if (!_options.systemClock)
        _clock = _options.clockStart ? std::make_shared<ManualClock>(*_options.clockStart) : std::make_shared<ManualClock>();
    return _startDevice();
}

// Replaces the device but not the server: the new one starts from an unused copy of the migrated
// database and finds on the tenant whatever the old one pushed. It needs an earlier start(), whose
// options it uses again.
bool SyncFixture::freshDevice()
{
    activate();
    _stopDevice();
    // The old device's environment goes first: its end clears the paths the new one sets.
    _env.reset();
    _env = std::make_unique<TestEnvironment>();
    if (!copyMigratedDatabase())
        return false;
    return _startDevice();
}

bool SyncFixture::_startDevice()
{
    _monitor = std::make_shared<ConnectivityMonitor>();
    _monitor->setOnline(_options.online);
    // The web socket service is overridden with null, so the scope builds no live connection.
    std::vector<ProviderOverride> overrides{
        apiSettingsProvider.overrideWithValue(tenant().apiSettings()),
        connectivityMonitorProvider.overrideWithValue(_monitor),
        webSocketServiceProvider.overrideWithValue(std::shared_ptr<WebSocketService>()),
    };
    if (_clock)
        overrides.push_back(clockProvider.overrideWithValue(std::shared_ptr<Clock>(_clock)));
    // Without realPull the engine's pulls bring nothing down and only leave their names in the
    // recording's calls.
    if (!_options.realPull) {
        _recordingPull = std::make_shared<RecordingPull>();
        overrides.push_back(dataSyncServiceProvider.overrideWithValue(std::shared_ptr<PullService>(_recordingPull)));
    }
    for (const ProviderOverride &o : _options.overrides)
        overrides.push_back(o);
    _scope = std::make_unique<ProviderScope>(std::move(overrides));
    if (!QTest::qWaitFor([this] { return !_scope->read(authStateProvider).isLoading; }, 30000)) {
        qWarning() << "SyncFixture: the sign-in state did not load";
        return false;
    }
    signIn();
    // The result is dropped: the read is there to have the engine built now, before the enqueue
    // callback is cleared and before the test's first write.
    _scope->read(syncEngineProvider);
    if (!_options.pushOnEnqueue)
        _scope->read(syncQueueDaoProvider)->onEnqueued = nullptr;
    return true;
}

void SyncFixture::activate()
{
    if (_env)
        _env->activate();
}

// The order matters: session work is drained while its database is still open, then the database
// is closed, and only then does the scope go. The exists() checks keep read() from building a
// provider just to tear it down.
void SyncFixture::_stopDevice()
{
    activate();
    // Work of a failed test function may still run: it ends before its database goes.
    if (_scope && _scope->exists(sessionTasksProvider))
        QCoro::waitFor(_scope->read(sessionTasksProvider)->cancelAndDrain(QStringLiteral("test ended")));
    if (_scope && _scope->exists(appDatabaseProvider))
        QCoro::waitFor(_scope->read(appDatabaseProvider)->close());
    _scope.reset();
    _recordingPull.reset();
    _monitor.reset();
}

// The environment goes last, since closing the database still needs it. A second call finds
// nothing left to end, so the destructor can follow a cleanup that already stopped the fixture.
void SyncFixture::stop()
{
    _stopDevice();
    _tenant.reset();
    _sharedTenant = nullptr;
    _clock.reset();
    _env.reset();
}

std::shared_ptr<AppDatabase> SyncFixture::db()
{
    activate();
    // Read from the scope at each call and not kept in a member, so after freshDevice() this is
    // the new device's database.
    return _scope->read(appDatabaseProvider);
}

std::shared_ptr<SyncEngine> SyncFixture::engine()
{
    activate();
    return _scope->read(syncEngineProvider);
}

// Runs the task to its end and returns the failure's message, or nothing when it succeeded.
// settle() turns an exception into an outcome, so a failing task still fills the result and ends
// the loop.
std::optional<QString> SyncFixture::drive(QCoro::Task<void> task)
{
    activate();
    using namespace std::chrono_literals;
    std::optional<Outcome<bool>> out;
    // The lambda needs a name: its coroutine reaches the capture through the lambda object after
    // each suspension, and a temporary would be gone by then.
    auto runner = [&out](QCoro::Task<Outcome<bool>> settled) -> QCoro::Task<void> { out = co_await settled; };
    auto running = runner(settle(std::move(task)));
    // The pauses between entity pulls wait on the manual clock: it is moved on to each of them.
    QElapsedTimer guard;
    guard.start();
    // The limit is sixty seconds of real time, however far the manual clock is moved meanwhile.
    while (!out && guard.elapsed() < 60000)
        runEventsAndClock(_clock.get(), [&out] { return out.has_value(); }, false);
    if (!out)
        return QStringLiteral("the work did not end");
    return out->failed() ? std::optional<QString>(out->message) : std::nullopt;
}

// Returns at once when the engine is idle. The last line asks the engine again, so running out of
// time gives false.
bool SyncFixture::_settle()
{
    using namespace std::chrono_literals;
    QElapsedTimer guard;
    guard.start();
    while (engine()->isBusy() && guard.elapsed() < 60000)
        runEventsAndClock(_clock.get(), [this] { return !engine()->isBusy(); }, true);
    return !engine()->isBusy();
}

void SyncFixture::syncOnce()
{
    // A cycle the engine started itself (a reconnect, an enqueue) ends first: the one asked for
    // here would otherwise find it running and be skipped.
    for (int i = 0; i < 2; ++i) {
        QVERIFY2(_settle(), "a cycle of the engine's own did not end");
        // One second past the cooldown, or the next cycle would fall inside it. The advance can
        // itself set off a cycle, which the second round waits out before moving past that one's
        // cooldown too: 2 × (kCooldownSecs + 1) seconds in all.
        if (_clock)
            _clock->advance(std::chrono::seconds(SyncEngine::kCooldownSecs + 1));
    }
    QVERIFY2(_settle(), "a cycle of the engine's own did not end");
    const std::optional<QString> failure = drive(engine()->fullSync());
    QVERIFY2(!failure, qPrintable(failure.value_or(QString())));
    // The engine can still be busy when the task of fullSync() has ended, and the test should read
    // the database after that.
    QVERIFY2(_settle(), "the cycle did not end");
}

void SyncFixture::push()
{
    // A push the engine started itself (an entry fell due) ends first: the one asked for here
    // would otherwise find it running and return at once.
    QVERIFY2(_settle(), "a push of the engine's own did not end");
    // No cooldown is skipped here as in syncOnce(), so a test that wants a waiting entry to fall
    // due advances the clock itself.
    const std::optional<QString> failure = drive(engine()->pushPending());
    QVERIFY2(!failure, qPrintable(failure.value_or(QString())));
}

// Starts nothing itself: it is for a cycle set off by something else, such as setOnline(true).
void SyncFixture::settleCycle()
{
    QVERIFY2(_settle(), "a cycle of the engine's own did not end");
}

void SyncFixture::setOnline(bool online)
{
    activate();
    // Returns without waiting for what the engine does about the change; settleCycle() does that.
    _monitor->setOnline(online);
}

void SyncFixture::signOut()
{
    activate();
    finish(_scope->notifier(authStateProvider)->logout());
}

void SyncFixture::signIn()
{
    activate();
    // The tenant and the token are the same each time, so signOut() followed by signIn() brings
    // back the same session data.
    finish(_scope->notifier(authStateProvider)->setAuth(kTenant, QStringLiteral("tok-1")));
}

QStringList SyncFixture::compare(const QString &store, const QString &table, std::vector<FieldMapping> fields)
{
    return result(tenant().compareWithLocal(db(), store, table, std::move(fields)));
}

void SyncFixture::exec(const QString &sql, SqlArgs args)
{
    finish(db()->customStatement(sql, std::move(args)));
}

QStringList SyncFixture::column(const QString &sql, SqlArgs args)
{
    QStringList out;
    for (const QueryRow &row : result(db()->customSelect(sql, std::move(args)).get())) {
        const SqlValue &v = row.at(0);
        out << (v.isNull() ? QStringLiteral("<null>") : v.isText() ? v.text() : v.toSqlLiteral());
    }
    return out;
}

// A server id of "1000" gives 1000. A missing row and a NULL both give 0, as neither an empty text
// nor "<null>" is a number. The table name is joined into the SQL because a placeholder can stand
// only for a value.
qint64 SyncFixture::serverIdOf(const QString &table, const QString &localId)
{
    return column(QStringLiteral("SELECT server_id FROM ") + table + QStringLiteral(" WHERE id = ?"), {localId}).value(0).toLongLong();
}

// The id is bound as text, and the result is an empty string when no row has it.
QString SyncFixture::localIdOf(const QString &table, qint64 serverId)
{
    return column(QStringLiteral("SELECT id FROM ") + table + QStringLiteral(" WHERE server_id = ?"), {QString::number(serverId)}).value(0);
}

} // namespace velmora::test
