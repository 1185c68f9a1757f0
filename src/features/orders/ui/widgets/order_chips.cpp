/*
 * Sizes and paints a chip in the kit's style whose colours, dot, weight and label width can be set
 * for each chip. sizeHint() and paintEvent() go through the same parts in the same order (dot,
 * icon, label) with the same measures and the same _font(), so a change to one needs the same
 * change in the other, or labels are cut too early. A colour left unset falls back to the base
 * chip's.
 */
#include "features/orders/ui/widgets/order_chips.h"

#include "shared/widgets/capsule_paint.h"
#include "shared/widgets/v_kit_support.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace velmora {

namespace {
// The kit chip's measures, so that these chips line up with it in one row.
constexpr qreal kPadH = 12, kPadV = 6, kIconSize = 14, kGap = 6, kDot = 8;
} // namespace

_OrderChip::_OrderChip(const QString &label, const VChipOptions &options, OrderChipLook look, QWidget *parent)
    : VChip(label, options, parent), _icon(options.icon), _look(std::move(look))
{
}

QFont _OrderChip::_font() const
{
    TextStyle style = VChip::labelTextStyle();
    if (_look.bold)
        style.fontWeight = 700;
    return kit::fontOf(style);
}

QColor _OrderChip::shownFill() const
{
    return _look.fill.value_or(fillColor());
}

QColor _OrderChip::shownForeground() const
{
    return _look.foreground.value_or(labelColor());
}

QSize _OrderChip::sizeHint() const
{
    const QFontMetricsF fm(_font());
    qreal label = fm.horizontalAdvance(text());
    // Limits only the width asked for; painting cuts the label to the room the chip really gets.
    if (_look.maxLabelWidth > 0)
        label = std::min(label, _look.maxLabelWidth);
    qreal w = label;
    qreal h = VChip::labelTextStyle().lineHeight();
    if (_icon)
        w += kIconSize + kGap;
    if (_look.dot)
        w += kDot + kGap;
    if (_icon)
        h = std::max(h, kIconSize);
    // Rounded up, since losing a fraction would elide a label that should fit: 50.3 of label with
    // a dot gives 50.3 + 14 + 24 = 88.3, so 89.
    return QSize(int(std::ceil(w + 2 * kPadH)), int(std::ceil(h + 2 * kPadV)));
}

void _OrderChip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor fill = shownFill();
    kit::edgeCapsule(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), fill, _look.border.value_or(isSelected() ? fill : borderColor()));

    const QColor fg = shownForeground();
    const QFont font = _font();
    const QFontMetricsF fm(font);
    const TextStyle ls = VChip::labelTextStyle();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const qreal midY = QRectF(rect()).center().y();
    qreal lead = kPadH; // from the reading start
    const qreal full = width();
    // Where a box `w` wide at `lead` from the reading start begins.
    const auto at = [&](qreal w) { return rtl ? full - lead - w : lead; };
    // In a right-to-left chip 100 wide the dot begins at 100 - 12 - 8 = 80, and an icon after it
    // at 100 - 26 - 14 = 60.
    if (_look.dot) {
        p.setPen(Qt::NoPen);
        p.setBrush(*_look.dot);
        p.drawEllipse(QRectF(at(kDot), midY - kDot / 2, kDot, kDot));
        lead += kDot + kGap;
    }
    if (_icon) {
        MaterialIcon::paint(p, QRectF(at(kIconSize), midY - kIconSize / 2, kIconSize, kIconSize), *_icon, _look.iconColor.value_or(fg));
        lead += kIconSize + kGap;
    }
    const qreal room = std::max<qreal>(0, width() - lead - kPadH);
    const QString shown = fm.elidedText(text(), Qt::ElideRight, room);
    const qreal textW = std::min(room, fm.horizontalAdvance(shown));
    p.setFont(font);
    p.setPen(fg);
    p.setLayoutDirection(layoutDirection());
    const qreal top = midY - ls.lineHeight() / 2;
    p.drawText(QRectF(at(textW), top, textW, ls.lineHeight()), Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft), shown);
}

} // namespace velmora
