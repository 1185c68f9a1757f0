/*
 * Paints an antialiased ellipse over the whole square widget, then the text centred on it if there
 * is one.
 */
#include "shared/widgets/v_disc.h"

#include <QPainter>

namespace velmora {

VDisc::VDisc(int size, VDiscLook look, QWidget *parent) : QWidget(parent), _look(std::move(look))
{
    setFixedSize(size, size);
}

void VDisc::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(_look.fill);
    p.drawEllipse(QRectF(rect()));
    if (_look.text.isEmpty())
        return;
    p.setFont(_look.textStyle.font());
    // The pen was switched off for the disc, and text is drawn with the pen.
    p.setPen(_look.textStyle.color);
    p.drawText(rect(), Qt::AlignCenter, _look.text);
}

} // namespace velmora
