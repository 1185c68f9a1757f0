#include "app_lifecycle.h"
#include "app_listeners.h"
#include "core/backup/backup_scheduler.h"
#include "core/backup/local_backup_providers.h"
#include "core/db/app_database.h"
#include "core/platform/app_paths.h"
#include "core/platform/clock.h"
#include "core/platform/debug_log.h"
#include "core/platform/task_group.h"
#include "core/router/app_router.h"
#include "core/sync/repairs/sync_maintenance.h"
#include "core/utils/device_info.h"
#include "support/fake_tenant_server.h"
#include "support/migrated_database.h"
#include "support/test_environment.h"
#include "velmora_app.h"
#include "support/test_main.h"

#include <QDir>
#include <QTest>


// Waits on work of the database thread and the local server; generous for a loaded machine
// under the sanitizers.
constexpr int kSlowMs = 30000;

using namespace velmora;
using namespace std::chrono_literals;

namespace {

// A tenant on this machine that refuses every connection: the signed-in program's sync requests
// end at once instead of leaving the machine.
QString refusedTenant()
{
    return QStringLiteral("127.0.0.1:") + QString::number(test::unusedLocalPort());
}

class CountingScheduler : public BackupScheduler {
public:
    int *started, *paused, *disposed;
    CountingScheduler(int *s, int *p, int *d) : started(s), paused(p), disposed(d) {}
    void start(ProviderScope *) override { ++*started; }
    QCoro::Task<void> onAppPaused(ProviderScope *) override
    {
        ++*paused;
        co_return;
    }
    void dispose() override { ++*disposed; }
};

// A forced check that never ends by itself: it sleeps for an hour on the clock.
class EndlessScheduler : public BackupScheduler {
public:
    explicit EndlessScheduler(std::shared_ptr<Clock> clock) : _clock(std::move(clock)) {}
    void start(ProviderScope *) override {}
    QCoro::Task<void> onAppPaused(ProviderScope *) override
    {
        auto clock = _clock;
        auto wait = clock->sleep(1h);
        co_await wait;
    }

private:
    std::shared_ptr<Clock> _clock;
};

bool insertPendingRow(ProviderScope &scope)
{
    auto db = scope.read(appDatabaseProvider);
    auto insert = db->customUpdate(
        QStringLiteral("INSERT INTO sync_queue (entity_type, entity_id, operation, payload, endpoint, method) "
                       "VALUES ('contact', 'c1', 'create', '{}', '/contacts', 'POST')"),
        {}, TableSet{"sync_queue"});
    return QCoro::waitFor(insert) == 1;
}

QStringList backupFiles()
{
    return QDir(AppPaths::documentsDir() + QStringLiteral("/velmora"))
        .entryList({QStringLiteral("velmora_backup_*.db")}, QDir::Files);
}

int countLines(const DebugLogCapture &log, const QString &prefix)
{
    int n = 0;
    for (const QString &l : log.lines())
        n += l.startsWith(prefix) ? 1 : 0;
    return n;
}

} // namespace

Q_DECLARE_METATYPE(AppLifecycleState)

class VelmoraAppTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void lifecycle_data()
    {
        QTest::addColumn<AppLifecycleState>("state");
        QTest::addColumn<int>("forcedChecks");
        QTest::newRow("paused") << AppLifecycleState::paused << 1;
        QTest::newRow("detached") << AppLifecycleState::detached << 1;
        QTest::newRow("inactive") << AppLifecycleState::inactive << 0;
        QTest::newRow("hidden") << AppLifecycleState::hidden << 0;
    }

    void lifecycle()
    {
        QFETCH(AppLifecycleState, state);
        QFETCH(int, forcedChecks);
        test::TestEnvironment env;
        ProviderScope scope;
        int started = 0, paused = 0, disposed = 0;
        {
            VelmoraApp::Options options;
            options.backupScheduler = std::make_unique<CountingScheduler>(&started, &paused, &disposed);
            VelmoraApp app(scope, std::move(options));
            QCOMPARE(started, 1);
            AppLifecycle::instance().report(state);
            QCOMPARE(paused, forcedChecks);
            AppLifecycle::instance().report(AppLifecycleState::resumed);
            QCOMPARE(paused, forcedChecks);
            QCOMPARE(disposed, 0);
        }
        QCOMPARE(disposed, 1);
        // A removed root hears nothing.
        AppLifecycle::instance().report(AppLifecycleState::paused);
        AppLifecycle::instance().report(AppLifecycleState::resumed);
        QCOMPARE(paused, forcedChecks);
        scope.disposeAll();
    }

    // The program's own scheduler forces a check only while somebody is signed in: with a change
    // waiting, the forced check writes a backup at once.
    void forcedBackupCheckOnlyWhileSignedIn()
    {
        test::TestEnvironment env;
        QVERIFY(test::copyMigratedDatabase());
        // Time stands still: nothing but the forced check runs.
        ProviderScope scope({clockProvider.overrideWithValue(std::make_shared<ManualClock>())});
        QTRY_VERIFY_WITH_TIMEOUT(!scope.read(authStateProvider).isLoading, kSlowMs);
        QVERIFY(insertPendingRow(scope));
        VelmoraApp app(scope);
        AppLifecycle::instance().report(AppLifecycleState::paused);
        AppLifecycle::instance().report(AppLifecycleState::resumed);
        auto background = scope.read(backgroundTasksProvider);
        QTRY_VERIFY_WITH_TIMEOUT(background->isIdle(), kSlowMs);
        QCOMPARE(backupFiles().size(), 0);
        QCoro::waitFor(scope.notifier(authStateProvider)->setAuth(refusedTenant(), QStringLiteral("t")));
        AppLifecycle::instance().report(AppLifecycleState::detached);
        AppLifecycle::instance().report(AppLifecycleState::resumed);
        QTRY_COMPARE_WITH_TIMEOUT(backupFiles().size(), 1, kSlowMs);
        QTRY_VERIFY_WITH_TIMEOUT(background->isIdle(), kSlowMs);
        scope.disposeAll();
    }

    // Closing the window while signed in holds the close until the forced backup has been written.
    void closingWaitsForTheForcedBackup()
    {
        test::TestEnvironment env;
        QVERIFY(test::copyMigratedDatabase());
        auto clock = std::make_shared<ManualClock>();
        ProviderScope scope({clockProvider.overrideWithValue(clock)});
        QTRY_VERIFY_WITH_TIMEOUT(!scope.read(authStateProvider).isLoading, kSlowMs);
        QCoro::waitFor(scope.notifier(authStateProvider)->setAuth(refusedTenant(), QStringLiteral("t")));
        QVERIFY(insertPendingRow(scope));
        VelmoraApp app(scope);
        app.show();
        QVERIFY(!app.close());
        QVERIFY(app.isWaitingToQuit());
        QVERIFY(app.isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!app.isVisible(), kSlowMs);
        QCOMPARE(backupFiles().size(), 1);
        QVERIFY(!app.isWaitingToQuit());
        // The quit that follows the close does not force a second one.
        AppLifecycle::instance().report(AppLifecycleState::detached);
        AppLifecycle::instance().report(AppLifecycleState::resumed);
        QTRY_VERIFY_WITH_TIMEOUT(scope.read(backgroundTasksProvider)->isIdle(), kSlowMs);
        QCOMPARE(backupFiles().size(), 1);
        scope.disposeAll();
    }

    // A check that does not end holds the close for at most the limit.
    void closingWaitsAtMostTheLimit()
    {
        test::TestEnvironment env;
        auto clock = std::make_shared<ManualClock>();
        ProviderScope scope({clockProvider.overrideWithValue(clock)});
        QTRY_VERIFY_WITH_TIMEOUT(!scope.read(authStateProvider).isLoading, kSlowMs);
        QCoro::waitFor(scope.notifier(authStateProvider)->setAuth(refusedTenant(), QStringLiteral("t")));
        QCOMPARE(VelmoraApp::Options{}.quitWaitLimit, std::chrono::milliseconds(60s));
        VelmoraApp::Options options;
        options.backupScheduler = std::make_unique<EndlessScheduler>(clock);
        // Short enough that nothing else the root starts on the clock comes due meanwhile.
        options.quitWaitLimit = 900ms;
        options.autoReconcileDelay = 1h;
        VelmoraApp app(scope, std::move(options));
        app.show();
        QVERIFY(!app.close());
        clock->advance(899ms);
        QVERIFY(app.isVisible());
        QVERIFY(!app.close()); // a second close waits for the same check
        clock->advance(1ms);
        QVERIFY(!app.isVisible());
        // The check still sleeps; it ends here, or its frames would outlive the test.
        clock->advance(1h);
        scope.disposeAll();
    }

    // Signed out there is nothing to wait for.
    void closingSignedOutClosesAtOnce()
    {
        test::TestEnvironment env;
        ProviderScope scope;
        QTRY_VERIFY_WITH_TIMEOUT(!scope.read(authStateProvider).isLoading, kSlowMs);
        VelmoraApp app(scope);
        app.show();
        QVERIFY(app.close());
        QVERIFY(!app.isVisible());
        scope.disposeAll();
    }

    void startsTheSyncStartUpWorkAndTheCleanUpOnlyWhileMounted()
    {
        test::TestEnvironment env;
        auto clock = std::make_shared<ManualClock>();
        ProviderScope scope({clockProvider.overrideWithValue(clock)});
        DebugLogCapture log;
        const QString repaired = QStringLiteral("RepairMigration: Phase 8 repair marked done.");
        const QString cleanUp = QStringLiteral("AutoReconciler: starting");
        const QString cleanedUp = QStringLiteral("AutoReconciler: done");
        auto background = scope.read(backgroundTasksProvider);
        {
            VelmoraApp app(scope);
            QTRY_COMPARE_WITH_TIMEOUT(countLines(log, repaired), 1, kSlowMs);
            QTRY_VERIFY_WITH_TIMEOUT(background->isIdle(), kSlowMs);
            clock->advance(VelmoraApp::Options{}.autoReconcileDelay - 1ms);
            QCOMPARE(countLines(log, cleanUp), 0);
            clock->advance(1ms);
            QTRY_COMPARE_WITH_TIMEOUT(countLines(log, cleanedUp), 1, kSlowMs);
            QTRY_VERIFY_WITH_TIMEOUT(background->isIdle(), kSlowMs);
        }
        {
            VelmoraApp app(scope);
            // The clean-up's timer and the cycle 2 seconds after the repairs, which clear nothing now.
            QTRY_COMPARE_WITH_TIMEOUT(clock->pendingCount(), 2, kSlowMs);
            QTRY_VERIFY_WITH_TIMEOUT(background->isIdle(), kSlowMs);
            QCOMPARE(countLines(log, repaired), 1);
        } // closed before the clean-up was due
        QCOMPARE(clock->pendingCount(), 1);
        clock->advance(1h);
        QCOMPARE(countLines(log, cleanUp), 1);
        QVERIFY(background->isIdle());
        scope.disposeAll();
    }

    void syncTraceFollowsTheSignedInTenant()
    {
        test::TestEnvironment env;
        QCoro::waitFor(DeviceInfo::init());
        ProviderScope scope;
        DebugLogCapture log;
        auto auth = scope.notifier(authStateProvider);
        readRootListeners(scope);
        QTRY_VERIFY_WITH_TIMEOUT(!scope.read(authStateProvider).isLoading, kSlowMs);
        const QString prefix = QStringLiteral("SyncTrace: ");
        QCOMPARE(countLines(log, prefix), 0); // no tenant before, none now

        const QString tenant = refusedTenant();
        QCoro::waitFor(auth->setAuth(tenant, QStringLiteral("t1")));
        QCOMPARE(countLines(log, prefix), 1);
        QCOMPARE(syncTrace.tenantDomain(), std::optional<QString>(tenant));
        QCOMPARE(syncTrace.deviceId(), DeviceInfo::deviceId());

        QVERIFY(QCoro::waitFor(auth->updateToken(QStringLiteral("t2"), QStringLiteral("t1")))); // same tenant
        QCOMPARE(countLines(log, prefix), 1);

        QCoro::waitFor(auth->setAuth(QStringLiteral("other.velmora.example"), QStringLiteral("t3")));
        QCOMPARE(countLines(log, prefix), 2);
        QCOMPARE(syncTrace.tenantDomain(), std::optional<QString>(QStringLiteral("other.velmora.example")));

        QCoro::waitFor(auth->logout());
        QCOMPARE(countLines(log, prefix), 3);
        QCOMPARE(syncTrace.tenantDomain(), std::nullopt);
        scope.disposeAll();
    }

    // A sign-in stored from an earlier run: the trace learns the tenant once it has been read.
    void syncTraceLearnsAStoredTenant()
    {
        test::TestEnvironment env;
        QVERIFY(QCoro::waitFor(env.secureStorage().write(QStringLiteral("auth_token"), QStringLiteral("t"))));
        QVERIFY(QCoro::waitFor(env.secureStorage().write(QStringLiteral("tenant_domain"), QStringLiteral("saved.velmora.example"))));
        ProviderScope scope;
        readRootListeners(scope);
        QTRY_COMPARE_WITH_TIMEOUT(syncTrace.tenantDomain(), std::optional<QString>(QStringLiteral("saved.velmora.example")), kSlowMs);
        scope.disposeAll();
    }
};

VELMORA_TEST_MAIN(VelmoraAppTest)
#include "tst_velmora_app.moc"
