#pragma once

// A clock on which time runs `scale` times faster than on the wall, for a child process of the
// trials: the program's waits (the 5-second limit of a direct sale, back-offs, the 30 seconds after
// which a claimed queue entry counts as orphaned, rate-limit pauses) pass in a hundredth of the
// time while the program's logic is the one it runs in the shop. Every run of a trial's child
// reads the same time line (from the trial's start), so times stored by a run that was killed
// stay in the past for the run after it.

#include "core/platform/clock.h"

namespace velmora::trials {

class ScaledClock final : public Clock {
public:
    // `startedAtMs`: the wall time (ms since the epoch) at which the clock read `origin`.
    ScaledClock(QDateTime origin, qint64 startedAtMs, int scale);

    using Clock::sleep;
    QDateTime now() const override;
    QCoro::Task<void> sleep(std::chrono::milliseconds delay) override;
    CallId callAfter(std::chrono::milliseconds delay, std::function<void()> fn) override;

    // The wall time that `delay` of this clock takes.
    std::chrono::milliseconds wallTime(std::chrono::milliseconds delay) const;

private:
    qint64 _originMs;
    qint64 _startedAtMs;
    int _scale;
};

} // namespace velmora::trials
