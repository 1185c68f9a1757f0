/*
 * Supplies theme colours, a hand-painted capsule button and a wrapping layout for filter controls.
 * The chip reads its colours afresh at each paint, so it keeps none that could go stale. The
 * layout does its measuring and its placing in one routine, _layout, which heightForWidth runs
 * without moving anything and setGeometry runs for real, so the height promised and the lines
 * produced agree.
 */
#include "shared/filters/ui/filter_chip.h"

#include "core/theme/app_fonts.h"
#include "core/theme/theme_data.h"
#include "shared/extensions/responsive_context.h"
#include "shared/filters/ui/material_glyphs.h"

#include <QPainter>
#include <QWidget>

namespace velmora {

FilterColors FilterColors::of(const QWidget *widget)
{
    const auto theme = ResponsiveContext(widget).theme();
    const auto &s = theme->colorScheme;
    // Filled by position: the order must follow the fields of FilterColors, and as they are all
    // QColor, two swapped values would still compile.
    return {s.primary, s.onPrimary, theme->palette.text, theme->palette.textMuted, s.outline, s.outlineVariant,
            theme->palette.card, theme->palette.sunken, s.error};
}

FilterChip::FilterChip(const QString &label, bool selected, QWidget *parent) : QAbstractButton(parent), _selected(selected)
{
    setText(label);
    setCursor(Qt::PointingHandCursor);
    // Tab reaches the chip but a click does not take the focus, so a text field being edited keeps
    // it.
    setFocusPolicy(Qt::TabFocus);
    setFont(AppFonts::font(AppFonts::family, 13, 500));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void FilterChip::setSelected(bool selected)
{
    if (_selected == selected)
        return;
    _selected = selected;
    update();
}

void FilterChip::setGlyph(std::optional<QChar> glyph)
{
    _glyph = glyph;
    // The glyph changes the width, unlike selection or action style, which only need a repaint.
    updateGeometry();
    update();
}

void FilterChip::setActionStyle(bool action)
{
    _action = action;
    update();
}

QSize FilterChip::sizeHint() const
{
    const QFontMetrics fm(font());
    // 14 of padding on each side, and for a glyph 18 plus a gap of 4: a text 30 wide gives 58, or
    // 80 with a glyph.
    int w = fm.horizontalAdvance(text()) + 28;
    if (_glyph)
        w += 22;
    return {w, 32};
}

void FilterChip::paintEvent(QPaintEvent *)
{
    const FilterColors c = FilterColors::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fill = c.card, border = c.outlineVariant, ink = c.text;
    // Action style wins over selection, so a chip with both set is drawn as an action.
    if (_selected && !_action) {
        fill = c.primary;
        fill.setAlphaF(0.14f);
        border = c.primary;
        ink = c.primary;
    } else if (_action) {
        ink = c.primary;
        border = c.primary;
    }
    if (underMouse()) {
        QColor hover = c.primary;
        hover.setAlphaF(0.06f);
        p.setBrush(hover);
    }
    p.setPen(QPen(border, 1));
    p.setBrush(fill);
    p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    int x = 14;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    QRect textBox = rect().adjusted(14, 0, -14, 0);
    // The glyph sits at the start side and the text gives up 22 there. At 80 wide, left-to-right,
    // the glyph starts at 14 and the text has 36 to 66, the 30 it asked for.
    if (_glyph) {
        const QRectF g(rtl ? width() - 14 - 18 : x, (height() - 18) / 2.0, 18, 18);
        paintMaterialGlyph(p, g, *_glyph, ink);
        if (rtl)
            textBox.setRight(textBox.right() - 22);
        else
            textBox.setLeft(textBox.left() + 22);
    }
    p.setPen(ink);
    p.setFont(font());
    p.drawText(textBox, Qt::AlignVCenter | Qt::AlignHCenter, QFontMetrics(font()).elidedText(text(), Qt::ElideRight, textBox.width()));
}

FlowLayout::FlowLayout(QWidget *parent, int spacing) : QLayout(parent), _spacing(spacing)
{
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout()
{
    // Only the layout items are deleted; the widgets belong to their parent widget. clear() is the
    // one that removes the widgets too.
    while (auto *item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem *item)
{
    _items.append(item);
}

QLayoutItem *FlowLayout::itemAt(int index) const
{
    // Qt walks a layout by index until it gets null, so an index past the end must be answered
    // this way.
    return index >= 0 && index < _items.size() ? _items.at(index) : nullptr;
}

QLayoutItem *FlowLayout::takeAt(int index)
{
    return index >= 0 && index < _items.size() ? _items.takeAt(index) : nullptr;
}

int FlowLayout::heightForWidth(int width) const
{
    return _layout(QRect(0, 0, width, 0), false);
}

QSize FlowLayout::sizeHint() const
{
    // Both hints are the size of the largest item, enough for one line; the height for several
    // lines comes only from heightForWidth.
    return minimumSize();
}

QSize FlowLayout::minimumSize() const
{
    QSize size;
    for (auto *item : _items)
        size = size.expandedTo(item->minimumSize());
    return size;
}

void FlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    _layout(rect, true);
}

void FlowLayout::clear()
{
    while (auto *item = takeAt(0)) {
        // Deleted later because a chip's own tap may be what leads to the clearing.
        if (auto *w = item->widget())
            w->deleteLater();
        delete item;
    }
}

int FlowLayout::_layout(const QRect &rect, bool apply) const
{
    const bool rtl = parentWidget() && parentWidget()->layoutDirection() == Qt::RightToLeft;
    // x counts from the start edge in either direction and is mirrored only when placing. With
    // width 200, spacing 8 and items 90, 80 and 60 wide, all 32 high, the second ends at 178, the
    // third would end at 246 and wraps to y 40, and the height is 72.
    int x = 0, y = rect.y(), lineHeight = 0;
    for (auto *item : _items) {
        // A hidden item takes neither room nor a gap.
        if (item->widget() && item->widget()->isHidden())
            continue;
        const QSize hint = item->sizeHint();
        // The x > 0 test lets an item wider than the line stay first on its own line instead of
        // leaving an empty one above it.
        if (x > 0 && x + hint.width() > rect.width()) {
            x = 0;
            y += lineHeight + _spacing;
            lineHeight = 0;
        }
        if (apply) {
            // QRect::right() is one less than the true edge, hence the + 1: in a rect from 0, 200
            // wide, a first item 90 wide lands at 110.
            const int left = rtl ? rect.right() + 1 - x - hint.width() : rect.x() + x;
            item->setGeometry(QRect(QPoint(left, y), hint));
        }
        x += hint.width() + _spacing;
        lineHeight = std::max(lineHeight, hint.height());
    }
    return y + lineHeight - rect.y();
}

} // namespace velmora
