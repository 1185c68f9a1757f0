#include "shared/widgets/v_logo_dot.h"

#include "core/theme/app_theme.h"
#include "shared/widgets/v_kit_support.h"

#include <QFontMetricsF>
#include <QPainter>

namespace velmora {

namespace {

// The tones are the same in both themes.
ToneColors logoColors(VLogoTone tone)
{
    const KitColors &k = AppTheme::shared(Brightness::light).kit;
    switch (tone) {
    case VLogoTone::ink:
        return k.logoInk;
    case VLogoTone::accent:
        return k.logoAccent;
    case VLogoTone::paper:
        return k.logoPaper;
    case VLogoTone::white:
        return k.logoWhite;
    }
    return {};
}

} // namespace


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
    return logoColors(_tone).fill;
}

QColor VLogoDot::letterColor() const
{
    return logoColors(_tone).foreground;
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
