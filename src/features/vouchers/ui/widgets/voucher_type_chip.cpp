/*
 * Draws a pill-shaped chip in a selected and an unselected look. The three colour methods and the
 * label font each branch on the selected flag, and both sizeHint and paintEvent build on them. The
 * size and the painting share the same padding and check-mark measures, so a change to one has to
 * be matched in the other.
 */
#include "features/vouchers/ui/widgets/voucher_type_chip.h"

#include "shared/extensions/responsive_context.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/outlined_box_paint.h"
#include "shared/widgets/v_kit_support.h"

#include <QPainter>

#include <cmath>

namespace velmora {

namespace {
constexpr qreal kHeight = 34;
constexpr qreal kPadH = 12;
constexpr qreal kCheck = 16;
} // namespace

VoucherTypeChip::VoucherTypeChip(QString label, bool selected, std::function<void()> onTap, std::optional<QColor> color, QWidget *parent)
    : ToneChip(label, std::move(color), std::move(onTap), parent)
{
    // Set in the body because the flag belongs to the base class and cannot stand in this
    // initialiser list.
    _selected = selected;
}

// Unselected, the chip ignores its own colour here and in the border and label colours, and uses
// neutral theme colours instead.
QColor VoucherTypeChip::fillColor() const
{
    const ThemeData &theme = *ResponsiveContext(this).theme();
    if (!_selected)
        return theme.kit.card;
    return _color ? kit::withOpacity(*_color, 0.2) : theme.colorScheme.primaryContainer;
}

QColor VoucherTypeChip::borderColor() const
{
    const ThemeData &theme = *ResponsiveContext(this).theme();
    if (!_selected)
        return kit::withOpacity(theme.colorScheme.outlineVariant, 0.5);
    return _color.value_or(theme.colorScheme.primary);
}

QColor VoucherTypeChip::labelColor() const
{
    const ThemeData &theme = *ResponsiveContext(this).theme();
    if (!_selected)
        return theme.kit.textSoft;
    return _color.value_or(theme.colorScheme.primary);
}

QFont VoucherTypeChip::_labelFont() const
{
    const TextTheme &texts = ResponsiveContext(this).theme()->textTheme;
    // The heavier selected weight can widen the text, so measuring and painting must both take the
    // font from here.
    return kit::fontOf(texts.labelLarge.withWeight(_selected ? 600 : 500));
}

QSize VoucherTypeChip::sizeHint() const
{
    const QFontMetricsF fm(_labelFont());
    qreal w = fm.horizontalAdvance(text()) + 2 * kPadH;
    // A label 40.3 wide needs 64.3 with its padding and, when selected, 20 more for the check mark
    // and its gap: 84.3. Rounding up to 85 keeps the text from being cut.
    if (_selected)
        w += kCheck + 4;
    return {int(std::ceil(w)), int(kHeight)};
}

void VoucherTypeChip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = kit::hairlineBox(rect());
    // A radius of half the height makes the ends full half circles.
    kit::fillOutlinedBox(p, box, box.height() / 2, fillColor(), borderColor());
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    QRectF content = box.adjusted(kPadH, 0, -kPadH, 0);
    if (_selected) {
        const QRectF check(rtl ? content.right() - kCheck : content.left(), box.center().y() - kCheck / 2, kCheck, kCheck);
        MaterialIcon::paint(p, check, MaterialIcon::check, labelColor());
        // The check mark and its gap come off the leading side, and the label is centred in what
        // is left: of a content width of 60, the last 40.
        content = rtl ? content.adjusted(0, 0, -(kCheck + 4), 0) : content.adjusted(kCheck + 4, 0, 0, 0);
    }
    p.setFont(_labelFont());
    p.setPen(labelColor());
    p.setLayoutDirection(layoutDirection());
    p.drawText(content, Qt::AlignCenter, text());
}

} // namespace velmora
