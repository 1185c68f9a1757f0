/*
 * Paints a small capsule with a label, an optional dot and, for the outline look, a border. The
 * look is the variant set in the options or, without one, the one mapped from the status; it
 * indexes a table of theme colours that both painting and the colour getters read. The size hint
 * and the paint code add up the same paddings, so a change to one has to be made in the other.
 */
#include "shared/widgets/v_status_badge.h"

#include "shared/widgets/capsule_paint.h"
#include "shared/widgets/v_kit_support.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>
#include <iterator>

namespace velmora {


namespace {
constexpr qreal kPadH = 10, kPadV = 3, kDot = 5, kDotGap = 4;
} // namespace

// The switch has no default, so a compiler that checks enum switches can point out a status added
// without a look. A value outside the enum gets the default look.
VBadgeVariant badgeVariantFor(VBadgeStatus status)
{
    switch (status) {
    case VBadgeStatus::pending:
        return VBadgeVariant::warn;
    case VBadgeStatus::completed:
    case VBadgeStatus::delivered:
        return VBadgeVariant::ok;
    case VBadgeStatus::cancelled:
    case VBadgeStatus::failed:
        return VBadgeVariant::danger;
    case VBadgeStatus::draft:
        return VBadgeVariant::def;
    case VBadgeStatus::approved:
    case VBadgeStatus::synced:
    case VBadgeStatus::processing:
        return VBadgeVariant::info;
    }
    return VBadgeVariant::def;
}

VStatusBadge::VStatusBadge(const QString &label, const VStatusBadgeOptions &options, QWidget *parent)
    : QWidget(parent), _label(label), _options(options)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    kit::followTheme(this);
}

void VStatusBadge::setLabel(const QString &label)
{
    _label = label;
    // The width depends on the label, so the layout must ask for the size again; status and
    // variant change only colours and need just a repaint.
    updateGeometry();
    update();
}

void VStatusBadge::setStatus(VBadgeStatus status)
{
    // Shows no difference while an explicit variant is set, as that takes precedence until
    // setVariant is given an empty optional.
    _options.status = status;
    update();
}

void VStatusBadge::setVariant(std::optional<VBadgeVariant> variant)
{
    _options.variant = variant;
    update();
}

ToneColors VStatusBadge::_colors() const
{
    // In the order the looks are declared.
    static constexpr ToneColors KitColors::*kLooks[] = {
        &KitColors::badgeDef,  &KitColors::badgeOk,      &KitColors::badgeWarn,        &KitColors::badgeDanger,
        &KitColors::badgeInfo, &KitColors::badgeOkSolid, &KitColors::badgeDangerSolid, &KitColors::badgeOutline};
    // Checks the length of the table but not its order: a look inserted mid-enum needs its entry
    // at the same position.
    static_assert(std::size(kLooks) == std::size_t(VBadgeVariant::outline) + 1);
    return kit::colors(this).*kLooks[int(variant())];
}

QColor VStatusBadge::borderColor() const
{
    if (variant() == VBadgeVariant::outline)
        return kit::colors(this).badgeOutlineBorder;
    return Qt::transparent;
}

QSize VStatusBadge::sizeHint() const
{
    const TextStyle s = kit::capsuleLabelStyle();
    // A label 40 wide with a dot asks for 40 + 20 + 9 = 69 pixels.
    qreal w = QFontMetricsF(kit::fontOf(s)).horizontalAdvance(_label) + 2 * kPadH;
    if (_options.dot)
        w += kDot + kDotGap;
    return QSize(int(std::ceil(w)), int(std::ceil(s.lineHeight() + 2 * kPadV)));
}

void VStatusBadge::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect());
    const ToneColors tone = _colors();
    kit::fillCapsule(p, box, tone.fill);
    if (borderColor().alpha() > 0) {
        const qreal r = box.height() / 2;
        p.setPen(QPen(borderColor(), 1));
        p.setBrush(Qt::NoBrush);
        // Half a pixel in on each side keeps the 1 pixel stroke within the widget.
        p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), r - 0.5, r - 0.5);
    }
    const QFontMetricsF fm(kit::fontOf(kit::capsuleLabelStyle()));
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Squeezed below its size hint, the badge elides the label; the clamp keeps the room from
    // going negative.
    const qreal labelWidth = std::max<qreal>(0, box.width() - 2 * kPadH - (_options.dot ? kDot + kDotGap : 0));
    const QString shown = fm.elidedText(_label, Qt::ElideRight, labelWidth);
    qreal labelX = kPadH;
    if (_options.dot) {
        const qreal dotX = rtl ? box.width() - kPadH - kDot : kPadH;
        p.setPen(Qt::NoPen);
        p.setBrush(tone.foreground);
        p.drawEllipse(QRectF(dotX, box.center().y() - kDot / 2, kDot, kDot));
        if (!rtl)
            labelX += kDot + kDotGap;
    }
    // Right to left, the dot sits at the right end and the label ends before it: at 69 wide with a
    // 40 wide label, the dot starts at 54 and the label at 10, against 10 and 19 left to right.
    if (rtl)
        labelX = box.width() - kPadH - (_options.dot ? kDot + kDotGap : 0) - fm.horizontalAdvance(shown);
    kit::drawCapsuleLabel(p, this, box, labelX, shown, tone.foreground);
}

} // namespace velmora
