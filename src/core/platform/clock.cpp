/*
 * Provides sleeps and delayed calls on real time or on time moved by hand. A sleep suspends its
 * coroutine with a Wake in its own frame, which a timer, a cancel token or the manual clock's
 * destructor resumes. The manual clock keeps calls and sleepers in one map ordered by due time,
 * and _runUntil drains it as time moves. ClockTimer is built only on callAfter and cancelCall, so
 * it behaves alike on both clocks.
 */
#include "core/platform/clock.h"
#include "core/utils/while_alive.h"

#include <QCoroSignal>
#include <QTimer>

#include <coroutine>

namespace velmora {

namespace {

// One suspended sleeper, woken once: by its time, by its token, or by its clock going away.
struct Wake {
    // Empty until the coroutine suspends; a resume() before that is ignored.
    std::coroutine_handle<> handle;
    bool woken = false;
    bool cancelled = false;
    QString reason;

    void resume(bool byCancel, QString why = {})
    {
        if (woken || !handle)
            return;
        // Set before resuming, so that when the time and the token both fire, the first wins and
        // the second does nothing.
        woken = true;
        cancelled = byCancel;
        reason = std::move(why);
        // The frame holding this object may end inside resume(): nothing is touched after it.
        auto h = handle;
        h.resume();
    }
};

struct WakeAwaiter {
    Wake &wake;
    bool await_ready() const noexcept { return wake.woken; }
    void await_suspend(std::coroutine_handle<> h) noexcept { wake.handle = h; }
    void await_resume() const noexcept {}
};

void throwIfCancelled(const std::shared_ptr<CancelToken> &token)
{
    if (token)
        token->throwIfCancelled();
}

} // namespace

// ---- Clock ----

Clock::Clock() : _timerContext(std::make_unique<QObject>()) {}

Clock::~Clock() = default;

QCoro::Task<void> Clock::sleep(std::chrono::milliseconds delay, std::shared_ptr<CancelToken> token)
{
    throwIfCancelled(token);
    auto wait = sleepOrCancel(delay, std::move(token));
    co_await wait;
}

// A subclass whose sleep(delay) is built on sleepOrCancel must override this one too, or the two
// would call each other without end.
QCoro::Task<void> Clock::sleepOrCancel(std::chrono::milliseconds delay, std::shared_ptr<CancelToken> token)
{
    auto wait = sleep(delay);
    co_await wait;
    throwIfCancelled(token);
}

Clock::CallId Clock::callAfter(std::chrono::milliseconds delay, std::function<void()> fn)
{
    const CallId id = ++_nextCallId;
    auto *timer = new QTimer(_timerContext.get());
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer, &QTimer::timeout, timer, [this, id, timer, fn = std::move(fn)] {
        // The bookkeeping comes before fn(), which may cancel this id or destroy the clock;
        // neither this nor timer is touched afterwards.
        _timers.erase(id);
        timer->deleteLater();
        fn();
    });
    _timers.emplace(id, timer);
    // A negative delay becomes zero, which fires from the event loop and never inside callAfter
    // itself.
    timer->start(std::max(delay, std::chrono::milliseconds(0)));
    return id;
}

void Clock::cancelCall(CallId id)
{
    auto it = _timers.find(id);
    if (it == _timers.end())
        return;
    it->second->stop();
    it->second->deleteLater();
    _timers.erase(it);
}

// ---- SystemClock ----

QDateTime SystemClock::now() const
{
    return QDateTime::currentDateTimeUtc();
}

QCoro::Task<void> SystemClock::sleep(std::chrono::milliseconds delay)
{
    // Awaiting QTimer::timeout itself binds its private-signal tag through a null pointer when the
    // call is delivered queued; the wake used for cancellable sleeps has no such argument.
    co_await SystemClock::sleepOrCancel(delay, nullptr);
}

QCoro::Task<void> SystemClock::sleepOrCancel(std::chrono::milliseconds delay, std::shared_ptr<CancelToken> token)
{
    // Checked before the delay, so a token already cancelled throws even for a zero wait.
    throwIfCancelled(token);
    if (delay.count() <= 0)
        co_return;
    // Declared before the timer, so it is destroyed after it: the timer's end cuts both
    // connections while the Wake they refer to still exists.
    Wake wake;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &timer, [&wake] { wake.resume(false); });
    if (token) {
        // A raw pointer is enough, as the token parameter lives in this frame; a shared one stored
        // in the token's own connection would keep the token alive.
        CancelToken *t = token.get();
        QObject::connect(t, &CancelToken::cancelled, &timer, [&wake, t] { wake.resume(true, t->reason()); });
    }
    timer.start(delay);
    co_await WakeAwaiter{wake};
    if (wake.cancelled)
        throw CancelledError(wake.reason);
}

// ---- ManualClock ----

ManualClock::ManualClock(QDateTime start)
    : _nowMs((start.isValid() ? start : QDateTime(QDate(2024, 1, 1), QTime(9, 0), Qt::UTC)).toMSecsSinceEpoch())
{
}

ManualClock::~ManualClock()
{
    // Sleepers are told; plain calls are dropped. What a woken sleeper does cannot reach this clock
    // any more: the list is taken first.
    auto pending = std::move(_pending);
    // A moved-from map is not guaranteed to be empty; clearing it makes sure cancelCall finds
    // nothing from here on.
    _pending.clear();
    for (auto &[key, p] : pending)
        if (p.drop)
            p.drop();
}

QDateTime ManualClock::now() const
{
    return QDateTime::fromMSecsSinceEpoch(_nowMs, Qt::UTC);
}

