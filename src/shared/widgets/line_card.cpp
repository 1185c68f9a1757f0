#include "shared/widgets/line_card.h"

#include "core/theme/app_metrics.h"
#include "shared/extensions/responsive_context.h"

#include <QPainter>
#include <QPainterPath>

namespace velmora {

LineCard::LineCard(QWidget *parent) : QWidget(parent) {}

LineCard::Edge LineCard::edge() const
{
    return {ResponsiveContext(this).theme()->kit.border, 1.0};
}

void LineCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), AppCorner::card, AppCorner::card);
    p.fillPath(card, ResponsiveContext(this).theme()->kit.card);
    const Edge line = edge();
    p.setPen(QPen(line.color, line.width));
    p.drawPath(card);
}

} // namespace velmora
