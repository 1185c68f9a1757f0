// The sync engine against the fake tenant server on 127.0.0.1, a manual clock and a recording
// pull: the guards of the cycle in their order, the push after an entry is queued (tested when
// queued and when the 5 seconds are up), the cycle after connectivity returns, the change poll's
// schedule and its targeted pull, the coalescing single-entity pull, the counted pause, the rate
// limit, the stop of everything at sign-out and the database that belongs to one tenant.
#include "core/db/database_test_support.h"
#include "core/api/api_providers.h"
#include "core/auth/session_tasks.h"
#include "core/platform/platform_providers.h"
#include "core/sync/engine/sync_engine.h"
#include "core/sync/engine/sync_providers.h"
#include "support/fake_tenant_server.h"
#include "support/migrated_database.h"
#include "support/test_environment.h"
#include "support/recording_pull.h"
#include "support/test_main.h"

#include <QFile>
#include <QTest>


// Waits on work of the database thread and the local server; generous for a loaded machine
// under the sanitizers.
constexpr int kSlowMs = 30000;

using namespace velmora;
using namespace velmora::test;
using namespace std::chrono_literals;

namespace {

const QString kTenantA = QStringLiteral("alpha.velmora.test");
const QString kTenantB = QStringLiteral("beta.velmora.test");
// The server matches and records the full path, so this carries the /api/v1 prefix, while a queue
// entry names its route without it: an entry for /brand/store arrives as /api/v1/brand/store.
const QString kLastChangePath = QStringLiteral("/api/v1/sync/last-change");

// Starts from Json::object(), so even an empty list gives an object and not null. A key given
// twice keeps its last value.
Json object(std::initializer_list<std::pair<const char *, Json>> members)
{
    Json j = Json::object();
    for (const auto &[k, v] : members)
        j[k] = v;
    return j;
}

} // namespace

