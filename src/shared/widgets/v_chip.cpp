/*
 * Paints a capsule button from up to three parts: icon, label and count. The size hint and the
 * painting add up the same widths and gaps, so a change to one must be made in the other or the
 * label is elided at its natural size. Clicks come from the button base class, limited to the
 * capsule shape, and run the stored action. Selection only switches colours and is never changed
 * here by a click.
 */
#include "shared/widgets/v_chip.h"

#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_tap_area.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace velmora {

using kit::rgb;

namespace {
constexpr qreal kPadH = 12, kPadV = 6, kIconSize = 14, kGap = 6;
constexpr qreal kCountPadH = 6, kCountPadV = 1;

TextStyle labelStyle()
{
    // The colour is left invalid because painting sets the pen from labelColor(), which depends on
    // the selection.
    return kit::textStyle(12, 500, 1.2, QColor());
}

TextStyle countStyle()
{
    return kit::textStyle(10, 600, 1.2, QColor(), 0, true);
}
} // namespace

TextStyle VChip::labelTextStyle()
{
    return labelStyle();
}

VChip::VChip(const QString &label, const VChipOptions &options, QWidget *parent) : QAbstractButton(parent), _options(options)
{
    setText(label);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
    // The action is looked up at click time, so setOnTap() needs no new connection. It runs from a
    // local copy, which stays alive if the action replaces itself or deletes the chip.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (_options.onTap) {
            auto onTap = _options.onTap;
            onTap();
        }
    });
    setOnTap(_options.onTap);
    kit::followTheme(this);
}

void VChip::setLabel(const QString &label)
{
    setText(label);
    updateGeometry();
    update();
}

void VChip::setSelected(bool selected)
{
    // Selection does not enter the size hint, so a repaint is enough, whereas a new count also
    // needs a new layout pass.
    _options.selected = selected;
    update();
}

void VChip::setCount(std::optional<int> count)
{
    _options.count = count;
    updateGeometry();
    update();
}

void VChip::setOnTap(std::function<void()> onTap)
{
    _options.onTap = std::move(onTap);
    showTapCursor(this, bool(_options.onTap));
}

QColor VChip::fillColor() const
{
    const KitColors k = kit::colors(this);
    return _options.selected ? k.chipSelected.fill : k.chip.fill;
}

QColor VChip::borderColor() const
{
    // When selected, the outline takes the fill colour and so disappears into it.
    return _options.selected ? fillColor() : kit::colors(this).border;
}

QColor VChip::labelColor() const
{
    const KitColors k = kit::colors(this);
    return _options.selected ? k.chipSelected.foreground : k.chip.foreground;
}

QSize VChip::sizeHint() const
{
    const QFontMetricsF fm(kit::fontOf(labelStyle()));
    // For a label 40 wide with an icon and a count text 7 wide, the sum is 40 + 20 + (6 + 7 + 12)
    // = 85, and the padding makes it 109.
    qreal w = fm.horizontalAdvance(text());
    qreal h = labelStyle().lineHeight();
    if (_options.icon) {
        w += kIconSize + kGap;
        h = std::max(h, kIconSize);
    }
    if (_options.count) {
        const QFontMetricsF cm(kit::fontOf(countStyle()));
        w += kGap + cm.horizontalAdvance(QString::number(*_options.count)) + 2 * kCountPadH;
        h = std::max(h, countStyle().lineHeight() + 2 * kCountPadV);
    }
    // Rounding up keeps a fractional text width from losing its last part, which would elide the
    // label.
    return QSize(int(std::ceil(w + 2 * kPadH)), int(std::ceil(h + 2 * kPadV)));
}

bool VChip::hitButton(const QPoint &pos) const
{
    QPainterPath capsule;
    const QRectF box(rect());
    // A radius of half the height gives round ends, and a press in the corners outside them does
    // not count as a hit.
    capsule.addRoundedRect(box, box.height() / 2, box.height() / 2);
    return capsule.contains(QPointF(pos));
}

void VChip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal r = box.height() / 2;
    p.setPen(QPen(borderColor(), 1));
    p.setBrush(fillColor());
    p.drawRoundedRect(box, r, r);

    const QColor fg = labelColor();
    const TextStyle ls = labelStyle();
    const QFont labelFont = kit::fontOf(ls);
    const QFontMetricsF fm(labelFont);
    const TextStyle cs = countStyle();
    const QFont countFont = kit::fontOf(cs);
    const QFontMetricsF cm(countFont);
    const QString countText = _options.count ? QString::number(*_options.count) : QString();

    // The parts in reading order, each with its width; laid from the visual start.
    struct Part {
        int kind; // 0 icon, 1 label, 2 count
        qreal width;
    };
    QList<Part> parts;
    if (_options.icon)
        parts << Part{0, kIconSize};
    // What the fixed parts leave for the label: at width 109 with the icon and a count text 7
    // wide, 109 - 24 - 20 - 25 = 40. It can be negative in a very narrow chip, hence the clamps to
    // 0 below.
    const qreal room = width() - 2 * kPadH - (_options.icon ? kIconSize + kGap : 0)
                       - (_options.count ? kGap + cm.horizontalAdvance(countText) + 2 * kCountPadH : 0);
    const QString shown = fm.elidedText(text(), Qt::ElideRight, std::max<qreal>(0, room));
    // The width is capped at the room as well, since even the ellipsis can be wider than what is
    // left.
    parts << Part{1, std::min(std::max<qreal>(0, room), fm.horizontalAdvance(shown))};
    if (_options.count)
        parts << Part{2, cm.horizontalAdvance(countText) + 2 * kCountPadH};
    // Only the order of the parts is mirrored; x still runs from left to right, so the count comes
    // first and the icon last.
    if (layoutDirection() == Qt::RightToLeft)
        std::reverse(parts.begin(), parts.end());

    const qreal midY = QRectF(rect()).center().y();
    qreal x = kPadH;
    for (int i = 0; i < parts.size(); ++i) {
        const Part &part = parts[i];
        if (part.kind == 0) {
            MaterialIcon::paint(p, QRectF(x, midY - kIconSize / 2, kIconSize, kIconSize), *_options.icon, fg);
        } else if (part.kind == 1) {
            const qreal top = midY - ls.lineHeight() / 2;
            p.setFont(labelFont);
            p.setPen(fg);
            p.setLayoutDirection(layoutDirection());
            // Drawing text at a point expects the baseline, so the line box is centred first and
            // the baseline offset added to its top.
            p.drawText(QPointF(x, top + kit::baselineIn(fm, ls.lineHeight())), shown);
        } else {
            const qreal h = cs.lineHeight() + 2 * kCountPadV;
            const QRectF capsule(x, midY - h / 2, part.width, h);
            p.setPen(Qt::NoPen);
            p.setBrush(_options.selected ? kit::colors(this).chipSelectedCount : kit::colors(this).chipCount);
            p.drawRoundedRect(capsule, h / 2, h / 2);
            p.setFont(countFont);
            p.setPen(fg);
            p.setLayoutDirection(Qt::LeftToRight);
            p.drawText(QPointF(x + kCountPadH, capsule.top() + kCountPadV + kit::baselineIn(cm, cs.lineHeight())), countText);
        }
        x += part.width;
        // The gap goes only between parts. With the icon, a label 40 wide and a count capsule 19
        // wide, they start at 12, 32 and 78, and the last ends at 97, leaving 12 of the 109.
        if (i + 1 < parts.size())
            x += kGap;
    }
}

} // namespace velmora
