/*
 * Paints the kit's rounded boxes and their labels with plain painter calls and no state of its
 * own. The painter's pen, brush, font and direction are changed and not restored, so a caller that
 * needs the old ones must save them first.
 */
#include "shared/widgets/capsule_paint.h"

#include "shared/widgets/v_kit_support.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

namespace velmora::kit {

TextStyle capsuleLabelStyle()
{
    return textStyle(11, 600, 1.2, QColor());
}

void fillCapsule(QPainter &p, const QRectF &box, const QColor &fill)
{
    // Half the height as the radius makes the ends half circles: a box 20 high gets 10.
    const qreal r = box.height() / 2;
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(box, r, r);
}

void edgeCapsule(QPainter &p, const QRectF &box, const QColor &fill, const QColor &edge)
{
    const qreal r = box.height() / 2;
    p.setPen(QPen(edge, 1));
    p.setBrush(fill);
    p.drawRoundedRect(box, r, r);
}

void drawCapsuleLabel(QPainter &p, const QWidget *widget, const QRectF &box, qreal x, const QString &shown, const QColor &color)
{
    const TextStyle s = capsuleLabelStyle();
    const QFont font = fontOf(s);
    p.setFont(font);
    p.setPen(color);
    p.setLayoutDirection(widget->layoutDirection());
    // The point given to drawText is on the baseline, so the text line is first centred on the box
    // and the baseline's offset within that line is then added. Only the height is worked out
    // here; x is used as given.
    p.drawText(QPointF(x, box.center().y() - s.lineHeight() / 2 + baselineIn(QFontMetricsF(font), s.lineHeight())), shown);
}

void fillTextBox(QPainter &p, const QRectF &box, qreal radius, const QColor &fill, const QFont &font, const QColor &ink, const QString &text)
{
    QPainterPath path;
    path.addRoundedRect(box, radius, radius);
    p.fillPath(path, fill);
    p.setFont(font);
    p.setPen(ink);
    p.drawText(box, Qt::AlignCenter, text);
}

} // namespace velmora::kit