// Each test function gets its own server, clock and scope from init(). Pushes and change polls
// send real requests to the local server, while the pull is replaced by a recorder whose calls are
// plain strings such as "entity:products". Time moves when a test moves it, so a wait can be
// checked to the millisecond on both sides of its end.
class SyncEngineTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> _env;
    std::unique_ptr<FakeTenantServer> _server;
    std::shared_ptr<ManualClock> _clock;
    std::shared_ptr<ConnectivityMonitor> _monitor;
    std::shared_ptr<RecordingPull> _pull;
    // Declared last, so it is destroyed before the objects its overrides point to, in the same
    // order as cleanup() uses.
    std::unique_ptr<ProviderScope> _scope;

    std::shared_ptr<SyncEngine> engine() { return _scope->read(syncEngineProvider); }
    std::shared_ptr<TaskGroup> sessionTasks() { return _scope->read(sessionTasksProvider); }
    std::shared_ptr<AppDatabase> db() { return _scope->read(appDatabaseProvider); }

    // Waits for the loading of the auth state to end before setting it, so that a load ending
    // later cannot meet the new sign-in. On a timeout the macro returns from this helper alone:
    // the failure is recorded, but the calling test runs on.
    void signIn(const QString &tenant)
    {
        QTRY_VERIFY_WITH_TIMEOUT(!_scope->read(authStateProvider).isLoading, kSlowMs);
        finish(_scope->notifier(authStateProvider)->setAuth(tenant, QStringLiteral("tok-1")));
    }
    void signOut() { finish(_scope->notifier(authStateProvider)->logout()); }

    // Runs a task of the engine to its end, letting real requests reach the fake server.
    void run(QCoro::Task<void> task)
    {
        // A failed task is turned into an outcome with its message, so the test reports why the
        // engine's task failed.
        auto o = outcome(std::move(task));
        QVERIFY2(!o.failed(), qPrintable(o.message));
    }
    // Moves the clock and waits until the session's work has ended (nothing may still be sleeping
    // on the clock; move it with _clock->advance alone for that).
    void advance(std::chrono::milliseconds by)
    {
        _clock->advance(by);
        // The QTRY macro keeps the event loop turning while it waits, which lets the work that has
        // just come due, and the server's answers to it, run to their end.
        QTRY_VERIFY_WITH_TIMEOUT(sessionTasks()->isIdle(), kSlowMs);
    }

    // Reads back what the engine has traced since init(), across all the trace's files, one JSON
    // record per line. A file that cannot be opened is passed over, and so is a piece that does
    // not parse, like the empty one after the last line break.
    QList<Json> traceRecords()
    {
        // Records still waiting to be written must be on disk before the files are listed, or the
        // latest events would be absent.
        QCoro::waitFor(syncTrace.flush());
        QList<Json> out;
        for (const QString &path : QCoro::waitFor(syncTrace.listFiles())) {
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly))
                continue;
            for (const QByteArray &line : f.readAll().split('\n'))
                if (auto j = parseJson(line))
                    out << *j;
        }
        return out;
    }
    // Gives each event as its name, with the reason added where there is one: a cycle skipped by a
    // pause reads "cycle.skipped:paused". The list grows through the whole test, so a second call
    // also returns the events of the cycles before.
    QStringList traceEvents()
    {
        QStringList out;
        for (const Json &r : traceRecords()) {
            QString e = jsonString(r["event"]);
            // The keys are tested first because the record is const: reading an absent key of a
            // const Json object is undefined, not null.
            if (r.contains("extra") && r["extra"].contains("reason"))
                e += QLatin1Char(':') + jsonString(r["extra"]["reason"]);
            out << e;
        }
        return out;
    }

    // A queued entry that looks claimed long ago: the first step of any push puts it back, so its
    // status tells whether a push ran.
    qint64 queueOrphan()
    {
        std::shared_ptr<SyncQueueDao> queue = _scope->read(syncQueueDaoProvider);
        finish(queue->enqueue(*db(), QStringLiteral("brand"), QStringLiteral("b-1"), QStringLiteral("create"),
                              QStringLiteral("{\"name\":\"Acme\"}"), QStringLiteral("/brand/store"), QStringLiteral("POST")));
        // The entry just queued has the highest id, as nothing else adds to the queue between the
        // two statements.
        const qint64 id = result(db()->customSelect(QStringLiteral("SELECT MAX(id) AS id FROM sync_queue")).getSingle())
                              .read<qint64>(u"id");
        // The claim is dated two minutes back on the manual clock, not the machine's, because the
        // engine is given that same clock.
        finish(db()->customStatement(QStringLiteral("UPDATE sync_queue SET status = 'in_progress', claimed_at = ? WHERE id = ?"),
                                     {SqlValue(_clock->now().addSecs(-120)), id}));
        return id;
    }
    // Reads through db() on each call, so after the database has been replaced it looks in the new
    // one. A row that is not there gives "gone", which no real status can be confused with.
    QString statusOf(qint64 id)
    {
        auto rows = result(db()->customSelect(QStringLiteral("SELECT status FROM sync_queue WHERE id = ?"), {id}).get());
        return rows.empty() ? QStringLiteral("gone") : rows.front().read<QString>(u"status");
    }

