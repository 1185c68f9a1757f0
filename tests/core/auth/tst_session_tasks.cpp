// The signed-in session's background work: a sign-out or a change of tenant cancels all of it and
// leaves nothing running; a token refresh does not; the next sign-in starts work again.
#include "core/auth/session_tasks.h"
#include "core/platform/clock.h"
#include "support/test_environment.h"
#include "support/test_main.h"

#include <QTest>

using namespace velmora;
using namespace std::chrono_literals;

namespace {

// Shared by a poll and its test, so the test can still look at it when the coroutine is gone.
// `ticks` counts finished waits only; `stopped` is set by a cancel and by nothing else.
struct Poll {
    int ticks = 0;
    bool stopped = false;
};

// A poll every 30 s until its token stops it.
QCoro::Task<void> poll(std::shared_ptr<Clock> clock, std::shared_ptr<CancelToken> token, std::shared_ptr<Poll> state)
{
    try {
        for (;;) {
            // The only way out of the loop: a cancelled token makes the wait throw. The tick comes
            // after the wait, so a wait cut short is not counted.
            auto wait = clock->sleep(30s, token);
            co_await wait;
            ++state->ticks;
        }
    } catch (const CancelledError &) {
        state->stopped = true;
    }
}

QCoro::Task<void> drain(std::shared_ptr<TaskGroup> group, std::shared_ptr<bool> drained)
{
    auto wait = group->drained();
    co_await wait;
    *drained = true;
}

// The order of the members matters: the scope's override uses the clock, and the scope goes before
// the clock and the environment do.
struct Fixture {
    test::TestEnvironment env;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    ProviderScope scope{{clockProvider.overrideWithValue(clock)}};

    Fixture()
    {
        // Waits for the stored sign-in state to be loaded, so that a test's setAuth does not
        // overlap with it.
        QTRY_VERIFY(!scope.read(authStateProvider).isLoading);
    }
    void run(QCoro::Task<void> task) { QCoro::waitFor(std::move(task)); }
    std::shared_ptr<Poll> startPoll()
    {
        auto state = std::make_shared<Poll>();
        auto clk = scope.read(clockProvider);
        // The group hands in the token that it cancels later. The clock and the state are captured
        // by value, as shared pointers.
        scope.read(sessionTasksProvider)->start([clk, state](std::shared_ptr<CancelToken> token) {
            return poll(clk, std::move(token), state);
        });
        return state;
    }
};

} // namespace

class SessionTasksTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void signOutCancelsEverythingAndLeavesNothingRunning()
    {
        Fixture f;
        f.run(f.scope.notifier(authStateProvider)->setAuth(QStringLiteral("shop.example.org"), QStringLiteral("t1")));
        auto group = f.scope.read(sessionTasksProvider);
        auto first = f.startPoll();
        auto second = f.startPoll();
        // Ticks fall at 30 s and 60 s; the third would be due at 90 s.
        f.clock->advance(61s);
        QCOMPARE(first->ticks, 2);

        // A refreshed token is the same session.
        QVERIFY(QCoro::waitFor(f.scope.notifier(authStateProvider)->updateToken(QStringLiteral("t2"), QStringLiteral("t1"))));
        QCOMPARE(group->runningCount(), 2);

        f.run(f.scope.notifier(authStateProvider)->logout());
        QVERIFY(first->stopped);
        QVERIFY(second->stopped);
        QVERIFY(group->isIdle());
        auto drained = std::make_shared<bool>(false);
        // Not waited for: on an idle group drained() has to complete at once, so the flag is set
        // before drain() returns.
        drain(group, drained);
        QVERIFY(*drained);
        QCOMPARE(f.clock->pendingCount(), 0);
        // A poll still alive would tick 120 more times in this hour.
        f.clock->advance(1h);
        QCOMPARE(first->ticks, 2);

        // The next sign-in's work runs.
        f.run(f.scope.notifier(authStateProvider)->setAuth(QStringLiteral("shop.example.org"), QStringLiteral("t3")));
        auto next = f.startPoll();
        f.clock->advance(30s);
        QCOMPARE(next->ticks, 1);
        QVERIFY(!next->stopped);
        f.run(f.scope.notifier(authStateProvider)->logout());
        QVERIFY(next->stopped);
    }

    void aChangeOfTenantCancelsTheOldTenantsWork()
    {
        Fixture f;
        f.run(f.scope.notifier(authStateProvider)->setAuth(QStringLiteral("one.example.org"), QStringLiteral("t1")));
        auto old = f.startPoll();
        f.run(f.scope.notifier(authStateProvider)->setAuth(QStringLiteral("two.example.org"), QStringLiteral("t2")));
        // No logout in between: setAuth with another host is enough to cancel.
        QVERIFY(old->stopped);
        auto fresh = f.startPoll();
        f.clock->advance(30s);
        QCOMPARE(fresh->ticks, 1);
        // The clock had not moved before the change, and the 30 s since then belong to the new
        // poll alone.
        QCOMPARE(old->ticks, 0);
        f.scope.disposeAll(); // the end of the scope stops the session's work too
        QVERIFY(fresh->stopped);
    }
};

VELMORA_TEST_GUILESS_MAIN(SessionTasksTest)
#include "tst_session_tasks.moc"
