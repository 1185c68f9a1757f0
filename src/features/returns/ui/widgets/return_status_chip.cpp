/*
 * Sizes and paints a filter chip whose look follows two inputs: whether it is selected and whether
 * it has a colour of its own. paintEvent asks fillColor and borderColor for the capsule, then
 * places the check mark and the label. sizeHint and paintEvent share the padding, check and gap
 * constants and have to agree on them, or the label loses room.
 */
#include "features/returns/ui/widgets/return_status_chip.h"

#include "shared/extensions/responsive_context.h"
#include "shared/widgets/capsule_paint.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_chip.h"
#include "shared/widgets/v_kit_support.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace velmora {

namespace {
constexpr qreal kPadH = 12, kPadV = 6, kCheck = 14, kGap = 6;
} // namespace

ReturnStatusChip::ReturnStatusChip(QString label, std::optional<QColor> colour, std::function<void()> onTap, QWidget *parent)
    : ToneChip(label, std::move(colour), std::move(onTap), parent)
{
    setFocusPolicy(Qt::StrongFocus);
}

QColor ReturnStatusChip::fillColor() const
{
    if (!_selected)
        return kit::colors(this).card;
    if (!_color)
        return ResponsiveContext(this).theme()->colorScheme.primaryContainer;
    QColor fill = *_color;
    fill.setAlphaF(0.2);
    return fill;
}

QColor ReturnStatusChip::borderColor() const
{
    if (_selected)
        return chipColor();
    QColor faint = ResponsiveContext(this).theme()->colorScheme.outlineVariant;
    faint.setAlphaF(0.5);
    return faint;
}

QSize ReturnStatusChip::sizeHint() const
{
    // A selected chip is wider by the check and its gap: text 40.3 wide gives 40.3 + 24 = 64.3, so
    // 65, and with the check 84.3, so 85.
    const TextStyle style = VChip::labelTextStyle();
    const QFontMetricsF fm(kit::fontOf(style));
    qreal w = fm.horizontalAdvance(text());
    if (_selected)
        w += kCheck + kGap;
    const qreal h = std::max(style.lineHeight(), kCheck);
    return QSize(int(std::ceil(w + 2 * kPadH)), int(std::ceil(h + 2 * kPadV)));
}

void ReturnStatusChip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Focus borrows the outline of a selected chip, even on one that is not selected.
    kit::edgeCapsule(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), fillColor(), hasFocus() ? chipColor() : borderColor());

    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const qreal midY = QRectF(rect()).center().y();
    qreal start = kPadH;
    if (_selected) {
        const qreal x = rtl ? width() - kPadH - kCheck : kPadH;
        MaterialIcon::paint(p, QRectF(x, midY - kCheck / 2, kCheck, kCheck), MaterialIcon::check, chipColor());
        start += kCheck + kGap;
    }
    const TextStyle style = VChip::labelTextStyle();
    p.setFont(kit::fontOf(style));
    p.setPen(kit::colors(this).text);
    QRectF label(start, 0, width() - start - kPadH, height());
    // Mirrored for right-to-left: in a selected chip 100 wide the label spans 32 to 88 and moves
    // to 12 to 68, which leaves the gap of 6 before the check at 74.
    if (rtl)
        label.moveLeft(width() - label.right());
    p.drawText(label, Qt::AlignCenter, text());
}

} // namespace velmora
