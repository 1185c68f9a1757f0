/*
 * Paints a capsule with a label and a dot whose opacity follows a looping animation clock. Showing
 * the pill starts the clock and hiding it stops it, while label and tone changes go through the
 * same restart helper. Each paint reads the clock's value and turns it into the dot's opacity.
 */
#include "shared/widgets/v_status_pill.h"

#include "shared/widgets/capsule_paint.h"
#include "shared/widgets/kit_motion.h"
#include "shared/widgets/v_kit_support.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QVariantAnimation>

#include <cmath>
#include <iterator>

namespace velmora {


namespace {
constexpr qreal kPadH = 10, kPadV = 4, kDot = 6, kDotGap = 6;
constexpr int kCycleMs = 2000;
} // namespace

VStatusPill::VStatusPill(const QString &label, VStatusTone tone, QWidget *parent)
    : QWidget(parent), _label(label), _tone(tone), _clock(kit::repaintingClock(this, kCycleMs))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    kit::followTheme(this);
}

qreal VStatusPill::dotOpacity(qreal t)
{
    // A triangle wave: t = 0 gives 0.4, 0.25 gives 0.7, 0.5 gives 1, and t = 1 is back at 0.4, so
    // the loop has no jump where it wraps.
    const qreal v = t < 0.5 ? 2 * t : 2 * (1 - t);
    return 0.4 + 0.6 * v;
}

bool VStatusPill::isPulsing() const
{
    return _clock->state() == QAbstractAnimation::Running;
}

qreal VStatusPill::clock() const
{
    // A stopped clock counts as 0 whatever value it halted on, which paints the dot at 40%.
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
    // A running clock is left alone, so a new label or tone doesn't throw the pulse back to its
    // start. A hidden pill doesn't start it either; showEvent does that later.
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
    // Keeps the animation from running for a pill nobody can see.
    _clock->stop();
}

ToneColors VStatusPill::_colors() const
{
    // In the order the tones are declared.
    static constexpr ToneColors KitColors::*kTones[] = {&KitColors::pillOk, &KitColors::pillWarn, &KitColors::pillDanger,
                                                        &KitColors::pillInfo, &KitColors::pillNeutral};
    // Only the count is checked, so the entries must be kept in the enum's order by hand.
    static_assert(std::size(kTones) == std::size_t(VStatusTone::neutral) + 1);
    return kit::colors(this).*kTones[int(_tone)];
}

QSize VStatusPill::sizeHint() const
{
    const TextStyle s = kit::capsuleLabelStyle();
    const qreal w = QFontMetricsF(kit::fontOf(s)).horizontalAdvance(_label) + 2 * kPadH + kDot + kDotGap;
    // The taller of the text line and the dot sets the height.
    return QSize(int(std::ceil(w)), int(std::ceil(std::max(s.lineHeight(), kDot) + 2 * kPadV)));
}

void VStatusPill::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect());
    const ToneColors tone = _colors();
    kit::fillCapsule(p, box, tone.fill);

    const QFontMetricsF fm(kit::fontOf(kit::capsuleLabelStyle()));
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QString shown = fm.elidedText(_label, Qt::ElideRight, std::max<qreal>(0, box.width() - 2 * kPadH - kDot - kDotGap));
    const qreal labelWidth = fm.horizontalAdvance(shown);
    const qreal dotX = rtl ? box.width() - kPadH - kDot : kPadH;
    // With a 40 wide label the pill is 72 wide: left to right the dot starts at 10 and the label
    // at 22, right to left the dot at 56 and the label at 10.
    const qreal labelX = rtl ? dotX - kDotGap - labelWidth : kPadH + kDot + kDotGap;
    p.setBrush(kit::withOpacity(tone.foreground, dotOpacity(clock())));
    p.drawEllipse(QRectF(dotX, box.center().y() - kDot / 2, kDot, kDot));
    kit::drawCapsuleLabel(p, this, box, labelX, shown, tone.foreground);
}

} // namespace velmora
