#pragma once

// One turn of a loop that drives work running on the manual clock (a sync, a pull) to its end.

#include "core/platform/clock.h"

#include <functional>

namespace velmora::test {

// Runs the events that are due, then (unless the work is finished and `advanceWhenFinished` is
// false) moves the manual clock on to a wait under way. When there was nothing to move on to, it
// sleeps until the next event comes (a database result, a request) or at most 5 ms:
// processEvents returns at once when nothing is due, and calling it in a loop kept a core busy for
// as long as the database thread and the tenant took.
void runEventsAndClock(ManualClock *clock, const std::function<bool()> &finished, bool advanceWhenFinished);

} // namespace velmora::test