QCoro::Task<void> ManualClock::sleep(std::chrono::milliseconds delay)
{
    auto wait = sleepOrCancel(delay, nullptr);
    co_await wait;
}

QCoro::Task<void> ManualClock::sleepOrCancel(std::chrono::milliseconds delay, std::shared_ptr<CancelToken> token)
{
    throwIfCancelled(token);
    if (delay.count() <= 0)
        co_return;
    Wake wake;
    const CallId id = _schedule(
        delay, [&wake] { wake.resume(false); },
        [&wake] { wake.resume(true, QStringLiteral("the clock was destroyed")); });
    // Bounds the token's connection to this frame.
    QObject context;
    if (token) {
        CancelToken *t = token.get();
        QObject::connect(t, &CancelToken::cancelled, &context, [this, &wake, id, t] {
            // Must come before the wake: resuming may end this frame, and an entry left pending
            // would later call into a Wake that is gone.
            cancelCall(id);
            wake.resume(true, t->reason());
        });
    }
    co_await WakeAwaiter{wake};
    if (wake.cancelled)
        throw CancelledError(wake.reason);
}

Clock::CallId ManualClock::callAfter(std::chrono::milliseconds delay, std::function<void()> fn)
{
    return _schedule(delay, std::move(fn), {});
}

Clock::CallId ManualClock::_schedule(std::chrono::milliseconds delay, std::function<void()> fire,
                                     std::function<void()> drop)
{
    const CallId id = ++_nextId;
    // With now at 1000, a delay of 500 and id 7, the key is (1500, 7), which sorts ahead of (1500,
    // 8). A negative delay counts as due now.
    const qint64 due = _nowMs + std::max<qint64>(delay.count(), 0);
    _pending.emplace(std::pair{due, id}, Pending{id, std::move(fire), std::move(drop)});
    return id;
}

void ManualClock::cancelCall(CallId id)
{
    // The key starts with the due time, which the caller does not have, so the id is searched for.
    // A call being run has left the map already, so cancelling it from within itself does nothing.
    for (auto it = _pending.begin(); it != _pending.end(); ++it) {
        if (it->second.id == id) {
            _pending.erase(it);
            return;
        }
    }
}

void ManualClock::advance(std::chrono::milliseconds by)
{
    _runUntil(_nowMs + std::max<qint64>(by.count(), 0));
}

void ManualClock::setNow(const QDateTime &time)
{
    const qint64 target = time.toMSecsSinceEpoch();
    // Going back only lengthens the waits: a call due at 1500 is 500 away at 1000 and 1100 away
    // once the time is set to 400.
    if (target < _nowMs)
        _nowMs = target;
    else
        _runUntil(target);
}

bool ManualClock::advanceToNext()
{
    if (_pending.empty())
        return false;
    // Runs everything due at that moment: with calls at 1500, 1500 and 1600, the first two run and
    // the time stops at 1500.
    _runUntil(std::max(_pending.begin()->first.first, _nowMs));
    return true;
}

std::optional<std::chrono::milliseconds> ManualClock::nextDueIn() const
{
    if (_pending.empty())
        return std::nullopt;
    return std::chrono::milliseconds(std::max<qint64>(_pending.begin()->first.first - _nowMs, 0));
}

void ManualClock::_runUntil(qint64 targetMs)
{
    // One at a time, taking the earliest again after each: what a call schedules within the span
    // (a repeating timer, a sleeper that sleeps again) runs in its turn too.
    while (!_pending.empty()) {
        auto it = _pending.begin();
        const qint64 due = it->first.first;
        if (due > targetMs)
            break;
        // Taken out of the map before it runs, since fire() may schedule, cancel or advance and so
        // change the map.
        Pending p = std::move(it->second);
        _pending.erase(it);
        _nowMs = std::max(_nowMs, due);
        p.fire();
    }
    // Covers the rest of the span after the last due call. The maximum keeps a later time reached
    // by a callback that advanced the clock itself.
    _nowMs = std::max(_nowMs, targetMs);
}

// ---- ClockTimer ----

ClockTimer::ClockTimer(std::shared_ptr<Clock> clock, QObject *parent) : QObject(parent), _clock(std::move(clock)) {}

ClockTimer::~ClockTimer()
{
    stop();
}

void ClockTimer::start()
{
    // Without this, a restart would leave the earlier call pending and the timer would fire twice.
    stop();
    _arm();
}

void ClockTimer::start(std::chrono::milliseconds interval)
{
    _interval = interval;
    start();
}

void ClockTimer::stop()
{
    if (auto call = std::exchange(_call, std::nullopt))
        _clock->cancelCall(*call);
}

void ClockTimer::_arm()
{
    _call = _clock->callAfter(_interval, whileAlive(this, [this] { _fired(); }));
}

void ClockTimer::_fired()
{
    // The call has run, so its id is forgotten: a one-shot timer reads as inactive inside its
    // handler, a repeating one as active through the call armed next.
    _call.reset();
    if (!_singleShot)
        _arm();
    // Last, because a handler may destroy this timer.
    Q_EMIT timeout();
}

void ClockTimer::singleShot(std::shared_ptr<Clock> clock, std::chrono::milliseconds delay, QObject *context,
                            std::function<void()> fn)
{
    // Being a child of the context, the timer is destroyed with it, and its destructor cancels the
    // pending call.
    auto *timer = new ClockTimer(std::move(clock), context);
    timer->setSingleShot(true);
    QObject::connect(timer, &ClockTimer::timeout, timer, [timer, fn = std::move(fn)] {
        // Gone before the call returns: the callback may destroy the context, and the timer with it.
        timer->deleteLater();
        fn();
    });
    timer->start(delay);
}

} // namespace velmora
