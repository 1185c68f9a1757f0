#pragma once

// Work a screen starts when it first shows, not when it is built: a read, a deep link, a scan.
// Called from the widget's showEvent, it runs the work once, on the event loop's next turn, so the
// screen paints its first frame before the work begins.
//
//     void MyScreen::showEvent(QShowEvent *event)
//     {
//         QWidget::showEvent(event);
//         onceAfterShown(this, _started, [this] { _load(); });
//     }

#include <functional>

class QWidget;

namespace velmora {

// `started` is the widget's own mark that the work was scheduled; it is set here, and a later show
// finds it set and schedules nothing. The work does not run once the widget is gone.
void onceAfterShown(QWidget *widget, bool &started, std::function<void()> work);

} // namespace velmora
