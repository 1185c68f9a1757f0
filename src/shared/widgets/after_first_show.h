#pragma once

// Work a page starts once it is on screen, such as its first read or the focus of a deep link: it
// runs after the first frame the page shows in, so the page paints before the work begins, and
// never again when the page is hidden and shown once more.

#include <functional>

class QWidget;

namespace velmora {

// `step` runs once, on the turn of the event loop after `widget` is first shown, and not at all
// when the widget is gone by then.
void afterFirstShow(QWidget *widget, std::function<void()> step);

} // namespace velmora
