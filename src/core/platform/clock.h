#pragma once

// Every reading of the time and every wait in the program's logic goes through one Clock, so that
// tests can drive debounces, back-offs and polls with a manual clock instead of waiting for them.

#include "core/platform/provider_scope.h"

#include <QCoroTask>
#include <QDateTime>

#include <chrono>
#include <memory>

namespace velmora {

class Clock {
public:
    virtual ~Clock() = default;

    // The current wall time, in UTC.
    virtual QDateTime now() const = 0;
    qint64 nowMs() const { return now().toMSecsSinceEpoch(); }

    // Completes on the caller's thread once `delay` has passed on this clock; at once for zero or less.
    virtual QCoro::Task<void> sleep(std::chrono::milliseconds delay) = 0;
};

// The real time, with waits on precise timers (a coarse timer may fire up to 5 % early).
class SystemClock final : public Clock {
public:
    QDateTime now() const override;
    QCoro::Task<void> sleep(std::chrono::milliseconds delay) override;
};

// One clock per scope; tests override it with a manual one.
inline const Provider<std::shared_ptr<Clock>> clockProvider{
    "clockProvider", [](Ref &) -> std::shared_ptr<Clock> { return std::make_shared<SystemClock>(); }};

} // namespace velmora
