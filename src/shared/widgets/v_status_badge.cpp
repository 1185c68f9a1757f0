#include "shared/widgets/v_status_badge.h"

#include "shared/widgets/v_kit_support.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace velmora {

using kit::rgb;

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
    const bool dark = kit::isDark(this);
    auto tinted = [dark](quint32 light, quint32 darkBase) { return dark ? kit::withOpacity(rgb(darkBase), 0.2) : rgb(light); };
    switch (variant()) {
    case VBadgeVariant::def:
        return dark ? rgb(0x26231F) : rgb(0xF3EFE9);
    case VBadgeVariant::ok:
        return tinted(0xE4F2F0, 0x2E7A6F);
    case VBadgeVariant::warn:
        return tinted(0xF6EDD4, 0xA37E12);
    case VBadgeVariant::danger:
        return tinted(0xF5E6E1, 0xA04A38);
    case VBadgeVariant::info:
        return tinted(0xE1EAF4, 0x3C6FA8);
    case VBadgeVariant::okSolid:
        return rgb(0x0E8C7C);
    case VBadgeVariant::dangerSolid:
        return rgb(0xB4503B);
    case VBadgeVariant::outline:
        return QColor(0, 0, 0, 0);
    }
    return {};
}

QColor VStatusBadge::textColor() const
{
    auto by = [this](quint32 light, quint32 dark) { return kit::pick(this, rgb(light), rgb(dark)); };
    switch (variant()) {
    case VBadgeVariant::def:
    case VBadgeVariant::outline:
        return by(0x57514C, 0xBDB6AD);
    case VBadgeVariant::ok:
        return by(0x0A6E62, 0x5BC4B4);
    case VBadgeVariant::warn:
        return by(0xB48A14, 0xDCB352);
    case VBadgeVariant::danger:
        return by(0xB4503B, 0xDC8676);
    case VBadgeVariant::info:
        return by(0x3D6FA8, 0x7EA5D1);
    case VBadgeVariant::okSolid:
    case VBadgeVariant::dangerSolid:
        return rgb(0xFFFFFF);
    }
    return {};
}

QColor VStatusBadge::borderColor() const
{
    if (variant() == VBadgeVariant::outline)
        return kit::pick(this, rgb(0xE3DDD4), rgb(0x3A352F));
    return QColor(0, 0, 0, 0);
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
