/*
 * Draws two kinds of card face and keeps the hover and press state of the card. Enter, leave and
 * mouse button events update a flag and ask for a repaint; the button events then go on to
 * VTapArea, which decides whether the action runs. Both faces and the mirroring work from one box,
 * inset by half a pixel.
 */
#include "shared/widgets/v_tap_card.h"

#include "shared/widgets/v_kit_support.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace velmora {

VTapCard::VTapCard(std::function<void()> onTap, QWidget *parent, VTapAreaOptions options)
    : VTapArea(std::move(onTap), parent, options)
{
    // A card is a target even before its action is given.
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
}

// The face's box sits half a pixel inside the widget, so the hairline falls on whole pixels.
static QRectF tapCardFaceBox(const QWidget *w)
{
    return QRectF(w->rect()).adjusted(0.5, 0.5, -0.5, -0.5);
}

void VTapCard::paintFace(QPainter &p, qreal radius) const
{
    const KitColors k = kit::colors(this);
    QPainterPath card;
    card.addRoundedRect(tapCardFaceBox(this), radius, radius);
    p.fillPath(card, _hovered ? k.pressedCard : k.card);
    p.setPen(QPen(k.border, 1));
    p.drawPath(card);
}

void VTapCard::paintFocusFace(QPainter &p, qreal radius, const QColor &fill) const
{
    QPainterPath face;
    face.addRoundedRect(tapCardFaceBox(this), radius, radius);
    p.fillPath(face, fill);
    const KitColors k = kit::colors(this);
    p.setPen(QPen(hasFocus() ? k.primary : k.border, 1));
    p.drawPath(face);
}

QRectF VTapCard::fromStart(const QRectF &r) const
{
    if (layoutDirection() != Qt::RightToLeft)
        return r;
    // The face is one pixel narrower than the widget: at a widget width of 200, a rect at x 14 and
    // 20 wide moves to 199 - 14 - 20 = 165.
    const qreal width = tapCardFaceBox(this).width();
    return QRectF(width - r.x() - r.width(), r.y(), r.width(), r.height());
}

void VTapCard::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    _hovered = true;
    update();
}

void VTapCard::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    _hovered = false;
    update();
}

void VTapCard::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        _pressed = true;
        update();
    }
    VTapArea::mousePressEvent(event);
}

void VTapCard::mouseReleaseEvent(QMouseEvent *event)
{
    // The flag is cleared before the base handler runs, because the action started there may
    // delete the card.
    if (_pressed) {
        _pressed = false;
        update();
    }
    VTapArea::mouseReleaseEvent(event);
}

} // namespace velmora
