/*
 * Checks when the backup scheduler acts by itself: each half hour, two minutes after the pending
 * count last rose, and when the app is paused, and only while signed in and switched on. Timers
 * run on the fixture's manual clock, while the database and file work they start takes real time.
 * Results are therefore polled with a timeout, and for "nothing happens" the tests wait a moment
 * and look again. The scheduler is disposed before the fixture, whose scope it uses.
 */
#include "backup_fixture.h"

#include "core/auth/auth_state.h"
#include "core/backup/backup_scheduler.h"
#include "support/test_main.h"

#include <QTest>

using namespace velmora;
using namespace std::chrono_literals;
using test::BackupFixture;

namespace {

// Milliseconds of real time a poll may take before it fails; the manual clock does not affect it.
constexpr int kSlowMs = 30000;

int backupCount()
{
    // The pattern ends in .db, so "velmora_backup_latest.json" is not counted.
    return QDir(BackupFixture::folder()).entryList({QStringLiteral("velmora_backup_*.db")}, QDir::Files).size();
}

void signIn(BackupFixture &f)
{
    QCoro::waitFor(f.scope->notifier(authStateProvider)->setAuth(QStringLiteral("shop.velmora.example"), QStringLiteral("t")));
}

void waitForAuth(BackupFixture &f)
{
    QTRY_VERIFY_WITH_TIMEOUT(!f.scope->read(authStateProvider).isLoading, kSlowMs);
}

} // namespace

class BackupSchedulerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void armedOnlyWhileSignedIn()
    {
        BackupFixture f;
        waitForAuth(f);
        BackupScheduler scheduler;
        // Started while signed out on purpose: the scheduler has to arm itself when the sign-in
        // comes.
        scheduler.start(f.scope.get());
        QVERIFY(!scheduler.isArmed());
        QVERIFY(!scheduler.hasPeriodicTimer());
        QCOMPARE(f.clock->pendingCount(), 0);

        signIn(f);
        QVERIFY(scheduler.isArmed());
        QVERIFY(scheduler.hasPeriodicTimer());
        QVERIFY(scheduler.followsPendingCount());
        QCOMPARE(f.clock->nextDueIn(), std::optional<std::chrono::milliseconds>(30min));
        // A repeated sign-in state keeps the one timer.
        QVERIFY(QCoro::waitFor(f.scope->notifier(authStateProvider)->updateToken(QStringLiteral("t2"), QStringLiteral("t"))));
        QCOMPARE(f.clock->pendingCount(), 1);

        f.addPendingRow();
        // The risen count reaches the scheduler through a watched query, some time after the
        // insert, so it is polled for.
        QTRY_VERIFY_WITH_TIMEOUT(scheduler.hasRiseTimer(), kSlowMs);
        // The half-hour timer and the one for the rise.
        QCOMPARE(f.clock->pendingCount(), 2);
        QCoro::waitFor(f.scope->notifier(authStateProvider)->logout());
        QVERIFY(!scheduler.isArmed());
        QVERIFY(!scheduler.hasPeriodicTimer());
        QVERIFY(!scheduler.hasRiseTimer());
        QVERIFY(!scheduler.followsPendingCount());
        QCOMPARE(f.clock->pendingCount(), 0);
        scheduler.dispose();
    }

    void periodicCheckEveryHalfHour()
    {
        BackupFixture f;
        waitForAuth(f);
        signIn(f);
        BackupScheduler scheduler;
        scheduler.start(f.scope.get());
        // One second short of the interval, to pin the exact moment.
        f.clock->advance(30min - 1s);
        QCOMPARE(backupCount(), 0);
        f.clock->advance(1s);
        QTRY_COMPARE_WITH_TIMEOUT(backupCount(), 1, kSlowMs);
        // The file can show up before the service is done. Waiting here keeps the fixture from
        // closing the database under a running backup.
        QTRY_VERIFY_WITH_TIMEOUT(!f.service()->isBusy(), kSlowMs);
        scheduler.dispose();
    }

    // 0 → 1, then 2 a minute later: one check, 120 seconds after the last rise.
    void checkComesAfterTheLastRise()
    {
        BackupFixture f;
        waitForAuth(f);
        signIn(f);
        BackupScheduler scheduler;
        scheduler.start(f.scope.get());
        f.addPendingRow(QStringLiteral("c1"));
        // nextDueIn gives the nearest timer. Until the rise is noticed that is the half-hour one,
        // so 120 s can only mean the rise timer.
        QTRY_COMPARE_WITH_TIMEOUT(f.clock->nextDueIn(), std::optional<std::chrono::milliseconds>(120s), kSlowMs);
        f.clock->advance(60s);
        f.addPendingRow(QStringLiteral("c2"));
        // Of the first 120 s, 60 are left at this point. Seeing 120 again proves that the second
        // rise restarted the timer, now due 180 s after the start.
        QTRY_COMPARE_WITH_TIMEOUT(f.clock->nextDueIn(), std::optional<std::chrono::milliseconds>(120s), kSlowMs);
        // 60 + 119 = 179 s: the first rise's original time, 120 s, is long past, and the restarted
        // timer is one second away.
        f.clock->advance(119s);
        QTest::qWait(50);
        QCOMPARE(backupCount(), 0);
        f.clock->advance(1s);
        QTRY_COMPARE_WITH_TIMEOUT(backupCount(), 1, kSlowMs);
        QTRY_VERIFY_WITH_TIMEOUT(!f.service()->isBusy(), kSlowMs);
        // Nothing else is due until the half hour.
        QCOMPARE(f.clock->nextDueIn(), std::optional<std::chrono::milliseconds>(30min - 180s));

        // A falling count starts nothing.
        f.exec(QStringLiteral("DELETE FROM sync_queue WHERE entity_id = 'c2'"));
        QTest::qWait(100);
        QCOMPARE(f.clock->pendingCount(), 1);
        scheduler.dispose();
    }

    void switchedOffNothingIsWritten()
    {
        BackupFixture f;
        QVERIFY(QCoro::waitFor(f.env.preferences().setBool(LocalBackupEnabledNotifier::preferenceKey, false)));
        // Makes the next read take up the preference just written, even if the provider was read
        // before.
        f.scope->invalidate(localBackupEnabledProvider);
        waitForAuth(f);
        signIn(f);
        f.addPendingRow();
        BackupScheduler scheduler;
        scheduler.start(f.scope.get());
        QCoro::waitFor(scheduler.onAppPaused(f.scope.get()));
        // Long enough for both timers, the 120 s after a rise and the 30 minutes; the pause above
        // is the third occasion.
        f.clock->advance(31min);
        QTest::qWait(100);
        QCOMPARE(backupCount(), 0);
        scheduler.dispose();
    }

    void pause_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<bool>("pending");
        // Age of the last backup, measured back from the manual clock's time.
        QTest::addColumn<int>("lastAgeSeconds");
        QTest::addColumn<int>("written");
        QTest::newRow("pending, last a minute ago") << true << true << 60 << 1;
        // With nothing pending the age decides: a minute is too recent, 6 h (21600 s) is old
        // enough. With a row pending, a minute does not hold the backup back.
        QTest::newRow("nothing pending, last a minute ago") << true << false << 60 << 0;
        QTest::newRow("nothing pending, last 6 h ago") << true << false << 6 * 3600 << 1;
        QTest::newRow("signed out") << false << true << 6 * 3600 << 0;
    }

    void pause()
    {
        QFETCH(bool, signedIn);
        QFETCH(bool, pending);
        QFETCH(int, lastAgeSeconds);
        QFETCH(int, written);
        BackupFixture f;
        waitForAuth(f);
        if (signedIn)
            signIn(f);
        if (pending)
            f.addPendingRow();
        // Only the manifest is written, no .db file, so the count below starts from zero.
        BackupFixture::writeLatest(f.now().addSecs(-lastAgeSeconds));
        BackupScheduler scheduler;
        scheduler.start(f.scope.get());
        // The returned task covers the whole backup, so the files can be counted without polling.
        QCoro::waitFor(scheduler.onAppPaused(f.scope.get()));
        QCOMPARE(backupCount(), written);
        scheduler.dispose();
    }

    // The newest manifest is read again after an automatic backup.
    void lastBackupFollowsTheBackups()
    {
        BackupFixture f;
        waitForAuth(f);
        signIn(f);
        f.addPendingRow();
        // Read once before the backup, so the provider already holds "none"; a value that was
        // merely kept would fail the check below.
        auto before = f.scope->read(lastBackupProvider);
        QTRY_VERIFY(before.isFinished());
        QVERIFY(!before.result());
        BackupScheduler scheduler;
        scheduler.start(f.scope.get());
        QCoro::waitFor(scheduler.onAppPaused(f.scope.get()));
        auto after = f.scope->read(lastBackupProvider);
        QTRY_VERIFY(after.isFinished());
        const std::optional<BackupManifest> latest = after.result();
        QVERIFY(latest);
        // The one row added above: the manifest must be the one this backup wrote.
        QCOMPARE(latest->pendingSyncCount, 1);
        scheduler.dispose();
    }
};

VELMORA_TEST_GUILESS_MAIN(BackupSchedulerTest)
#include "tst_backup_scheduler.moc"
