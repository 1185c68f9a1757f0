// Owned background work: a task group cancels every task it started through one token, is
// awaited until the last has ended, starts nothing once cancelled and reports failing tasks.
#include "core/platform/clock.h"
#include "core/platform/debug_log.h"
#include "core/platform/task_group.h"
#include "support/test_main.h"

#include <QTest>

using namespace velmora;
using namespace std::chrono_literals;

namespace {

// Held through a shared_ptr by the test and its coroutines, so it stays valid for a coroutine that
// ends late.
struct DrainOutcome {
    int finished = 0;
    int cancelled = 0;
    bool drained = false;
};

// The pointers are taken by value because a coroutine keeps its parameters in its frame;
// references could dangle once it has been suspended.
QCoro::Task<void> awaitDrained(std::shared_ptr<TaskGroup> group, std::shared_ptr<DrainOutcome> out)
{
    auto wait = group->drained();
    co_await wait;
    out->drained = true;
}

// Same shape as awaitDrained, but cancels the group first; the flag is set when the last task has
// ended.
QCoro::Task<void> cancelAndDrain(std::shared_ptr<TaskGroup> group, std::shared_ptr<DrainOutcome> out)
{
    auto wait = group->cancelAndDrain(QStringLiteral("signed out"));
    co_await wait;
    out->drained = true;
}

} // namespace

class TaskGroupTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cancelEndsTheWaitsAndDrainedWaitsForTheLastTask()
    {
        auto clock = std::make_shared<ManualClock>();
        auto group = std::make_shared<TaskGroup>(QStringLiteral("session"));
        auto out = std::make_shared<DrainOutcome>();
        for (int i = 0; i < 3; ++i) {
            QVERIFY(group->start([clock, out](std::shared_ptr<CancelToken> token) -> QCoro::Task<void> {
                try {
                    auto wait = clock->sleep(1h, token);
                    co_await wait;
                    ++out->finished;
                } catch (const CancelledError &) {
                    // The task handles the cancellation itself and so ends normally, with one
                    // count for each cancelled wait.
                    ++out->cancelled;
                }
            }));
        }
        // Work that does not carry the token runs to its end; draining waits for it.
        group->start([clock, out]() -> QCoro::Task<void> {
            auto wait = clock->sleep(5s);
            co_await wait;
            ++out->finished;
        });
        QCOMPARE(group->runningCount(), 4);

        // A QCoro task starts at once and runs until it first has to wait, so the returned task
        // can be dropped. The three sleeps have already ended by the next line, while the sleep
        // without a token keeps the group undrained.
        cancelAndDrain(group, out);
        QCOMPARE(out->cancelled, 3);
        QCOMPARE(group->runningCount(), 1);
        QVERIFY(!out->drained);

        // Ends the 5 s sleep, the last running task, and that lets the drain finish in the same
        // call.
        clock->advance(5s);
        QCOMPARE(out->finished, 1);
        QVERIFY(out->drained);
        QVERIFY(group->isIdle());
        // The cancelled one-hour sleeps must be gone from the clock too, although their time never
        // came.
        QCOMPARE(clock->pendingCount(), 0);
    }

    void drainedOfAnIdleGroupEndsAtOnce()
    {
        auto group = std::make_shared<TaskGroup>();
        auto out = std::make_shared<DrainOutcome>();
        awaitDrained(group, out);
        // No events are run and no clock is advanced: the wait has to complete within the call.
        QVERIFY(out->drained);
    }

    void aCancelledGroupStartsNothingUntilReset()
    {
        TaskGroup group;
        group.cancel();
        int calls = 0;
        // start() returns false and does not even call the callable, so no part of the work runs.
        QVERIFY(!group.start([&calls]() -> QCoro::Task<void> {
            ++calls;
            co_return;
        }));
        QCOMPARE(calls, 0);
        QVERIFY(group.isIdle());

        // Kept across the reset to show that the group gets a new token and does not revive the
        // old one.
        const auto oldToken = group.token();
        group.reset();
        QVERIFY(!group.isCancelled());
        QVERIFY(oldToken->isCancelled()); // work started before keeps the cancelled one
        QVERIFY(group.start([&calls]() -> QCoro::Task<void> {
            ++calls;
            co_return;
        }));
        QCOMPARE(calls, 1);
    }

    void aFailingTaskIsReported_data()
    {
        QTest::addColumn<bool>("cancelFirst");
        QTest::addColumn<QString>("line");
        // The line is built from the group's name "sync", the task's name "push" and the text of
        // the exception.
        QTest::newRow("failure") << false << QStringLiteral("TaskGroup: sync: push failed: server said no");
        QTest::newRow("after cancellation")
            << true << QStringLiteral("TaskGroup: sync: push stopped on cancellation: cancelled: signed out");
    }

    void aFailingTaskIsReported()
    {
        QFETCH(bool, cancelFirst);
        QFETCH(QString, line);
        DebugLogCapture log;
        auto clock = std::make_shared<ManualClock>();
        TaskGroup group(QStringLiteral("sync"));
        // Returns an int, so a task with a result can be started as well as one without.
        group.start(QStringLiteral("push"), [clock](std::shared_ptr<CancelToken> token) -> QCoro::Task<int> {
            auto wait = clock->sleep(1s, token);
            co_await wait;
            throw std::runtime_error("server said no");
            co_return 1;
        });
        // Cancelling ends the sleep with an exception before the throw below it is reached, so the
        // log carries the reason for the cancellation. Advancing the clock lets the task go on to
        // its own error.
        if (cancelFirst)
            group.cancel(QStringLiteral("signed out"));
        else
            clock->advance(1s);
        QVERIFY(group.isIdle());
        QVERIFY2(log.contains(line), qPrintable(log.lines().join(QLatin1Char('\n'))));
    }

    // The callable is kept while its coroutine runs: a capturing lambda handed over as a temporary
    // still has its captures after a wait.
    void capturesOfAStartedLambdaLiveUntilItEnds()
    {
        auto clock = std::make_shared<ManualClock>();
        TaskGroup group;
        QString seen;
        {
            // Destroyed at the end of the block, before the clock advances, so the task can rely
            // only on its captured copy. The captured reference to seen is fine because seen is
            // declared outside the block.
            const QString greeting = QStringLiteral("still here");
            group.start([clock, greeting, &seen]() -> QCoro::Task<void> {
                auto wait = clock->sleep(10ms);
                co_await wait;
                seen = greeting;
            });
        }
        clock->advance(10ms);
        QCOMPARE(seen, QStringLiteral("still here"));
    }

    void destroyingTheGroupCancelsItsWork()
    {
        auto clock = std::make_shared<ManualClock>();
        auto out = std::make_shared<DrainOutcome>();
        {
            // The block's end destroys the group while its task is still asleep. The destructor
            // must cancel the token, which ends the sleep at once and leaves nothing waiting on
            // the clock.
            TaskGroup group;
            group.start([clock, out](std::shared_ptr<CancelToken> token) -> QCoro::Task<void> {
                try {
                    auto wait = clock->sleep(1h, token);
                    co_await wait;
                } catch (const CancelledError &) {
                    ++out->cancelled;
                }
            });
        }
        QCOMPARE(out->cancelled, 1);
        QCOMPARE(clock->pendingCount(), 0);
    }
};

VELMORA_TEST_GUILESS_MAIN(TaskGroupTest)
#include "tst_task_group.moc"
