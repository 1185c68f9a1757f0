/*
 * Converts between wall time and the trials' faster time line: a reading multiplies the wall time
 * since the start by the scale, and a wait is divided by it before it goes to a real timer.
 */
#include "scaled_clock.h"

#include <QCoroTimer>

#include <algorithm>

namespace velmora::trials {

// A scale below 1 counts as 1, which also keeps wallTime from dividing by zero.
ScaledClock::ScaledClock(QDateTime origin, qint64 startedAtMs, int scale)
    : _originMs(origin.toMSecsSinceEpoch()), _startedAtMs(startedAtMs), _scale(std::max(1, scale))
{
}

QDateTime ScaledClock::now() const
{
    // At scale 100, 250 ms on the wall read as 25 s after the origin.
    const qint64 wall = QDateTime::currentMSecsSinceEpoch() - _startedAtMs;
    return QDateTime::fromMSecsSinceEpoch(_originMs + wall * _scale, Qt::UTC);
}

std::chrono::milliseconds ScaledClock::wallTime(std::chrono::milliseconds delay) const
{
    if (delay.count() <= 0)
        return std::chrono::milliseconds(0);
    // A wait never shrinks to nothing, so the order of waits is kept.
    return std::chrono::milliseconds(std::max<qint64>(1, delay.count() / _scale));
}

QCoro::Task<void> ScaledClock::sleep(std::chrono::milliseconds delay)
{
    if (delay.count() <= 0)
        co_return;
    auto wait = QCoro::sleepFor(wallTime(delay));
    co_await wait;
}

Clock::CallId ScaledClock::callAfter(std::chrono::milliseconds delay, std::function<void()> fn)
{
    return Clock::callAfter(wallTime(delay), std::move(fn));
}

} // namespace velmora::trials
