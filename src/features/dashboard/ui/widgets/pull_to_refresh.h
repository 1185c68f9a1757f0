#pragma once

// A scrolling area that runs a refresh when it is pulled down past its top: by a touch drag that
// overshoots the top, or by turning the wheel on upwards after the top has been reached. A ring at
// the top shows while the refresh runs; a pull during a refresh starts nothing.

#include <QElapsedTimer>
#include <QScrollArea>

namespace velmora {

class BusyRing;

class PullToRefreshArea : public QScrollArea {
    Q_OBJECT
public:
    // How far past the top a pull must reach, in logical pixels (a wheel notch counts 40).
    static constexpr qreal kPullDistance = 120;

    explicit PullToRefreshArea(QWidget *parent = nullptr);
    ~PullToRefreshArea() override;

    bool isRefreshing() const { return _refreshing; }
    // Shows or hides the ring; the owner ends the refresh when its work is done.
    void setRefreshing(bool refreshing);
    BusyRing *indicator() const { return _ring; }

signals:
    void refreshRequested();

protected:
    bool viewportEvent(QEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void _pulled(qreal distance);
    void _placeIndicator();
    bool _atTop() const;

    BusyRing *_ring;
    bool _refreshing = false;
    qreal _wheelPull = 0;
    QElapsedTimer _lastWheel;
};

} // namespace velmora
