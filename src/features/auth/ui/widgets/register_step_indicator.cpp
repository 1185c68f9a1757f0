/*
 * Draws the registration steps from two moving positions, one for the bars and one for the
 * circles. setCurrentStep sends both towards the new step, and paintEvent turns the distance
 * between a position and each step's index into colours, weights and marks. The labels also set
 * the number of steps, so nothing is drawn until setLabels has been called with some.
 */
#include "features/auth/ui/widgets/register_step_indicator.h"

#include "shared/extensions/responsive_context.h"
#include "shared/widgets/kit_motion.h"
#include "shared/widgets/v_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

constexpr qreal kBarHeight = 4;
constexpr qreal kCircle = 28;
constexpr qreal kBarGap = 6;

QColor mix(const QColor &a, const QColor &b, qreal t)
{
    // Clamped so that the result stays between the two colours. Alpha is mixed like the other
    // channels, which lets a half-transparent colour fade into an opaque one.
    t = std::clamp<qreal>(t, 0, 1);
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                            a.blueF() + (b.blueF() - a.blueF()) * t, a.alphaF() + (b.alphaF() - a.alphaF()) * t);
}

QColor withAlpha(QColor c, qreal alpha)
{
    c.setAlphaF(alpha);
    return c;
}

// How far step i is "done" (1), "current" (0) or "later" (-1) when the indicator stands at `at`.
qreal stateOf(int i, qreal at)
{
    // With the position at 1.25, step 0 gives 1, step 1 gives 0.25 and step 2 gives -0.75.
    return std::clamp<qreal>(at - i, -1, 1);
}

} // namespace

RegisterStepIndicator::RegisterStepIndicator(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Bars and circles have tweens of different lengths, 300 and 250, so each needs a position of
    // its own.
    _bars = kit::repaintingTween(this, 300, _barsAt);
    _bars->setEasingCurve(QEasingCurve::InOutCubic);
    _circles = kit::repaintingTween(this, 250, _circlesAt);
    _circles->setEasingCurve(QEasingCurve::InOutCubic);
    ResponsiveContext::watchTheme(this);
}

void RegisterStepIndicator::setLabels(const QStringList &labels)
{
    if (_labels == labels)
        return;
    _labels = labels;
    // The preferred width depends on the number of labels, so the layout has to ask for it again.
    updateGeometry();
    update();
}

void RegisterStepIndicator::setCurrentStep(int step)
{
    if (step == _current)
        return;
    _current = step;
    // Starts from the positions drawn now, not from the previous step, so a change made during an
    // animation carries on without a jump. The step is not checked against the labels: one equal
    // to their count ends with every step drawn as done.
    for (auto [animation, at] : {std::pair{_bars, _barsAt}, std::pair{_circles, _circlesAt}})
        kit::animateFromTo(animation, at, qreal(step));
}

QSize RegisterStepIndicator::sizeHint() const
{
    const QFontMetrics fm(font());
    // The height adds up what paintEvent stacks: bar, gap of 14, circle, gap of 6, label line and
    // 2 spare. Three labels ask for a width of 420, a single one for the floor of 240.
    return {qMax(240, int(_labels.size() * 140)), int(kBarHeight + 14 + kCircle + 6 + fm.height() + 2)};
}

QSize RegisterStepIndicator::minimumSizeHint() const
{
    return {120, sizeHint().height()};
}

void RegisterStepIndicator::paintEvent(QPaintEvent *)
{
    const int count = int(_labels.size());
    // Also guards the division by count below.
    if (count == 0)
        return;
    const ResponsiveContext ctx(this);
    const auto theme = ctx.theme();
    const QColor primary = theme->colorScheme.primary;
    const QColor onPrimary = theme->colorScheme.onPrimary;
    const QColor faint = theme->palette.border;
    const QColor muted = theme->palette.textMuted;
    const QColor surface = theme->palette.card;

    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const qreal w = width();
    // At width 420 with three steps, a slot is (420 - 12) / 3 = 136, and the slots start at 0, 142
    // and 284. Right to left, step 0 takes the one at 284.
    const qreal slot = (w - kBarGap * (count - 1)) / count;
    auto slotLeft = [&](int i) {
        const int visual = rtl ? count - 1 - i : i;
        return visual * (slot + kBarGap);
    };

    // Bars: full when done, half-tone when current, faint later.
    for (int i = 0; i < count; ++i) {
        const qreal s = stateOf(i, _barsAt);
        const QColor half = withAlpha(primary, 0.5);
        // The half-tone is the middle point at 0. Positive values move from it to the full colour
        // and negative ones to the faint colour, so a bar changes smoothly through all three
        // looks.
        const QColor color = s >= 0 ? mix(half, primary, s) : mix(half, faint, -s);
        QPainterPath bar;
        bar.addRoundedRect(QRectF(slotLeft(i), 0, slot, kBarHeight), kBarHeight / 2, kBarHeight / 2);
        p.fillPath(bar, color);
    }

    const qreal circleTop = kBarHeight + 14;
    QFont numberFont = theme->textTheme.labelLarge.font();
    QFont labelFont = theme->textTheme.labelMedium.font();
    for (int i = 0; i < count; ++i) {
        const qreal s = stateOf(i, _circlesAt);
        const qreal cx = slotLeft(i) + slot / 2;
        const QRectF circle(cx - kCircle / 2, circleTop, kCircle, kCircle);
        // Marks and weights cannot fade, so they switch halfway. Going from step 0 to 1, at 0.4
        // step 0 is still current and step 1 is later; at 0.6 step 0 is done and step 1, at -0.4,
        // is current.
        const bool done = s > 0.5;
        const bool current = std::abs(s) <= 0.5;

        const QColor fill = s > 0 ? mix(surface, primary, s) : surface;
        const QColor border = s >= 0 ? primary : mix(primary, faint, -s);
        const qreal borderWidth = current ? 2.5 : 1.5;
        p.setPen(QPen(border, borderWidth));
        p.setBrush(fill);
        // The pen is centred on the outline, so insetting by half its width keeps both the 2.5 and
        // the 1.5 border inside the same 28-wide circle.
        p.drawEllipse(circle.adjusted(borderWidth / 2, borderWidth / 2, -borderWidth / 2, -borderWidth / 2));

        if (done) {
            VIconPainter::paint(p, circle.adjusted(6, 6, -6, -6), VIconData::check, onPrimary);
        } else {
            QFont f = numberFont;
            f.setWeight(current ? QFont::Bold : QFont::Medium);
            p.setFont(f);
            p.setPen(current ? primary : withAlpha(muted, 0.6));
            p.drawText(circle, Qt::AlignCenter, QString::number(i + 1));
        }

        QFont lf = labelFont;
        lf.setWeight(current ? QFont::Bold : QFont::Normal);
        p.setFont(lf);
        const QFontMetricsF fm(lf);
        const QRectF labelBox(slotLeft(i), circle.bottom() + 6, slot, fm.height() + 2);
        p.setPen(current ? primary : (done ? theme->palette.text : withAlpha(muted, 0.6)));
        // Measured with the bold or normal font it is drawn in, so a label too long for its slot
        // is shortened with an ellipsis and does not run into its neighbour.
        p.drawText(labelBox, Qt::AlignHCenter | Qt::AlignTop, fm.elidedText(_labels.at(i), Qt::ElideRight, slot));
    }
}

} // namespace velmora
