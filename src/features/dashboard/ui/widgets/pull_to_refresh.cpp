/*
 * Turns a pull past the top of a scrolling area into one refresh request. Touch drags arrive as
 * scroll events in viewportEvent and wheel turns in wheelEvent; both hand a distance in pixels to
 * _pulled, which checks it against kPullDistance and emits refreshRequested. While _refreshing is
 * set further pulls are ignored, so the owner has to call setRefreshing(false) before another one
 * can count.
 */
#include "features/dashboard/ui/widgets/pull_to_refresh.h"

#include "core/theme/app_colors.h"
#include "shared/widgets/busy_ring.h"

#include <QEvent>
#include <QResizeEvent>
#include <QScrollBar>
#include <QScrollEvent>
#include <QScroller>
#include <QWheelEvent>

namespace velmora {

namespace {
constexpr int kRingSize = 28;
constexpr int kRingTop = 8;
// A wheel that rests this long starts a new pull: scrolling back up to the top and then stopping
// is not a pull.
constexpr qint64 kWheelPauseMs = 400;
constexpr qreal kWheelNotch = 120;
constexpr qreal kPixelsPerNotch = 40;
} // namespace

PullToRefreshArea::PullToRefreshArea(QWidget *parent) : QScrollArea(parent), _ring(new BusyRing(kRingSize, this))
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _ring->setColor(AppColors::primary);
    _ring->hide();
    QScroller::grabGesture(viewport(), QScroller::TouchGesture);
    QScrollerProperties properties = QScroller::scroller(viewport())->scrollerProperties();
    // Overshoot is on even when the content fits the viewport, so a short page can be pulled too.
    properties.setScrollMetric(QScrollerProperties::VerticalOvershootPolicy,
                               QVariant::fromValue(QScrollerProperties::OvershootAlwaysOn));
    QScroller::scroller(viewport())->setScrollerProperties(properties);
}

PullToRefreshArea::~PullToRefreshArea()
{
    // The gesture's recognizer is registered for this viewport and is only let go of here.
    QScroller::ungrabGesture(viewport());
}

void PullToRefreshArea::setRefreshing(bool refreshing)
{
    _refreshing = refreshing;
    _ring->setVisible(refreshing);
    if (refreshing) {
        _placeIndicator();
        _ring->raise();
    }
}

bool PullToRefreshArea::_atTop() const
{
    return verticalScrollBar()->value() <= verticalScrollBar()->minimum();
}

void PullToRefreshArea::_pulled(qreal distance)
{
    if (_refreshing || distance < kPullDistance)
        return;
    // The pull is used up here: the next one has to gather its whole distance again.
    _wheelPull = 0;
    setRefreshing(true);
    emit refreshRequested();
}

bool PullToRefreshArea::viewportEvent(QEvent *event)
{
    const bool handled = QScrollArea::viewportEvent(event);
    if (event->type() == QEvent::Scroll) {
        // A touch drag past the top overshoots upwards: a negative distance on the vertical axis.
        const auto *scroll = static_cast<QScrollEvent *>(event);
        if (scroll->overshootDistance().y() < 0 && _atTop())
            _pulled(-scroll->overshootDistance().y());
    }
    return handled;
}

void PullToRefreshArea::wheelEvent(QWheelEvent *event)
{
    // Read before the base class scrolls, so the notch that brings the area to its top does not
    // count as part of a pull.
    const bool wasAtTop = _atTop();
    const int upwards = event->angleDelta().y();
    if (!_lastWheel.isValid() || _lastWheel.elapsed() > kWheelPauseMs)
        _wheelPull = 0;
    _lastWheel.start();
    QScrollArea::wheelEvent(event);
    if (upwards > 0 && wasAtTop) {
        // A notch of 120 adds 40 pixels, so three notches without a long rest between them reach
        // the 120 of kPullDistance.
        _wheelPull += upwards / kWheelNotch * kPixelsPerNotch;
        _pulled(_wheelPull);
    } else {
        _wheelPull = 0;
    }
}

void PullToRefreshArea::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    _placeIndicator();
}

void PullToRefreshArea::_placeIndicator()
{
    _ring->setGeometry((width() - kRingSize) / 2, kRingTop, kRingSize, kRingSize);
}

} // namespace velmora
