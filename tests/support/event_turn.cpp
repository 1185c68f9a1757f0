/*
 * Performs a single turn: pending events first, then either a clock step or a short sleep, so
 * callers repeat it until their work is finished.
 */
#include "support/event_turn.h"

#include <QCoreApplication>
#include <QTimer>

namespace velmora::test {

void runEventsAndClock(ManualClock *clock, const std::function<bool()> &finished, bool advanceWhenFinished)
{
    using namespace std::chrono_literals;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const bool done = finished();
    const auto next = clock && (advanceWhenFinished || !done) ? clock->nextDueIn() : std::nullopt;
    // A wait of exactly 60 s is still stepped over; a longer one counts as nothing to move on to.
    if (next && *next <= 60s) {
        clock->advanceToNext();
        return;
    }
    if (done)
        return;
    QTimer wake;
    wake.setSingleShot(true);
    wake.start(5);
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

} // namespace velmora::test
