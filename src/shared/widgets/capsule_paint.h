#pragma once

#include "core/theme/theme_data.h"

#include <QColor>
#include <QRectF>
#include <QString>

class QFont;
class QPainter;
class QWidget;

// What the kit's capsules (status badges and live status pills) draw alike: the small bold label
// and a fill whose ends are half circles.
namespace velmora::kit {

TextStyle capsuleLabelStyle();

// Fills `box` as a capsule; the painter is left without a pen, brushed with `fill`.
void fillCapsule(QPainter &p, const QRectF &box, const QColor &fill);

// Fills `box` as a capsule edged with a one-pixel line of `edge`; give it a box half a pixel inside
// the widget, so the line falls on whole pixels. The painter is left with that pen and brush.
void edgeCapsule(QPainter &p, const QRectF &box, const QColor &fill, const QColor &edge);

// Draws the label at `x`, centred on the box's height, in the widget's layout direction.
void drawCapsuleLabel(QPainter &p, const QWidget *widget, const QRectF &box, qreal x, const QString &shown, const QColor &color);

// Fills `box` with its corners rounded by `radius` and centres `text` on it in `ink`: a tag, a
// badge or a tooltip. The painter is left with that font and pen.
void fillTextBox(QPainter &p, const QRectF &box, qreal radius, const QColor &fill, const QFont &font, const QColor &ink, const QString &text);

} // namespace velmora::kit
