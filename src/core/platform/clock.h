#pragma once

// Every reading of the time and every wait in the program's logic goes through one Clock, so that
// tests can drive debounces, back-offs and polls with a manual clock instead of waiting for them.
//
//     auto clock = ref.read(clockProvider);
//     co_await clock->sleep(5s, token);                  // throws CancelledError when token fires
//     auto *poll = new ClockTimer(clock, this);          // goes with `this`
//     connect(poll, &ClockTimer::timeout, this, [this] { _tick(); });
//     poll->start(30s);

#include "core/platform/cancel_token.h"
#include "core/platform/provider_scope.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class QTimer;

namespace velmora {

class Clock {
public:
    // Names one pending call of callAfter.
    using CallId = quint64;

    Clock();
    virtual ~Clock();
    Clock(const Clock &) = delete;
    Clock &operator=(const Clock &) = delete;

    // The current wall time, in UTC.
    virtual QDateTime now() const = 0;
    qint64 nowMs() const { return now().toMSecsSinceEpoch(); }

    // Completes on the caller's thread once `delay` has passed on this clock; at once for zero or less.
    virtual QCoro::Task<void> sleep(std::chrono::milliseconds delay) = 0;

    // The same, ended early by the token: throws CancelledError when the token fires during the
    // wait, or at once when it had fired before (also for a zero delay). A null token never fires.
    QCoro::Task<void> sleep(std::chrono::milliseconds delay, std::shared_ptr<CancelToken> token);

    // Runs `fn` once, `delay` from now (zero or less: at the next chance), on the caller's thread,
    // unless cancelCall comes first. Calls due at the same moment run in the order they were made.
    // The building block of ClockTimer; most code wants a ClockTimer or a sleep instead.
    virtual CallId callAfter(std::chrono::milliseconds delay, std::function<void()> fn);
    // Drops a pending call; a call that has run or was dropped already is ignored.
    virtual void cancelCall(CallId id);

protected:
    // What sleep(delay, token) does. The default sleeps the whole delay and then looks at the token,
    // for a clock that only knows how to sleep.
    virtual QCoro::Task<void> sleepOrCancel(std::chrono::milliseconds delay, std::shared_ptr<CancelToken> token);

private:
    // Real timers of the default callAfter; they go with the clock.
    std::unique_ptr<QObject> _timerContext;
    std::map<CallId, QTimer *> _timers;
    CallId _nextCallId = 0;
};

// The real time, with waits on precise timers (a coarse timer may fire up to 5 % early). A sleep
// runs on its own timer, so it ends on time even when the clock itself has gone meanwhile.
class SystemClock final : public Clock {
public:
    using Clock::sleep;
    QDateTime now() const override;
    QCoro::Task<void> sleep(std::chrono::milliseconds delay) override;

protected:
    QCoro::Task<void> sleepOrCancel(std::chrono::milliseconds delay, std::shared_ptr<CancelToken> token) override;
};

// A clock for tests: time stands still until the test moves it. Moving it runs every call and
// wakes every sleeper that falls due, in the order of their due times (equal times: the order they
// were made), each seeing now() at its own due time, all before advance() returns. Nothing runs
// on the wall clock, so a test can prove that something did not happen by advancing past it.
//
// Sleepers still waiting when the clock is destroyed end with CancelledError.
class ManualClock final : public Clock {
public:
    // 2024-01-01 09:00 UTC unless given.
    explicit ManualClock(QDateTime start = {});
    ~ManualClock() override;

    using Clock::sleep;
    QDateTime now() const override;
    QCoro::Task<void> sleep(std::chrono::milliseconds delay) override;
    CallId callAfter(std::chrono::milliseconds delay, std::function<void()> fn) override;
    void cancelCall(CallId id) override;

    // Moves the time forward by `by` (zero: runs only what is due now).
    void advance(std::chrono::milliseconds by);
    // Moves the time to `time`: forward as advance() does; backward runs nothing, and what is
    // pending keeps its due time.
    void setNow(const QDateTime &time);
    // Moves forward to the next due call or sleeper and runs what is due then; false when nothing
    // is pending.
    bool advanceToNext();

    // Calls and sleepers waiting.
    int pendingCount() const { return static_cast<int>(_pending.size()); }
    // How long until the next of them is due; none when nothing waits.
    std::optional<std::chrono::milliseconds> nextDueIn() const;

protected:
    QCoro::Task<void> sleepOrCancel(std::chrono::milliseconds delay, std::shared_ptr<CancelToken> token) override;

private:
    struct Pending {
        CallId id;
        std::function<void()> fire;
        std::function<void()> drop; // run instead of fire when the clock goes first
    };
    CallId _schedule(std::chrono::milliseconds delay, std::function<void()> fire, std::function<void()> drop);
    void _runUntil(qint64 targetMs);

    qint64 _nowMs;
    CallId _nextId = 0;
    // Keyed by (due time, order made).
    std::map<std::pair<qint64, CallId>, Pending> _pending;
};

// A timer on a Clock, shaped like QTimer: one-shot or repeating, restarted by start(), stopped by
// stop() and when it is destroyed (so a timer that is a member or a child goes with its owner).
// A repeating timer is armed again before each timeout is emitted, so the handler may stop it.
class ClockTimer : public QObject {
    Q_OBJECT
public:
    explicit ClockTimer(std::shared_ptr<Clock> clock, QObject *parent = nullptr);
    ~ClockTimer() override;

    void setSingleShot(bool singleShot) { _singleShot = singleShot; }
    bool isSingleShot() const { return _singleShot; }
    void setInterval(std::chrono::milliseconds interval) { _interval = interval; }
    std::chrono::milliseconds interval() const { return _interval; }

    // (Re)arms the timer: the next timeout comes one interval from now.
    void start();
    void start(std::chrono::milliseconds interval);
    void stop();
    bool isActive() const { return _call.has_value(); }
    const std::shared_ptr<Clock> &clock() const { return _clock; }

    // Runs `fn` once after `delay`, unless `context` is destroyed first.
    static void singleShot(std::shared_ptr<Clock> clock, std::chrono::milliseconds delay, QObject *context,
                           std::function<void()> fn);

Q_SIGNALS:
    void timeout();

private:
    void _arm();
    void _fired();

    std::shared_ptr<Clock> _clock;
    std::chrono::milliseconds _interval{0};
    bool _singleShot = false;
    std::optional<Clock::CallId> _call;
};

// One clock per scope; tests override it with a manual one.
inline const Provider<std::shared_ptr<Clock>> clockProvider{
    "clockProvider", [](Ref &) -> std::shared_ptr<Clock> { return std::make_shared<SystemClock>(); }};

} // namespace velmora
