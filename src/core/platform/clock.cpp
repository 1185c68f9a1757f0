#include "core/platform/clock.h"

#include <QCoroSignal>
#include <QTimer>

namespace velmora {

QDateTime SystemClock::now() const
{
    return QDateTime::currentDateTimeUtc();
}

QCoro::Task<void> SystemClock::sleep(std::chrono::milliseconds delay)
{
    if (delay.count() <= 0)
        co_return;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(delay);
    timer.start();
    auto fired = qCoro(&timer, &QTimer::timeout);
    co_await fired;
}

} // namespace velmora
