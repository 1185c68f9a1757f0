/*
 * Paints the dashes straight onto the widget, reading the border colour from the theme at every
 * paint.
 */
#include "shared/widgets/v_dashed_divider.h"

#include "shared/widgets/v_kit_support.h"

#include <QPainter>

namespace velmora {

VDashedDivider::VDashedDivider(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(1);
    kit::followTheme(this);
}

QColor VDashedDivider::color() const
{
    return kit::colors(this).border;
}

void VDashedDivider::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QColor c = color();
    const int w = width();
    // Each step is a dash plus a gap; min() cuts the last dash at the edge, so width 10 gives 0-3
    // and 8-9.
    for (int x = 0; x < w; x += 8)
        p.fillRect(QRect(x, 0, std::min(x + 4, w) - x, 1), c);
}

} // namespace velmora
