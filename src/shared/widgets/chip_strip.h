#pragma once

// A row of chips that scrolls sideways without scroll bars: the chips of a filter, wider than a
// phone's screen. The caller fills `row` with chips parented to `strip`, then hands `strip` to
// `scroll` (setWidget), so the strip's size hint already counts them.

#include <QMargins>

class QHBoxLayout;
class QScrollArea;
class QWidget;

namespace velmora {

struct ChipStrip {
    QScrollArea *scroll = nullptr;
    QWidget *strip = nullptr;
    QHBoxLayout *row = nullptr;
};

ChipStrip chipStrip(QWidget *parent, const QMargins &margins, int spacing = 6);

} // namespace velmora
