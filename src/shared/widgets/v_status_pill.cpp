#include "shared/widgets/v_status_pill.h"

#include "shared/widgets/v_kit_support.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

namespace velmora {


namespace {
constexpr qreal kPadH = 10, kPadV = 4, kDot = 6, kDotGap = 6;
constexpr int kCycleMs = 2000;

TextStyle labelStyle()
{
    return kit::textStyle(11, 600, 1.2, QColor());
}
} // namespace

VStatusPill::VStatusPill(const QString &label, VStatusTone tone, QWidget *parent)
    : QWidget(parent), _label(label), _tone(tone), _clock(new QVariantAnimation(this))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    _clock->setStartValue(0.0);
    _clock->setEndValue(1.0);
    _clock->setDuration(kCycleMs);
    _clock->setLoopCount(-1);
    connect(_clock, &QVariantAnimation::valueChanged, this, [this] { update(); });
    kit::followTheme(this);
}

qreal VStatusPill::dotOpacity(qreal t)
{
    const qreal v = t < 0.5 ? 2 * t : 2 * (1 - t);
    return 0.4 + 0.6 * v;
}

bool VStatusPill::isPulsing() const
{
    return _clock->state() == QAbstractAnimation::Running;
}

qreal VStatusPill::clock() const
{
    return _clock->state() == QAbstractAnimation::Stopped ? 0 : _clock->currentValue().toReal();
}

void VStatusPill::setLabel(const QString &label)
{
    _label = label;
    updateGeometry();
    _restart();
}

void VStatusPill::setTone(VStatusTone tone)
{
    _tone = tone;
    _restart();
}

void VStatusPill::_restart()
{
    if (isVisible() && !isPulsing())
        _clock->start();
    update();
}

void VStatusPill::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    _restart();
}

void VStatusPill::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    _clock->stop();
}

QColor VStatusPill::fillColor() const
{
    const KitColors k = kit::colors(this);
    switch (_tone) {
    case VStatusTone::ok:
        return k.pillOk.fill;
    case VStatusTone::warn:
        return k.pillWarn.fill;
    case VStatusTone::danger:
        return k.pillDanger.fill;
    case VStatusTone::info:
        return k.pillInfo.fill;
    case VStatusTone::neutral:
        return k.pillNeutral.fill;
    }
    return {};
}

QColor VStatusPill::textColor() const
{
    const KitColors k = kit::colors(this);
    switch (_tone) {
    case VStatusTone::ok:
        return k.pillOk.foreground;
    case VStatusTone::warn:
        return k.pillWarn.foreground;
    case VStatusTone::danger:
        return k.pillDanger.foreground;
    case VStatusTone::info:
        return k.pillInfo.foreground;
    case VStatusTone::neutral:
        return k.pillNeutral.foreground;
    }
    return {};
}

QSize VStatusPill::sizeHint() const
{
    const TextStyle s = labelStyle();
    const qreal w = QFontMetricsF(kit::fontOf(s)).horizontalAdvance(_label) + 2 * kPadH + kDot + kDotGap;
    return QSize(int(std::ceil(w)), int(std::ceil(std::max(s.lineHeight(), kDot) + 2 * kPadV)));
}

void VStatusPill::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect());
    const qreal r = box.height() / 2;
    p.setPen(Qt::NoPen);
    p.setBrush(fillColor());
    p.drawRoundedRect(box, r, r);

    const TextStyle s = labelStyle();
    const QFont font = kit::fontOf(s);
    const QFontMetricsF fm(font);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const qreal midY = box.center().y();
    const QString shown = fm.elidedText(_label, Qt::ElideRight, std::max<qreal>(0, box.width() - 2 * kPadH - kDot - kDotGap));
    const qreal labelWidth = fm.horizontalAdvance(shown);
    const qreal dotX = rtl ? box.width() - kPadH - kDot : kPadH;
    const qreal labelX = rtl ? dotX - kDotGap - labelWidth : kPadH + kDot + kDotGap;
    p.setBrush(kit::withOpacity(textColor(), dotOpacity(clock())));
    p.drawEllipse(QRectF(dotX, midY - kDot / 2, kDot, kDot));
    p.setFont(font);
    p.setPen(textColor());
    p.setLayoutDirection(layoutDirection());
    p.drawText(QPointF(labelX, midY - s.lineHeight() / 2 + kit::baselineIn(fm, s.lineHeight())), shown);
}

} // namespace velmora
