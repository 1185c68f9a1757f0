#pragma once

// A strip of a fixed height that scrolls sideways, with a transparent background: a row of choice
// or filter chips wider than the page.

class QScrollArea;
class QWidget;

namespace velmora {

// `content` goes in the strip, which is `height` high; the scroll bar shows only when needed.
QScrollArea *sidewaysScroll(QWidget *content, int height, QWidget *parent);

} // namespace velmora
