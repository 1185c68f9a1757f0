#include "shared/widgets/v_logo_dot.h"

#include "shared/widgets/v_kit_support.h"

#include <QFontMetricsF>
#include <QPainter>

namespace velmora {

using kit::rgb;

VLogoDot::VLogoDot(qreal size, VLogoTone tone, const QString &letter, QWidget *parent)
    : QWidget(parent), _size(size), _tone(tone), _letter(letter)
{
    setFixedSize(sizeHint());
}

QSize VLogoDot::sizeHint() const
{
    const int side = qRound(_size);
    return QSize(side, side);
}

QColor VLogoDot::fillColor() const
{
    switch (_tone) {
    case VLogoTone::ink:
        return rgb(0x1A1613);
    case VLogoTone::accent:
        return rgb(0x0E8C7C);
    case VLogoTone::paper:
        return rgb(0xF3EFE9);
    case VLogoTone::white:
        return rgb(0xFFFFFF);
    }
    return {};
}

QColor VLogoDot::letterColor() const
{
    return _tone == VLogoTone::ink || _tone == VLogoTone::accent ? rgb(0xFFFFFF) : rgb(0x1A1613);
}

void VLogoDot::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(0, 0, _size, _size);
    p.setPen(Qt::NoPen);
    p.setBrush(fillColor());
    p.drawRoundedRect(box, 0.28 * _size, 0.28 * _size);
    const TextStyle s = kit::textStyle(0.46 * _size, 900, 1.0, letterColor(), -0.01 * _size);
    const QFont font = kit::fontOf(s);
    const QFontMetricsF fm(font);
    p.setFont(font);
    p.setPen(s.color);
    // Centred on the ink of the letter, which a line box of height 1.0 would not centre.
    const QRectF ink = fm.tightBoundingRect(_letter);
    const QPointF origin(box.center().x() - ink.center().x(), box.center().y() - ink.center().y());
    p.drawText(origin, _letter);
}

} // namespace velmora
