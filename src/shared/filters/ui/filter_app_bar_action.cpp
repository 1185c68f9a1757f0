/*
 * Paints a filter button for an app bar by hand, with its language and its mirroring both taken
 * from the layout direction. The active count drives the look: above zero the button turns to the
 * primary colour and gains a badge. sizeHint and paintEvent share the same paddings and label
 * style, so a change to one needs the same change in the other.
 */
#include "shared/filters/ui/filter_app_bar_action.h"

#include "core/theme/app_metrics.h"
#include "core/theme/ledger_accents.h"
#include "shared/filters/ui/filter_sheet_frame.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_kit_support.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>

#include <cmath>

namespace velmora {

namespace {

// Serves both measuring and painting, so the width reserved matches the text drawn; the colour
// plays no part in measuring.
TextStyle actionLabelStyle(const QColor &color)
{
    return kit::textStyle(12.5, 700, 1.2, color);
}

} // namespace


FilterAppBarAction::FilterAppBarAction(std::function<void()> onTap, QWidget *parent) : QAbstractButton(parent)
{
    setObjectName(QStringLiteral("filterAction"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    connect(this, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] {
        // Calling an empty std::function would throw.
        if (onTap)
            onTap();
    });
    setText(label());
    kit::followTheme(this);
}

void FilterAppBarAction::setActiveCount(int count)
{
    if (count == _count)
        return;
    _count = count;
    updateGeometry();
    update();
}

QString FilterAppBarAction::label() const
{
    return sheetText(this, "Filter", "تصفية");
}

QSize FilterAppBarAction::sizeHint() const
{
    // For a label 34.3 wide the sum is 56 + 34.3 = 90.3, rounded up to 91. The last 8 is kept even
    // at count 0, so the button does not change width when a filter is set.
    const QFontMetricsF fm(kit::fontOf(actionLabelStyle(QColor())));
    // Padding, the icon, a gap, the label; room above and at the end for the badge.
    return QSize(int(std::ceil(12 + 18 + 6 + fm.horizontalAdvance(label()) + 12 + 8)), 44);
}

void FilterAppBarAction::changeEvent(QEvent *event)
{
    QAbstractButton::changeEvent(event);
    // The other language's label has another width, so the layout must ask for the size again.
    if (event->type() == QEvent::LayoutDirectionChange) {
        setText(label());
        updateGeometry();
    }
}

void FilterAppBarAction::paintEvent(QPaintEvent *)
{
    const KitColors kit = kit::colors(this);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The 8 points left free lie at the end side: right in left-to-right, left in right-to-left.
    // At 91 wide the box is 83, which leaves 83 - 12 - 18 - 6 - 12 = 35 for the label.
    const QRectF box(rtl ? 8.0 : 0.0, 6.0, width() - 8.0, height() - 12.0);
    const QColor ink = isActive() ? kit.primary : kit.text;
    p.setPen(isActive() ? Qt::NoPen : QPen(kit.border, 1));
    p.setBrush(isActive() ? LedgerAccents::tint(kit.primary, 0.12) : QColor(Qt::transparent));
    p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), AppCorner::field, AppCorner::field);
    const qreal iconSize = 18;
    const qreal iconX = rtl ? box.right() - 12 - iconSize : box.left() + 12;
    MaterialIcon::paint(p, QRectF(iconX, box.center().y() - iconSize / 2, iconSize, iconSize), MaterialIcon::tune, ink);
    const TextStyle style = actionLabelStyle(ink);
    p.setFont(kit::fontOf(style));
    p.setPen(ink);
    const QRectF textBox = rtl ? QRectF(box.left() + 12, box.top(), iconX - 6 - box.left() - 12, box.height())
                               : QRectF(iconX + iconSize + 6, box.top(), box.right() - 12 - iconX - iconSize - 6, box.height());
    p.drawText(textBox, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft), label());
    if (!isActive())
        return;
    // The count sits on the top end corner, rimmed so it stands off the button.
    const qreal d = 18;
    // Across the width the badge just fits the free strip: with a box ending at 83 it spans 72 to
    // 90, and half of the 2-wide rim takes it to 91.
    const QRectF badge(rtl ? box.left() - d / 2 + 2 : box.right() - d / 2 - 2, box.top() - d / 2 + 2, d, d);
    p.setPen(QPen(kit.surface, 2));
    p.setBrush(kit.primary);
    p.drawEllipse(badge);
    p.setPen(kit.onAccent);
    p.setFont(kit::fontOf(kit::textStyle(AppTypeSize::badge + 1, 700, 1.0, kit.onAccent)));
    p.drawText(badge, Qt::AlignCenter, QString::number(_count));
}

QWidget *appBarActionRow(const QList<QWidget *> &actions, QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setObjectName(QStringLiteral("appBarActions"));
    auto *line = rowIn(row, QMargins(0, 0, 4, 0), 4);
    // Adding an action makes it a child of the row, which then deletes it along with itself.
    for (QWidget *action : actions)
        line->addWidget(action, 0, Qt::AlignVCenter);
    return row;
}

} // namespace velmora