private Q_SLOTS:
    // The order matters: the migrated database is in place and the trace is running before the
    // scope exists, so whatever a test first reads from the scope finds both ready.
    void init()
    {
        _env = std::make_unique<TestEnvironment>();
        QVERIFY(copyMigratedDatabase());
        // The guard tests learn the reason for a skip from the trace alone, so tracing is switched
        // on before syncTrace.init() below.
        QVERIFY(QCoro::waitFor(_env->preferences().setBool(SyncTrace::kEnabledKey, true)));
        _server = std::make_unique<FakeTenantServer>();
        QVERIFY(_server->start());
        // The answer a full cycle gets by default. It has no ETag, so a cycle leaves nothing to
        // send back as If-None-Match.
        _server->on("GET", kLastChangePath, ScriptedResponse::json(200, object({{"last_change", "lc-1"}})));
        // Any route without an answer of its own gives 200 and an empty object, which is what a
        // pushed brand gets.
        _server->setFallback(ScriptedResponse::json(200, Json::object()));
        _clock = std::make_shared<ManualClock>();
        _monitor = std::make_shared<ConnectivityMonitor>();
        // Online before the engine exists, so the engine starts from a known state and a test
        // makes the connection go and return itself.
        _monitor->setOnline(true);
        _pull = std::make_shared<RecordingPull>();
        // The recorder sleeps on the same manual clock: a pull given a duration stays under way
        // until the test moves the time.
        _pull->clock = _clock;
        _pull->showsProgress = true;
        syncTrace.setClock(_clock);
        QCoro::waitFor(syncTrace.init(QStringLiteral("device-1"), std::nullopt));
        _scope = std::make_unique<ProviderScope>(std::vector<ProviderOverride>{
            apiSettingsProvider.overrideWithValue(_server->apiSettings()),
            clockProvider.overrideWithValue(std::shared_ptr<Clock>(_clock)),
            connectivityMonitorProvider.overrideWithValue(_monitor),
            dataSyncServiceProvider.overrideWithValue(std::shared_ptr<PullService>(_pull)),
        });
    }

    // Takes things down from the users to the used: running work first, then the database it
    // reads, then the scope, and last the pull, the server and the environment. The clock and the
    // monitor stay until init() replaces them.
    void cleanup()
    {
        // The trace belongs to the process and not to the scope. Left in place, the events of one
        // function would show up in the next, where the guard test expects "cycle.start" to be the
        // first.
        QCoro::waitFor(syncTrace.purge());
        // Work of a failed test function may still run: it ends before its database goes.
        if (_scope && _scope->exists(sessionTasksProvider))
            QCoro::waitFor(_scope->read(sessionTasksProvider)->cancelAndDrain(QStringLiteral("test ended")));
        // Asks exists() first, so a test that did not use the database does not have it opened
        // here just to be closed.
        if (_scope && _scope->exists(appDatabaseProvider))
            QCoro::waitFor(db()->close());
        _scope.reset();
        _pull.reset();
        _server.reset();
        _env.reset();
    }

    // A check reads the database once, before its first wait: the scope the database comes from
    // may be gone when a wait ends (the program quitting mid sign-in), and a check that asked it
    // again then read freed memory.
    void aCheckReadsTheScopeOnce_data()
    {
        QTest::addColumn<QString>("owner");
        QTest::addColumn<int>("match");
        QTest::newRow("a file of no tenant is claimed") << QString() << int(TenantMatch::Claimed);
        QTest::newRow("its own tenant") << kTenantA << int(TenantMatch::Same);
        QTest::newRow("another tenant") << kTenantB << int(TenantMatch::Other);
    }
    // The binding is given a function that counts how often the database is asked for. One call of
    // check() or allows() must ask exactly once, whichever of the three matches comes out.
    void aCheckReadsTheScopeOnce()
    {
        QFETCH(QString, owner);
        QFETCH(int, match);
        std::shared_ptr<AppDatabase> database = db();
        if (!owner.isEmpty()) {
            // Prepares the owned rows: the first check on a file without an owner claims it, so
            // the file now belongs to the row's owner.
            TenantBinding first([database] { return database; }, _clock);
            QCOMPARE(result(first.check(owner)).match, TenantMatch::Claimed);
        }
        int reads = 0;
        TenantBinding binding([&reads, database] { ++reads; return database; }, _clock);
        // The name is asked in upper case: ALPHA.VELMORA.TEST must match the stored
        // alpha.velmora.test, and a file claimed under it must keep the lower-case form.
        const TenantCheck check = result(binding.check(kTenantA.toUpper()));
        QCOMPARE(int(check.match), match);
        // On a mismatch the check names the owner the file has, here tenant B, and not the tenant
        // that asked.
        QCOMPARE(check.boundTenant, std::optional<QString>(owner.isEmpty() ? kTenantA : owner));
        QCOMPARE(reads, 1);
        reads = 0;
        // In the first row the check above has already claimed the file, so allows() finds it
        // owned by tenant A. It is false for the row of tenant B alone.
        QCOMPARE(result(binding.allows(kTenantA)), match != int(TenantMatch::Other));
        QCOMPARE(reads, 1);
    }

    // The guards in their order: the first that holds names the skip. cooldownMs < 0: no cycle
    // has ended yet.
    void fullSyncGuards_data()
    {
        QTest::addColumn<bool>("running");
        QTest::addColumn<bool>("paused");
        QTest::addColumn<bool>("rateLimited");
        QTest::addColumn<int>("cooldownMs");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("reason"); // empty: the cycle ran

        QTest::newRow("nothing holds") << false << false << false << -1 << true << "";
        QTest::newRow("running") << true << false << false << -1 << true << "already_running";
        // The rows named "beats" set the weaker guards as well, so swapping two guards changes the
        // reason and fails the row.
        QTest::newRow("running beats paused") << true << true << true << 0 << true << "already_running";
        QTest::newRow("paused") << false << true << false << -1 << true << "paused";
        QTest::newRow("paused beats rate limit") << false << true << true << 0 << true << "paused";
        QTest::newRow("rate limited") << false << false << true << -1 << true << "rate_limited";
        QTest::newRow("rate limit beats cooldown") << false << false << true << 0 << true << "rate_limited";
        QTest::newRow("29.9 s after a cycle") << false << false << false << 29'900 << true << "cooldown";
        // The limit itself is free: at 29'900 ms the cool-down still holds, at exactly 30'000 ms
        // the cycle runs.
        QTest::newRow("30.0 s after a cycle") << false << false << false << 30'000 << true << "";
        QTest::newRow("cooldown beats signed out") << false << false << false << 1'000 << false << "cooldown";
        QTest::newRow("signed out") << false << false << false << -1 << false << "unauthenticated";
    }

    // Sets the engine's state directly, runs one cycle and reads from the trace which guard
    // stopped it. A cycle that ran must show its pull, one request and a clean final state; a
    // skipped one must have sent and pulled nothing.
    void fullSyncGuards()
    {
        QFETCH(bool, running);
        QFETCH(bool, paused);
        QFETCH(bool, rateLimited);
        QFETCH(int, cooldownMs);
        QFETCH(bool, signedIn);
        QFETCH(QString, reason);

        if (signedIn)
            signIn(kTenantA);
        auto e = engine();
        e->isSyncing = running;
        if (paused)
            e->pause();
        // The first notice sets a limit of 10 seconds, and the clock stands still until the cycle
        // is run, so the limit surely holds.
        if (rateLimited)
            e->notifyRateLimited();
        // Places the end of the last cycle in the past: 29'900 puts it 29.9 seconds before now,
        // and 0 puts it at this very moment.
        if (cooldownMs >= 0)
            e->lastSyncEnd = _clock->now().addMSecs(-cooldownMs);

        run(e->fullSync());

        const QStringList events = traceEvents();
        if (reason.isEmpty()) {
            QCOMPARE(events.filter(QStringLiteral("cycle.skipped")), QStringList());
            QCOMPARE(_pull->calls, QStringList{QStringLiteral("all:") + kTenantA});
            QCOMPARE(events.first(), QStringLiteral("cycle.start"));
            QCOMPARE(events.last(), QStringLiteral("cycle.end"));
            QCOMPARE(e->lastChange, std::optional<QString>(QStringLiteral("lc-1")));
            QCOMPARE(_server->requestsTo(kLastChangePath).size(), 1);
            // No ETag has been received yet, so the first request must not carry a condition.
            QVERIFY(_server->requestsTo(kLastChangePath).first().header("if-none-match").isEmpty());
            QVERIFY(!e->rateLimitedUntil);
            const SyncState state = _scope->read(syncStateProvider);
            QVERIFY(!state.isSyncing);
            QVERIFY(state.lastSyncAt.has_value());
            QVERIFY(!state.error);
        } else {
            QVERIFY2(events.contains(QStringLiteral("cycle.skipped:") + reason), qPrintable(events.join(u',')));
            // One skip, one reason: the cycle stops at the first guard that holds and does not go
            // on to trace the others.
            QCOMPARE(events.filter(QStringLiteral("cycle.skipped")).size(), 1);
            QVERIFY(_pull->calls.isEmpty());
            QVERIFY(_server->requestsTo(kLastChangePath).isEmpty());
        }
        if (reason == QLatin1String("unauthenticated")) {
            // Start and end are traced, but a cycle that did no work sets no cool-down: the cycle
            // right after the sign-in pulls at once.
            QCOMPARE(events, (QStringList{"cycle.start", "cycle.skipped:unauthenticated", "cycle.end"}));
            QVERIFY(!e->isSyncing);
            QVERIFY(!e->lastSyncEnd);
            signIn(kTenantA);
            run(e->fullSync());
            QVERIFY(!traceEvents().contains(QStringLiteral("cycle.skipped:cooldown")));
            QCOMPARE(_pull->calls, QStringList{QStringLiteral("all:") + kTenantA});
        }
    }

    // Column pushed: whether a push ran 5 seconds after the entry was queued.
    void pushAfterEnqueue_data()
    {
        QTest::addColumn<QString>("when");
        QTest::addColumn<bool>("pushed");

        QTest::newRow("online, nothing holds") << "" << true;
        // A running pull does not hold back a push, unlike a pause or a rate limit.
        QTest::newRow("a cycle is pulling") << "syncing" << true;
        QTest::newRow("offline when queued") << "offline" << false;
        QTest::newRow("paused when queued") << "paused-before" << false;
        QTest::newRow("paused during the wait") << "paused-during" << false;
        // The limit ends after 2 seconds, 3 seconds before the push would be due. There is still
        // no push, because the limit held when the entry was queued and no wait was started.
        QTest::newRow("rate limit ending before the 5 s") << "limited-before" << false;
        QTest::newRow("rate limited during the wait") << "limited-during" << false;
        QTest::newRow("rate limit over when queued") << "limit-expired" << true;
    }

    // States set before the entry is queued meet the test made at queueing; those set after it
    // meet the test made when the 5 seconds are up. The entry's status then tells whether a push
    // ran.
    void pushAfterEnqueue()
    {
        QFETCH(QString, when);
        QFETCH(bool, pushed);

        signIn(kTenantA);
        auto e = engine();
        e->isSyncing = when == QLatin1String("syncing");
        if (when == QLatin1String("offline"))
            _monitor->setOnline(false);
        if (when == QLatin1String("paused-before"))
            e->pause();
        if (when == QLatin1String("limited-before"))
            e->rateLimitedUntil = _clock->now().addSecs(2);
        if (when == QLatin1String("limit-expired"))
            e->rateLimitedUntil = _clock->now().addSecs(-1);
        const qint64 id = queueOrphan();
        if (when == QLatin1String("paused-during"))
            e->pause();
        if (when == QLatin1String("limited-during"))
            e->rateLimitedUntil = _clock->now().addSecs(60);

        // Moves the clock alone: a push may still be waiting for its last millisecond, and
        // advance() would wait for an idle session that cannot come.
        _clock->advance(4'999ms);
        QCOMPARE(statusOf(id), QStringLiteral("in_progress"));
        advance(1ms);
        // Any other status counts as a push, since the entry is first put back and may then be
        // sent and completed in the same run.
        QCOMPARE(statusOf(id) != QLatin1String("in_progress"), pushed);
        QVERIFY(_pull->calls.isEmpty());
    }

    // Checkout pauses the engine, so the 5-second push of a sale queued meanwhile never runs; the
    // resume starts it again: the push follows 5 seconds after the pause ends. A resume with nothing
    // queued sends nothing.
    void aPushFollowsTheResumeWhenEntriesWait_data()
    {
        QTest::addColumn<bool>("queued");
        QTest::newRow("an entry queued while paused") << true;
        QTest::newRow("nothing queued") << false;
    }

    // The entry is queued as an ordinary pending one here, because the test counts the request
    // that reaches the server and not the repair of an old claim.
    void aPushFollowsTheResumeWhenEntriesWait()
    {
        QFETCH(bool, queued);
        signIn(kTenantA);
        auto e = engine();
        e->pause();
        qint64 id = 0;
        if (queued) {
            std::shared_ptr<SyncQueueDao> queue = _scope->read(syncQueueDaoProvider);
            finish(queue->enqueue(*db(), QStringLiteral("brand"), QStringLiteral("b-1"), QStringLiteral("create"),
                                  QStringLiteral("{\"name\":\"Acme\"}"), QStringLiteral("/brand/store"),
                                  QStringLiteral("POST")));
            id = result(db()->customSelect(QStringLiteral("SELECT MAX(id) AS id FROM sync_queue")).getSingle())
                     .read<qint64>(u"id");
        }
        // Twelve times the push's wait: a push started in spite of the pause would have been sent
        // by now.
        advance(60s);
        QVERIFY(_server->requestsTo(QStringLiteral("/api/v1/brand/store")).isEmpty());
        e->resume();
        if (!queued) {
            QTRY_VERIFY_WITH_TIMEOUT(sessionTasks()->isIdle(), kSlowMs);
            // With nothing queued the resume leaves no timer on the clock at all.
            QCOMPARE(_clock->nextDueIn(), std::nullopt);
            return;
        }
        // The resume first has to find the waiting entry, so its timer appears a little later. The
        // clock must not move before that, or the 5 seconds would be counted from a later time.
        QTRY_VERIFY_WITH_TIMEOUT(_clock->nextDueIn().has_value(), kSlowMs);
        _clock->advance(4'999ms);
        QCOMPARE(statusOf(id), QStringLiteral("pending"));
        advance(1ms);
        QCOMPARE(_server->requestsTo(QStringLiteral("/api/v1/brand/store")).size(), 1);
    }

    // Covers a return that starts a cycle and one that falls into the cool-down. The second is
    // used up, not put off until the cool-down ends.
    void cycleFiveSecondsAfterConnectivityReturns()
    {
        signIn(kTenantA);
        auto e = engine();
        // The first value after start never starts a cycle.
        _monitor->setOnline(false);
        _monitor->setOnline(true);
        _clock->advance(4'999ms);
        QVERIFY(_pull->calls.isEmpty());
        advance(1ms);
        QCOMPARE(_pull->calls.size(), 1);

        // Back 20 seconds after that cycle ended: the cool-down holds it, and the return is spent.
        _monitor->setOnline(false);
        // The last cycle ended 15 seconds ago after this step, and 20 seconds ago when the next
        // wait is over, which is still inside the 30 seconds.
        advance(15s);
        _monitor->setOnline(true);
        advance(5s);
        QCOMPARE(_pull->calls.size(), 1);
        // The cool-down is long past now, 80 seconds after the cycle, and still nothing is pulled:
        // the earlier return is not remembered.
        advance(60s);
        QCOMPARE(_pull->calls.size(), 1);
        QVERIFY(!e->wasOffline);
    }

    // Plays six polls. Five bring no change and stretch the interval, the sixth brings one, pulls
    // what it names and sets the interval back to 30 seconds.
    void pollDoublesWhileNothingChangesAndPullsWhatChanged()
    {
        signIn(kTenantA);
        auto e = engine();
        run(e->fullSync()); // the last change is now "lc-1"
        QCOMPARE(e->lastChange, std::optional<QString>(QStringLiteral("lc-1")));
        // Sets the cursors the sixth answer is compared with: products was pulled up to 2024-01-01
        // and changed on 2024-02-01, so it is behind; the mark of orders equals its cursor, so it
        // is not pulled.
        QVERIFY(QCoro::waitFor(_env->preferences().setString(QStringLiteral("sync_ts_products"), QStringLiteral("2024-01-01"))));
        QVERIFY(QCoro::waitFor(_env->preferences().setString(QStringLiteral("sync_ts_orders"), QStringLiteral("2024-03-01"))));
        _pull->calls.clear();
        _server->clearRequests();

        int asked = 0;
        // The first answer repeats the known "lc-1" and brings an ETag, the next four are 304
        // without a body, and the sixth reports a change. Both kinds of "nothing new" must
        // lengthen the interval.
        _server->onHandler("GET", kLastChangePath, [&asked](const RecordedRequest &) {
            ++asked;
            if (asked == 1)
                return ScriptedResponse::json(200, object({{"last_change", "lc-1"}})).withHeader("ETag", "\"e1\"");
            if (asked <= 5)
                return ScriptedResponse::text(304, QByteArray());
            Json changes = object({{"products", "2024-02-01"}, {"orders", "2024-03-01"}});
            return ScriptedResponse::json(200, object({{"last_change", "lc-2"}, {"changes", changes}}));
        });

        e->startPeriodicSync();
        // The poll's wait is not counted as session work: the session is idle here although the
        // timer of 30 seconds is pending.
        QTRY_VERIFY_WITH_TIMEOUT(sessionTasks()->isIdle(), kSlowMs);
        QCOMPARE(e->pollIntervalSeconds, 30);
        // The interval after each poll: 30 doubles to 60, 120 and 240, then 480 is cut to the cap
        // of 300, where it stays.
        const QList<int> expected{60, 120, 240, 300, 300};
        int wait = 30;
        for (int tick = 0; tick < expected.size(); ++tick) {
            QCOMPARE(_clock->nextDueIn(), std::optional<std::chrono::milliseconds>(std::chrono::seconds(wait)));
            advance(std::chrono::seconds(wait));
            QTRY_COMPARE_WITH_TIMEOUT(asked, tick + 1, kSlowMs);
            QTRY_VERIFY_WITH_TIMEOUT(sessionTasks()->isIdle(), kSlowMs);
            QCOMPARE(e->pollIntervalSeconds, expected[tick]);
            wait = expected[tick];
        }
        const auto requests = _server->requestsTo(kLastChangePath);
        QVERIFY(requests.first().header("if-none-match").isEmpty());
        // The tag goes back exactly as it came, quotes included.
        QCOMPARE(requests.at(1).header("if-none-match"), QByteArray("\"e1\""));
        QVERIFY(_pull->calls.isEmpty());

        // A change: only the entity whose mark passed its cursor is pulled, then the deletions.
        advance(std::chrono::seconds(wait));
        QTRY_COMPARE_WITH_TIMEOUT(asked, 6, kSlowMs);
        QTRY_VERIFY_WITH_TIMEOUT(sessionTasks()->isIdle(), kSlowMs);
        QCOMPARE(_pull->calls, (QStringList{"entity:products", "deletions"}));
        QCOMPARE(e->pollIntervalSeconds, 30);
        QCOMPARE(e->lastChange, std::optional<QString>(QStringLiteral("lc-2")));
        QCOMPARE(_clock->nextDueIn(), std::optional<std::chrono::milliseconds>(30s));
        const SyncState state = _scope->read(syncStateProvider);
        QVERIFY(!state.isSyncing);
        QCOMPARE(state.progress, 100);
        QVERIFY(!e->isSyncing);

        e->stopPeriodicSync();
        QCOMPARE(_clock->nextDueIn(), std::nullopt);
    }

    // Three requests for the same entity give two pulls: the first runs, and the two that arrive
    // meanwhile are joined into one more pull after it, so a change made during the first is not
    // lost.
    void entityPullsCoalesce()
    {
        signIn(kTenantA);
        auto e = engine();
        _pull->entityTime = 1s;
        for (int i = 0; i < 3; ++i)
            e->startSessionTask(QStringLiteral("entity"), [e] { return e->syncEntityByName(QStringLiteral("orders")); });
        QVERIFY(e->isPulling);
        QTRY_COMPARE_WITH_TIMEOUT(_pull->calls, QStringList{"entity:orders"}, kSlowMs);
        // Ends the first pull. The second starts at once and sleeps on the clock in its turn, so
        // waiting for an idle session here would time out.
        _clock->advance(1s);
        QTRY_COMPARE_WITH_TIMEOUT(_pull->calls.size(), 2, kSlowMs);
        advance(1s);
        QTRY_VERIFY_WITH_TIMEOUT(sessionTasks()->isIdle(), kSlowMs);
        QCOMPARE(_pull->calls, (QStringList{"entity:orders", "entity:orders"}));
        QVERIFY(!e->isPulling);
        QVERIFY(e->entitiesInFlight.isEmpty());
    }

    // Checkout and the reconciliation both pause: one holder's resume must not release the other.
    void pauseIsCountedPerHolder()
    {
        auto e = engine();
        e->pause();
        e->pause();
        // Two pauses are held, so this leaves one and the engine stays paused; the next resume
        // brings the count to zero. If the stray one further down took it to -1, the pause after
        // it would reach 0 and hold nothing.
        e->resume();
        QVERIFY(e->paused());
        e->resume();
        QVERIFY(!e->paused());
        e->resume(); // a stray resume leaves no credit for the next pause
        e->pause();
        QVERIFY(e->paused());
    }

    // Each notice doubles the pause: 10, 20 and 40 seconds, then 80 is cut to 60. The clock stands
    // still meanwhile, so each value is measured from the same moment.
    void rateLimitBacksOffUntilACycleEnds()
    {
        signIn(kTenantA);
        auto e = engine();
        QList<qint64> pauses;
        for (int i = 0; i < 5; ++i) {
            e->notifyRateLimited();
            pauses << _clock->now().secsTo(*e->rateLimitedUntil);
        }
        QCOMPARE(pauses, (QList<qint64>{10, 20, 40, 60, 60}));
        // One second more than the longest pause, so the cycle is let through. Its end takes the
        // next pause back to 10 seconds.
        advance(61s);
        run(e->fullSync());
        e->notifyRateLimited();
        QCOMPARE(_clock->now().secsTo(*e->rateLimitedUntil), 10);
    }

    void signOutStopsEveryTimerAndRequest()
    {
        signIn(kTenantA);
        auto e = engine();
        run(e->fullSync());
        // If it were kept, this answer would replace the last change and report products as
        // changed, so any trace of it after the sign-out would show.
        _server->on("GET", kLastChangePath,
                    ScriptedResponse::json(200, object({{"last_change", "lc-late"}, {"changes", object({{"products", "z"}})}}), 400));
        _pull->calls.clear();
        e->startPeriodicSync();
        QTRY_VERIFY_WITH_TIMEOUT(sessionTasks()->isIdle(), kSlowMs);
        _clock->advance(30s); // the poll's request is now on its way
        // Two requests: one from the full cycle above and one from the poll.
        QTRY_COMPARE_WITH_TIMEOUT(_server->requestsTo(kLastChangePath).size(), 2, kSlowMs);
        queueOrphan();                     // a push waits 5 seconds
        _monitor->setOnline(false);        // and a cycle 5 seconds after the return
        _monitor->setOnline(true);
        QVERIFY(_clock->pendingCount() >= 2);

        signOut();
        QTRY_VERIFY_WITH_TIMEOUT(sessionTasks()->isIdle(), kSlowMs);
        QCOMPARE(_clock->pendingCount(), 0);
        QVERIFY(!e->isPolling());
        QVERIFY(!e->isBusy());
        // The poll's answer came after the sign-out: nothing of it was kept or pulled.
        QCOMPARE(e->lastChange, std::nullopt);
        QVERIFY(_pull->calls.isEmpty());
        // Twice the longest poll interval, and far beyond the two waits of 5 seconds: a timer that
        // outlived the sign-out would have sent something.
        advance(600s);
        QCOMPARE(_server->requestsTo(kLastChangePath).size(), 2);
        QVERIFY(_pull->calls.isEmpty());
    }

    // Tenant A's cycle binds the database to A. Under tenant B the cycle, the push and the single
    // pull must then all stop before any request, until the old file is set aside and a new one is
    // bound to B.
    void secondTenantGetsNothingOfTheFirst()
    {
        signIn(kTenantA);
        auto e = engine();
        run(e->fullSync());
        QCOMPARE(_pull->calls, QStringList{QStringLiteral("all:") + kTenantA});
        const qint64 entry = queueOrphan();
        const QString file = appDatabaseFilePath();

        signOut();
        signIn(kTenantB);
        _server->clearRequests();
        _pull->calls.clear();
        run(e->fullSync());
        run(e->pushPending());
        run(e->syncEntityByName(QStringLiteral("products")));
        QVERIFY(_server->requests().isEmpty());
        QVERIFY(_pull->calls.isEmpty());
        QCOMPARE(statusOf(entry), QStringLiteral("in_progress")); // no push step touched it
        const SyncState blocked = _scope->read(syncStateProvider);
        // The message names the tenant the file belongs to, which tells the user whose data is in
        // the way.
        QVERIFY(blocked.error && blocked.error->contains(kTenantA));
        QVERIFY(traceEvents().contains(QStringLiteral("cycle.skipped:tenant_mismatch")));

        // Set aside: the old file keeps tenant A's entry, the new one starts empty and belongs to B.
        QVERIFY(QCoro::waitFor(_env->preferences().setString(QStringLiteral("sync_ts_products"), QStringLiteral("x"))));
        // Returns the path the old file now has. The scope gives the new database from here on, so
        // statusOf() below no longer finds the entry.
        const QString aside = result(TenantBinding::setAside(_scope.get(), kTenantB));
        QVERIFY(QFile::exists(aside));
        QVERIFY(aside != file);
        {
            RawDatabase old(aside);
            QCOMPARE(result(old.customSelect(QStringLiteral("SELECT COUNT(*) AS n FROM sync_queue")).getSingle()).read<qint64>(u"n"), 1);
            QCOMPARE(result(old.customSelect(QStringLiteral("SELECT tenant_domain FROM sync_tenant")).getSingle())
                         .read<QString>(u"tenant_domain"),
                     kTenantA);
            QCoro::waitFor(old.close());
        }
        QCOMPARE(statusOf(entry), QStringLiteral("gone"));
        // Tenant A's cursors must go with its data: kept, they would make B's first pull start
        // from A's marks and leave out B's older records.
        QVERIFY(!_env->preferences().contains(QStringLiteral("sync_ts_products")));
        QCOMPARE(result(_scope->read(tenantBindingProvider)->boundTenant()), std::optional<QString>(kTenantB));
        // Goes past the 30-second cool-down, so that it cannot be what holds the cycle of tenant
        // B.
        advance(31s);
        run(e->fullSync());
        QCOMPARE(_pull->calls, QStringList{QStringLiteral("all:") + kTenantB});
    }
};

VELMORA_TEST_GUILESS_MAIN(SyncEngineTest)
#include "tst_sync_engine.moc"
