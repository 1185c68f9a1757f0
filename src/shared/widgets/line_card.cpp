/*
 * Paints a rounded card in the current theme's fill behind a column of fields. The edge is asked
 * from the virtual edge() at every paint, so a subclass whose edge follows its state needs only an
 * update() when that state changes.
 */
#include "shared/widgets/line_card.h"

#include "core/theme/app_metrics.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/outlined_box_paint.h"

#include <QPainter>
#include <QVBoxLayout>

namespace velmora {

LineCard::LineCard(QMargins margins, int spacing, QWidget *parent)
    : QWidget(parent), _column(columnIn(this, margins, spacing))
{
}

LineCard::Edge LineCard::edge() const
{
    return {ResponsiveContext(this).theme()->kit.border, 1.0};
}

void LineCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Edge line = edge();
    kit::fillOutlinedBox(p, kit::hairlineBox(rect()), AppCorner::card, ResponsiveContext(this).theme()->kit.card, line.color,
                         line.width);
}

} // namespace velmora
