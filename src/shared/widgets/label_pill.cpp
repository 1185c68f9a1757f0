/*
 * Measures and paints a small rounded label with an optional icon before its text. A setter stores
 * its value and ends in _changed, which drops the cached size and asks for a new layout and a
 * repaint; exactSize then measures once, and both size hints are built on it. Painting does not
 * use that cache: it works from the rectangle the layout actually gave.
 */
#include "shared/widgets/label_pill.h"

#include "shared/widgets/capsule_paint.h"
#include "shared/widgets/v_kit_support.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace velmora {

namespace {

constexpr qreal kIconGap = 4;

} // namespace

LabelPill::LabelPill(QString label, Look look, QWidget *parent) : QWidget(parent), _label(std::move(label)), _look(std::move(look))
{
    // Maximum lets a layout squeeze the pill below its hint, down to minimumSizeHint, but not
    // stretch it; Fixed holds it at the hint.
    setSizePolicy(_look.elides ? QSizePolicy::Maximum : QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void LabelPill::setLabel(QString label)
{
    if (label == _label)
        return;
    _label = std::move(label);
    _changed();
}

void LabelPill::setLook(Look look)
{
    _look = std::move(look);
    setSizePolicy(_look.elides ? QSizePolicy::Maximum : QSizePolicy::Fixed, QSizePolicy::Fixed);
    _changed();
}

void LabelPill::_changed()
{
    // Without this the layout asked for below would be answered with the old size.
    _exact.reset();
    updateGeometry();
    update();
}

void LabelPill::setLabel(QString label, Look look)
{
    // Stored directly, not through setLabel(label), so that setLook's one _changed covers both
    // values.
    _label = std::move(label);
    setLook(std::move(look));
}

QSizeF LabelPill::exactSize() const
{
    if (_exact)
        return *_exact;
    const QFontMetricsF metrics(kit::fontOf(_look.text));
    qreal width = metrics.horizontalAdvance(_label) + 2 * _look.paddingH;
    if (_look.icon)
        width += _look.iconSize + kIconGap;
    const qreal text = _look.fontHeight ? metrics.height() : _look.text.lineHeight();
    // A 16 high line beside a 12 high icon with paddingV 3 gives max(16, 12) + 6 = 22. A set
    // height replaces the whole sum, padding included.
    const qreal height = _look.height.value_or(std::max(text, _look.icon ? _look.iconSize : 0.0) + 2 * _look.paddingV);
    _exact = QSizeF(width, height);
    return *_exact;
}

QSize LabelPill::sizeHint() const
{
    const QSizeF size = exactSize();
    return {int(std::ceil(size.width())), int(std::ceil(size.height()))};
}

QSize LabelPill::minimumSizeHint() const
{
    const QSize hint = sizeHint();
    // A pill hinted at 90 by 22 may shrink to 44 wide; one hinted at 30 by 22 stays at 30.
    return _look.elides ? QSize(std::min(hint.width(), 2 * hint.height()), hint.height()) : hint;
}

void LabelPill::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool outlined = _look.border.isValid();
    const qreal inset = outlined ? _look.borderWidth / 2 : 0;
    // A stroke is centred on its path, so half its width is kept inside the widget: a 0.5 wide
    // border insets the box by 0.25.
    const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    if (!outlined && _look.radius >= box.height() / 2) {
        kit::fillCapsule(p, box, _look.fill);
    } else {
        const qreal radius = std::min(_look.radius, box.height() / 2);
        p.setPen(outlined ? QPen(_look.border, _look.borderWidth) : QPen(Qt::NoPen));
        p.setBrush(_look.fill);
        p.drawRoundedRect(box, radius, radius);
    }
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QRectF whole(rect());
    QRectF content = whole.adjusted(_look.paddingH, 0, -_look.paddingH, 0);
    if (_look.icon) {
        const qreal s = _look.iconSize;
        const QRectF iconBox(rtl ? content.right() - s : content.left(), whole.center().y() - s / 2, s, s);
        MaterialIcon::paint(p, iconBox, *_look.icon, _look.text.color);
        // The text gives up the icon's width and gap on the icon's side only: 12 + 4 = 16.
        content = rtl ? content.adjusted(0, 0, -(s + kIconGap), 0) : content.adjusted(s + kIconGap, 0, 0, 0);
    }
    const QFont font = kit::fontOf(_look.text);
    p.setFont(font);
    p.setPen(_look.text.color);
    p.setLayoutDirection(layoutDirection());
    if (_look.elides) {
        const QString shown = QFontMetricsF(font).elidedText(_label, Qt::ElideRight, content.width());
        p.drawText(content, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft), shown);
        return;
    }
    p.drawText(_look.textOverPadding && !_look.icon ? whole : content, Qt::AlignCenter, _label);
}

} // namespace velmora
