#pragma once

// Work a screen starts once it is on screen, rather than when it is built: reads that need the
// screen's place in the window (its provider scope), or that should not hold up the first frame.
//
//     afterFirstShow(this, [this] { _loadDefaultAccount(); });

#include <functional>

class QWidget;

namespace velmora {

// Calls `work` once, from the first show event `widget` gets, before the widget's own showEvent.
// Works given for the same widget run in the order they were given.
void onFirstShow(QWidget *widget, std::function<void()> work);

// Calls `work` once, on the event loop's next turn after `widget` is first shown, so that frame is
// painted first; never once the widget is gone.
void afterFirstShow(QWidget *widget, std::function<void()> work);

} // namespace velmora
