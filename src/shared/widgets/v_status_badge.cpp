#include "shared/widgets/v_status_badge.h"

#include "shared/widgets/v_kit_support.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace velmora {


namespace {
constexpr qreal kPadH = 10, kPadV = 3, kDot = 5, kDotGap = 4;

TextStyle labelStyle()
{
    return kit::textStyle(11, 600, 1.2, QColor());
}
} // namespace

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
    updateGeometry();
    update();
}

void VStatusBadge::setStatus(VBadgeStatus status)
{
    _options.status = status;
    update();
}

void VStatusBadge::setVariant(std::optional<VBadgeVariant> variant)
{
    _options.variant = variant;
    update();
}

QColor VStatusBadge::fillColor() const
{
    const KitColors k = kit::colors(this);
    switch (variant()) {
    case VBadgeVariant::def:
        return k.badgeDef.fill;
    case VBadgeVariant::ok:
        return k.badgeOk.fill;
    case VBadgeVariant::warn:
        return k.badgeWarn.fill;
    case VBadgeVariant::danger:
        return k.badgeDanger.fill;
    case VBadgeVariant::info:
        return k.badgeInfo.fill;
    case VBadgeVariant::okSolid:
        return k.badgeOkSolid.fill;
    case VBadgeVariant::dangerSolid:
        return k.badgeDangerSolid.fill;
    case VBadgeVariant::outline:
        return k.badgeOutline.fill;
    }
    return {};
}

QColor VStatusBadge::textColor() const
{
    const KitColors k = kit::colors(this);
    switch (variant()) {
    case VBadgeVariant::def:
        return k.badgeDef.foreground;
    case VBadgeVariant::ok:
        return k.badgeOk.foreground;
    case VBadgeVariant::warn:
        return k.badgeWarn.foreground;
    case VBadgeVariant::danger:
        return k.badgeDanger.foreground;
    case VBadgeVariant::info:
        return k.badgeInfo.foreground;
    case VBadgeVariant::okSolid:
        return k.badgeOkSolid.foreground;
    case VBadgeVariant::dangerSolid:
        return k.badgeDangerSolid.foreground;
    case VBadgeVariant::outline:
        return k.badgeOutline.foreground;
    }
    return {};
}

QColor VStatusBadge::borderColor() const
{
    if (variant() == VBadgeVariant::outline)
        return kit::colors(this).badgeOutlineBorder;
    return Qt::transparent;
}

QSize VStatusBadge::sizeHint() const
{
    const TextStyle s = labelStyle();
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
    const qreal r = box.height() / 2;
    p.setPen(Qt::NoPen);
    p.setBrush(fillColor());
    p.drawRoundedRect(box, r, r);
    if (borderColor().alpha() > 0) {
        p.setPen(QPen(borderColor(), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), r - 0.5, r - 0.5);
    }
    const TextStyle s = labelStyle();
    const QFont font = kit::fontOf(s);
    const QFontMetricsF fm(font);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const qreal labelWidth = std::max<qreal>(0, box.width() - 2 * kPadH - (_options.dot ? kDot + kDotGap : 0));
    const QString shown = fm.elidedText(_label, Qt::ElideRight, labelWidth);
    const qreal midY = box.center().y();
    qreal labelX = kPadH;
    if (_options.dot) {
        const qreal dotX = rtl ? box.width() - kPadH - kDot : kPadH;
        p.setPen(Qt::NoPen);
        p.setBrush(textColor());
        p.drawEllipse(QRectF(dotX, midY - kDot / 2, kDot, kDot));
        if (!rtl)
            labelX += kDot + kDotGap;
    }
    p.setFont(font);
    p.setPen(textColor());
    p.setLayoutDirection(layoutDirection());
    if (rtl)
        labelX = box.width() - kPadH - (_options.dot ? kDot + kDotGap : 0) - fm.horizontalAdvance(shown);
    p.drawText(QPointF(labelX, midY - s.lineHeight() / 2 + kit::baselineIn(fm, s.lineHeight())), shown);
}

} // namespace velmora
