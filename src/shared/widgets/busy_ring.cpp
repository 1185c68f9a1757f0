/*
 * Draws a three-quarter arc that turns while its widget is shown. A timer advances the angle and
 * asks for a repaint; showing and hiding start and stop it, so a hidden ring costs no ticks. The
 * widget and the still icon frames share paintRing, so both look alike.
 */
#include "shared/widgets/busy_ring.h"

#include "core/theme/app_theme.h"

#include <QGuiApplication>
#include <QPainter>
#include <QVBoxLayout>

namespace velmora {

BusyRing::BusyRing(int size, QWidget *parent) : QWidget(parent), _size(size), _color(AppTheme::shared(Brightness::light).kit.onAccent)
{
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    _timer.setInterval(40);
    connect(&_timer, &QTimer::timeout, this, [this] {
        // 24 degrees every 40 ms makes 15 steps, about 600 ms, for a full turn.
        _angle = (_angle + 24) % 360;
        update();
    });
}

void BusyRing::setColor(const QColor &color)
{
    _color = color;
    update();
}

void BusyRing::paintRing(QPainter &p, const QRectF &box, int angle, const QColor &color)
{
    p.setRenderHint(QPainter::Antialiasing);
    // A ninth of the width, but at least 2: a box 36 wide gets a stroke of 4, one 9 wide gets 2.
    const qreal stroke = qMax<qreal>(2, box.width() / 9);
    p.setPen(QPen(color, stroke, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // Qt counts arcs in sixteenths of a degree, anticlockwise, so the minus sign makes a growing
    // angle turn clockwise. The inset leaves room for the pen's width.
    p.drawArc(box.adjusted(stroke, stroke, -stroke, -stroke), -angle * 16, 270 * 16);
}

QIcon BusyRing::frame(int angle, const QColor &color, int size)
{
    const qreal dpr = qApp ? qApp->devicePixelRatio() : 1.0;
    // Sized in device pixels, then given the ratio, so painting below works in logical pixels and
    // stays sharp on dense screens.
    QPixmap pm(QSize(size, size) * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    paintRing(p, QRectF(2, 2, size - 4, size - 4), angle, color);
    p.end();
    return QIcon(pm);
}

void BusyRing::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintRing(p, QRectF(rect()), _angle, _color);
}

void BusyRing::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    _timer.start();
}

void BusyRing::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    _timer.stop();
}

QWidget *busyRingPage(int size, QWidget *parent)
{
    auto *page = new QWidget(parent);
    auto *column = new QVBoxLayout(page);
    column->addStretch(1);
    column->addWidget(new BusyRing(size, page), 0, Qt::AlignHCenter);
    column->addStretch(1);
    return page;
}

} // namespace velmora
