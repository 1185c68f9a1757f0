// The clock every wait goes through: a manual clock that runs what falls due in time order when a
// test moves it, sleeps that a cancel token ends, and owned timers that stop with their owner.
#include "core/platform/clock.h"
#include "support/test_main.h"

#include <QTest>

using namespace velmora;
using namespace std::chrono_literals;

namespace {

// What the sleeping coroutines leave behind for a test to check. It is shared by pointer, because
// a coroutine can go on after the call that started it has returned. A sleeper sets ended when its
// waits ran their full time, or cancelled, with the reason, when one was cut short, but not both.
struct Log {
    QStringList events;
    bool ended = false;
    std::optional<QString> cancelled;
};

// Sleeps once on the clock and notes how the sleep ended.
QCoro::Task<void> sleepOnce(std::shared_ptr<Clock> clock, std::chrono::milliseconds delay,
                            std::shared_ptr<CancelToken> token, std::shared_ptr<Log> log)
{
    try {
        // The task gets a name before it is awaited, as GCC 12 destroys temporaries inside
        // co_await twice.
        auto wait = clock->sleep(delay, token);
        co_await wait;
        log->ended = true;
    } catch (const CancelledError &e) {
        log->cancelled = e.reason();
    }
}

// The same on a clock the sleeper does not keep alive.
QCoro::Task<void> sleepOnceOn(Clock *clock, std::chrono::milliseconds delay, std::shared_ptr<Log> log)
{
    // After the await only the log is touched: the clock behind the raw pointer may be gone by
    // then.
    try {
        auto wait = clock->sleep(delay);
        co_await wait;
        log->ended = true;
    } catch (const CancelledError &e) {
        log->cancelled = e.reason();
    }
}

QCoro::Task<void> sleepThenNote(std::shared_ptr<Clock> clock, std::chrono::milliseconds delay, QString name,
                                std::shared_ptr<Log> log)
{
    auto wait = clock->sleep(delay);
    co_await wait;
    // Notes the clock's time at the moment of waking, which shows whether a sleeper sees its own
    // due time or the end of the whole move.
    log->events << name + QStringLiteral("@") + QString::number(clock->nowMs());
}

// Retries with a doubling wait of 2 s up to 30 s, the shape of every back-off in the program.
QCoro::Task<void> backOff(std::shared_ptr<Clock> clock, int attempts, std::shared_ptr<CancelToken> token,
                          std::shared_ptr<Log> log)
{
    const qint64 start = clock->nowMs();
    std::chrono::milliseconds delay = 2s;
    try {
        for (int i = 0; i < attempts; ++i) {
            log->events << QString::number((clock->nowMs() - start) / 1000);
            auto wait = clock->sleep(delay, token);
            co_await wait;
            // The waits are 2, 4, 8 and 16 s, then 32 s cut to 30 s. The type is spelled out
            // because 30s counts in seconds and delay in milliseconds, and std::min cannot deduce
            // one type from the two.
            delay = std::min<std::chrono::milliseconds>(delay * 2, 30s);
        }
        log->ended = true;
    } catch (const CancelledError &e) {
        log->cancelled = e.reason();
    }
}

} // namespace

class ClockTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void manualClockRunsWhatFallsDueInTimeOrder()
    {
        auto clock = std::make_shared<ManualClock>();
        const qint64 t0 = clock->nowMs();
        auto log = std::make_shared<Log>();
        // The returned task is dropped: the coroutine runs up to its sleep within this call and
        // goes on by itself when the clock wakes it.
        sleepThenNote(clock, 300ms, QStringLiteral("c"), log);
        sleepThenNote(clock, 100ms, QStringLiteral("a"), log);
        clock->callAfter(200ms, [clock, log, t0] { log->events << QStringLiteral("call@") + QString::number(clock->nowMs() - t0); });
        sleepThenNote(clock, 100ms, QStringLiteral("b"), log); // same time as a, made later
        const auto dropped = clock->callAfter(150ms, [log] { log->events << QStringLiteral("dropped"); });
        clock->cancelCall(dropped);
        // Three sleeps and one call are left; the cancelled call no longer counts.
        QCOMPARE(clock->pendingCount(), 4);
        QCOMPARE(clock->nextDueIn(), std::optional<std::chrono::milliseconds>(100ms));

        // Covers a and b at 100 and the call at 200, but not c at 300. Sleepers due at the same
        // time wake in the order they were made.
        clock->advance(250ms);
        const auto at = [t0](const char *name, qint64 ms) -> QString { return QString::fromLatin1(name) + QStringLiteral("@") + QString::number(t0 + ms); };
        QCOMPARE(log->events, (QStringList{at("a", 100), at("b", 100), QStringLiteral("call@200")}));
        QCOMPARE(clock->nowMs(), t0 + 250);

        clock->setNow(clock->now().addSecs(-60)); // backwards: nothing runs, "c" keeps its due time
        QCOMPARE(log->events.size(), 3);
        // The clock now stands 59.75 s before t0 (250 ms less 60 s), so this one step covers 60.05
        // s and stops exactly at c's due time.
        QVERIFY(clock->advanceToNext());
        QCOMPARE(log->events.last(), at("c", 300));
        // With nothing left to run there is no next time to go to, which the result tells.
        QVERIFY(!clock->advanceToNext());
        QCOMPARE(clock->pendingCount(), 0);
    }

    // A back-off that sleeps again each time it wakes runs to its end within one move of the clock.
    void backOffRunsOnTheManualClockWithoutWaiting()
    {
        auto clock = std::make_shared<ManualClock>();
        auto log = std::make_shared<Log>();
        auto token = CancelToken::create();
        backOff(clock, 6, token, log);
        // The first five waits add up to 2 + 4 + 8 + 16 + 30 = 60 s, so the wake at 60 s still
        // belongs to this move. It starts the sixth wait, which ends at 90 s.
        clock->advance(1min);
        QCOMPARE(log->events, (QStringList{"0", "2", "6", "14", "30", "60"}));
        QVERIFY(!log->ended);
        clock->advance(29999ms);
        QVERIFY(!log->ended); // the last wait is 30 s, not a moment less
        clock->advance(1ms);
        QVERIFY(log->ended);
        QCOMPARE(clock->pendingCount(), 0);
    }

    void sleepEndsWhenItsTokenFires_data()
    {
        QTest::addColumn<bool>("manual");
        QTest::addColumn<bool>("cancelFirst");
        QTest::newRow("manual clock, cancelled while sleeping") << true << false;
        QTest::newRow("manual clock, cancelled before") << true << true;
        QTest::newRow("system clock, cancelled while sleeping") << false << false;
        QTest::newRow("system clock, cancelled before") << false << true;
    }

    void sleepEndsWhenItsTokenFires()
    {
        QFETCH(bool, manual);
        QFETCH(bool, cancelFirst);
        std::shared_ptr<Clock> clock;
        if (manual)
            clock = std::make_shared<ManualClock>();
        else
            clock = std::make_shared<SystemClock>();
        auto token = CancelToken::create();
        if (cancelFirst)
            token->cancel(QStringLiteral("signed out"));
        auto log = std::make_shared<Log>();
        // An hour is far longer than the test runs, so on the system clock too only the token can
        // end this sleep.
        sleepOnce(clock, 1h, token, log);
        // With a token cancelled beforehand, the sleeper has already ended when sleepOnce returns,
        // and the reason is there without a further cancel().
        if (!cancelFirst) {
            QVERIFY(!log->cancelled);
            token->cancel(QStringLiteral("signed out"));
        }
        // The sleeper is woken inside cancel(), not later.
        QCOMPARE(log->cancelled, std::optional<QString>(QStringLiteral("signed out")));
        QVERIFY(!log->ended);
        // Only the manual clock can be asked for its count. A cancelled sleep has to take its
        // entry off the clock as well.
        if (auto *m = dynamic_cast<ManualClock *>(clock.get()))
            QCOMPARE(m->pendingCount(), 0);
    }

    void systemClockSleepsForReal()
    {
        auto clock = std::make_shared<SystemClock>();
        auto log = std::make_shared<Log>();
        const qint64 start = clock->nowMs();
        // This token is never cancelled, so the sleep can end only by its time running out, which
        // needs the event loop that QTRY_VERIFY runs.
        sleepOnce(clock, 30ms, CancelToken::create(), log);
        QTRY_VERIFY(log->ended);
        QVERIFY(clock->nowMs() - start >= 30);
    }

    void sleepersStillWaitingWhenTheClockGoesEndCancelled()
    {
        auto clock = std::make_shared<ManualClock>();
        auto log = std::make_shared<Log>();
        sleepOnceOn(clock.get(), 1h, log);
        QVERIFY(!log->cancelled);
        // This drops the last owner, so the clock is destroyed here and must wake its sleeper
        // while going. sleepOnce would not do for this test: its frame holds a shared pointer that
        // keeps the clock alive.
        clock.reset();
        QVERIFY(log->cancelled.has_value());
        QVERIFY(!log->ended);
    }

    void repeatingTimerKeepsItsBeatAndStops()
    {
        auto clock = std::make_shared<ManualClock>();
        const qint64 t0 = clock->nowMs();
        QList<qint64> ticks;
        ClockTimer timer(clock);
        connect(&timer, &ClockTimer::timeout, [&] {
            ticks << clock->nowMs() - t0;
            // The fifth tick stops the timer while its own timeout is being delivered, so the beat
            // must not be set up again once the handler returns.
            if (ticks.size() == 5)
                timer.stop(); // from inside the handler
        });
        timer.start(300ms);
        QVERIFY(timer.isActive());
        clock->advance(1000ms);
        QCOMPARE(ticks, (QList<qint64>{300, 600, 900}));

        clock->advance(100ms); // 1100: the next beat stays at 1200
        // Called without an interval, start() uses the 300 ms given before. The next tick moves
        // from 1200 to 1400, and the move to 1450 sees just that one.
        timer.start();         // restarted: now one interval from 1100
        clock->advance(350ms);
        QCOMPARE(ticks, (QList<qint64>{300, 600, 900, 1400}));
        // The fifth tick comes at 1700 and stops the timer; the rest of the hour would show any
        // tick too many.
        clock->advance(1h);
        QCOMPARE(ticks.size(), 5);
        QVERIFY(!timer.isActive());
        QCOMPARE(clock->pendingCount(), 0);
    }

    void timersGoWithTheirOwner()
    {
        auto clock = std::make_shared<ManualClock>();
        int oneShots = 0;
        int repeats = 0;
        int singleShots = 0;
        {
            QObject owner;
            auto *once = new ClockTimer(clock, &owner);
            once->setSingleShot(true);
            connect(once, &ClockTimer::timeout, [&] { ++oneShots; });
            once->start(10ms);
            auto *repeating = new ClockTimer(clock, &owner);
            connect(repeating, &ClockTimer::timeout, [&] { ++repeats; });
            repeating->start(10ms);
            ClockTimer::singleShot(clock, 50ms, &owner, [&] { ++singleShots; });
            // The one-shot fires at 10 and the repeating timer at 10, 20 and 30, as a time equal
            // to the end of the move still counts. The single shot at 50 is still waiting when the
            // owner goes.
            clock->advance(30ms);
            QCOMPARE(oneShots, 1);
            QCOMPARE(repeats, 3);
            QVERIFY(!once->isActive());
        }
        // The owner deleted both timers as its children, and the single shot went with its
        // context. An entry left behind would run in the next hour and raise the counts.
        QCOMPARE(clock->pendingCount(), 0);
        clock->advance(1h);
        QCOMPARE(repeats, 3);
        QCOMPARE(singleShots, 0);

        QObject context;
        // The same call with a context that stays alive does fire, and only once, so the zero
        // above comes from the owner's end.
        ClockTimer::singleShot(clock, 50ms, &context, [&] { ++singleShots; });
        clock->advance(50ms);
        QCOMPARE(singleShots, 1);
        clock->advance(1h);
        QCOMPARE(singleShots, 1);
    }
};

VELMORA_TEST_GUILESS_MAIN(ClockTest)
#include "tst_clock.moc"
