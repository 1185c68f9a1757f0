#pragma once

namespace velmora::test {

// Lets the screens settle after a change: runs the events that are due, then deletes the widgets
// that were handed to deleteLater (a rebuilt screen leaves its old parts that way). Some screens
// rebuild in steps; `rounds` repeats the pass.
void settle(int rounds = 1);

} // namespace velmora::test
