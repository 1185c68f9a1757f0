/*
 * Draws a track and, over it, a fill as wide as the share of it. The widget's own painting goes
 * through the same static paint() that other rows can call, so both look alike.
 */
#include "shared/widgets/share_bar.h"

#include <QPainter>

#include <algorithm>
#include <utility>

namespace velmora {

ShareBar::ShareBar(double share, ShareBarLook look, QWidget *parent)
    : QWidget(parent), _share(std::clamp(share, 0.0, 1.0)), _look(std::move(look))
{
    setFixedHeight(_look.height);
}

void ShareBar::setShare(double share)
{
    _share = std::clamp(share, 0.0, 1.0);
    update();
}

// The share is not clamped here as it is in the widget: a direct caller keeps it at 1 or below, or
// the fill runs past the track.
void ShareBar::paint(QPainter &p, const QRectF &track, double share, const ShareBarLook &look, bool rightToLeft)
{
    p.setPen(Qt::NoPen);
    const qreal r = look.radius < 0 ? track.height() / 2.0 : look.radius;
    p.setBrush(look.track);
    p.drawRoundedRect(track, r, r);
    if (share <= 0)
        return;
    // In a track 200 wide, a share of 0.25 gives a fill 50 wide at the left end; right to left it
    // is moved to cover 150 to 200.
    QRectF filled(track.x(), track.y(), track.width() * share, track.height());
    if (rightToLeft)
        filled.moveRight(track.right());
    p.setBrush(look.fill);
    p.drawRoundedRect(filled, r, r);
}

void ShareBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paint(p, QRectF(rect()), _share, _look, layoutDirection() == Qt::RightToLeft);
}

} // namespace velmora
