/*
 * Creates a frameless scroll area, a strip and the strip's row layout, and returns them unjoined
 * for the caller to fill.
 */
#include "shared/widgets/chip_strip.h"
#include "shared/layouts/box_layout.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QScrollArea>

namespace velmora {

ChipStrip chipStrip(QWidget *parent, const QMargins &margins, int spacing)
{
    ChipStrip parts;
    parts.scroll = new QScrollArea(parent);
    parts.scroll->setFrameShape(QFrame::NoFrame);
    // Lets the strip stretch to the viewport when its chips are narrower than that.
    parts.scroll->setWidgetResizable(true);
    parts.scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    parts.scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    parts.strip = new QWidget(parts.scroll);
    parts.row = rowIn(parts.strip, margins, spacing);
    return parts;
}

} // namespace velmora
