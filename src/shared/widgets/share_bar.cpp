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

void ShareBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const qreal r = _look.radius < 0 ? height() / 2.0 : _look.radius;
    p.setBrush(_look.track);
    p.drawRoundedRect(QRectF(rect()), r, r);
    if (_share <= 0)
        return;
    QRectF filled(0, 0, width() * _share, height());
    if (layoutDirection() == Qt::RightToLeft)
        filled.moveRight(width());
    p.setBrush(_look.fill);
    p.drawRoundedRect(filled, r, r);
}

} // namespace velmora
