/*
 * Computes placeholder geometry from a width and paints it with a moving gradient on top. Item
 * rectangles are the common source: the height calculation takes their lowest edge, and the
 * painted shapes are cut from them, so size and drawing agree. A repeating clock drives the band
 * and runs between the show and hide events.
 */
#include "shared/widgets/v_loading_shimmer.h"

#include "shared/widgets/kit_motion.h"
#include "shared/widgets/v_kit_support.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <cmath>

namespace velmora {


namespace {
constexpr qreal kGap = 12;
constexpr int kSweepMs = 1400;
constexpr qreal kGridRatio = 0.85; // width to height of a grid cell
} // namespace

VLoadingShimmer::VLoadingShimmer(const VLoadingShimmerOptions &options, QWidget *parent)
    : QWidget(parent), _options(options), _sweep(kit::repaintingClock(this, kSweepMs))
{
    // The height follows from the width, so a layout has to ask heightForWidth and must not
    // stretch the widget vertically.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    kit::followTheme(this);
}

QColor VLoadingShimmer::baseColor() const
{
    return kit::colors(this).hover;
}

QColor VLoadingShimmer::highlightColor() const
{
    return kit::colors(this).shimmerHighlight;
}

bool VLoadingShimmer::isSweeping() const
{
    return _sweep->state() == QAbstractAnimation::Running;
}

QList<QRectF> VLoadingShimmer::itemRects(qreal width) const
{
    QList<QRectF> out;
    // A negative count is treated as zero, which gives a list or grid no items and a height of 0.
    const int count = std::max(0, _options.count);
    switch (_options.type) {
    case VShimmerType::list: {
        // Rows take 70 % of the item height: the default 72 gives 50.4, so rows start 62.4 apart
        // and six of them end at 362.4, which heightForWidth rounds up to 363.
        const qreal rowHeight = 0.7 * _options.itemHeight.value_or(72);
        for (int i = 0; i < count; ++i)
            out << QRectF(0, i * (rowHeight + kGap), width, rowHeight);
        break;
    }
    case VShimmerType::grid: {
        // The cell's size wins over the height a box asks for.
        const qreal cellWidth = std::max<qreal>(0, (width - kGap) / 2);
        // At a width of 320 each cell is (320 - 12) / 2 = 154 wide and about 181.2 tall; odd
        // indices go to the second column.
        const qreal cellHeight = cellWidth / kGridRatio;
        for (int i = 0; i < count; ++i)
            out << QRectF((i % 2) * (cellWidth + kGap), (i / 2) * (cellHeight + kGap), cellWidth, cellHeight);
        break;
    }
    case VShimmerType::card:
        // A card is a single box whatever the count.
        out << QRectF(0, 0, width, _options.itemHeight.value_or(160));
        break;
    }
    return out;
}

QList<std::pair<QRectF, qreal>> VLoadingShimmer::shapes(qreal width) const
{
    QList<std::pair<QRectF, qreal>> out;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    for (const QRectF &item : itemRects(width)) {
        if (_options.type != VShimmerType::list) {
            out << std::pair{item, qreal(14)};
            continue;
        }
        const qreal side = item.height();
        // The square is as wide as the row is tall and sits at the reading start, so right to left
        // it moves to the right edge and the bars fill the space on its left.
        const QRectF square(rtl ? item.right() - side : item.left(), item.top(), side, side);
        const qreal barsLeft = rtl ? item.left() : square.right() + kGap;
        const qreal barsWidth = std::max<qreal>(0, item.width() - side - kGap);
        // The two bars and their gap make a block 34 tall, centred in the row. In a row of 50.4
        // the block starts at 8.2, and the second bar at 30.2.
        const qreal barsTop = item.center().y() - (14 + 8 + 12) / 2.0;
        const QRectF wide(barsLeft, barsTop, barsWidth, 14);
        const qreal shortWidth = std::min<qreal>(120, barsWidth);
        const QRectF narrow(rtl ? barsLeft + barsWidth - shortWidth : barsLeft, barsTop + 14 + 8, shortWidth, 12);
        out << std::pair{square, qreal(8)} << std::pair{wide, qreal(6)} << std::pair{narrow, qreal(6)};
    }
    return out;
}

int VLoadingShimmer::heightForWidth(int width) const
{
    qreal bottom = 0;
    for (const QRectF &r : itemRects(width))
        bottom = std::max(bottom, r.bottom());
    return int(std::ceil(bottom));
}

QSize VLoadingShimmer::sizeHint() const
{
    return QSize(320, heightForWidth(320));
}

void VLoadingShimmer::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // One path holds all the shapes, so a single gradient crosses them as one continuous band and
    // the gaps stay unpainted.
    QPainterPath all;
    for (const auto &[r, radius] : shapes(width()))
        all.addRoundedRect(r, radius, radius);
    p.fillPath(all, baseColor());
    // A band of the highlight colour sweeps from left to right across every shape.
    const qreal t = isSweeping() ? _sweep->currentValue().toReal() : 0;
    const qreal band = std::max<qreal>(80, width() * 0.4);
    // The centre travels from one band width before the left edge to one past the right. At a
    // width of 320 the band is 128 and its centre goes from -128 to 448; with the clock stopped, t
    // is 0 and the band lies out of sight.
    const qreal centre = -band + (width() + 2 * band) * t;
    QLinearGradient sweep(QPointF(centre - band / 2, 0), QPointF(centre + band / 2, height() * 0.25));
    QColor clear = highlightColor();
    // Both ends are the highlight at zero alpha, and a gradient extends its end colours, so the
    // base colour shows unchanged outside the band.
    clear.setAlphaF(0);
    sweep.setColorAt(0, clear);
    sweep.setColorAt(0.5, highlightColor());
    sweep.setColorAt(1, clear);
    p.fillPath(all, sweep);
}

void VLoadingShimmer::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    _sweep->start();
}

void VLoadingShimmer::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // A hidden placeholder needs no repaints, so the clock stops until the next show event.
    _sweep->stop();
}

} // namespace velmora
