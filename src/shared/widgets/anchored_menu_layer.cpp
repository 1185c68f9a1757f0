/*
 * Places and paints a menu card beside its anchor, within the modal layer that holds it. The rows
 * are built first with body(), which goes to the constructor along with the row count and a
 * minimum width. A chosen row finds its layer again through that body and ends in chosen(), while
 * contentGeometry works out the box and paintSurface draws the card.
 */
#include "shared/widgets/anchored_menu_layer.h"

#include "core/theme/app_metrics.h"
#include "core/utils/while_alive.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

namespace velmora {

AnchoredMenuLayer::AnchoredMenuLayer(QWidget *anchor, QWidget *body, int rows, int minWidth)
    : VModalLayer(body, Style{Qt::transparent, true, 120, 100}), _anchor(anchor), _rows(rows), _minWidth(minWidth)
{
}

QWidget *AnchoredMenuLayer::body(QWidget *anchor, const QString &name, int count, const RowMaker &row)
{
    auto *content = new QWidget(anchor);
    content->setObjectName(name);
    content->setLayoutDirection(anchor->layoutDirection());
    auto *column = columnIn(content, QMargins(0, 6, 0, 6));
    for (int i = 0; i < count; ++i) {
        // The layer does not exist yet while the rows are made, so a row looks it up from the body
        // when it is chosen.
        column->addWidget(row(i, whileAlive(content, [content, i] {
            if (auto *menu = qobject_cast<AnchoredMenuLayer *>(VModalLayer::of(content)))
                menu->choose(i);
        }), content));
    }
    return content;
}

void AnchoredMenuLayer::choose(int index)
{
    if (index >= 0 && index < _rows)
        chosen(index);
}

QRect AnchoredMenuLayer::contentGeometry(const QRect &area, qreal t) const
{
    const QSize size = content()->sizeHint().expandedTo(QSize(_minWidth, 0));
    // With the anchor gone, the menu stays at the area's top left corner.
    QRect box(area.topLeft(), size);
    if (_anchor) {
        const QRect a(_anchor->mapTo(window(), QPoint(0, 0)), _anchor->size());
        // The menu's far edge lines up with the anchor's: its end in the reading direction.
        const bool rtl = _anchor->layoutDirection() == Qt::RightToLeft;
        // right() is the last pixel inside, hence the + 1: an anchor at 200 that is 100 wide ends
        // at 300, so a menu 180 wide starts at 120.
        const int x = rtl ? a.left() : a.right() + 1 - size.width();
        int y = a.bottom() + 4;
        if (y + size.height() > area.bottom() - 4)
            y = std::max(area.top() + 4, a.top() - 4 - size.height());
        // The inner max keeps the upper bound from falling below the lower one, which std::clamp
        // does not allow; a menu too wide for the area starts at its left margin.
        box.moveTopLeft(QPoint(std::clamp(x, area.left() + 4, std::max(area.left() + 4, area.right() - size.width() - 4)), y));
    }
    // It drops a few pixels as it appears.
    return box.translated(0, int((t - 1) * 6));
}

void AnchoredMenuLayer::paintSurface(QPainter &painter, const QRect &contentRect)
{
    const KitColors &kit = ResponsiveContext(this).theme()->kit;
    QPainterPath card;
    card.addRoundedRect(QRectF(contentRect).adjusted(0.5, 0.5, -0.5, -0.5), AppCorner::field, AppCorner::field);
    painter.fillPath(card, kit.card);
    painter.setPen(QPen(kit.border, 1));
    painter.drawPath(card);
}

} // namespace velmora
