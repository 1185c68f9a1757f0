#pragma once

#include <QColor>
#include <QRectF>

#include <optional>

class QPainter;
class QWidget;

namespace velmora::kit {

// Fills `box` as a rectangle with rounded corners and strokes its outline over the fill, leaving
// the painter's pen as that outline. For a stroke that stays inside a widget, pass its rectangle
// inset by half the width.
void fillOutlinedBox(QPainter &p, const QRectF &box, qreal radius, const QColor &fill, const QColor &outline, qreal width = 1);

// Fills `tile` as a rectangle with rounded corners, without a stroke, and gives the square of side
// `glyph` centred in it, where the tile's icon goes.
QRectF fillIconTile(QPainter &p, const QRectF &tile, qreal radius, const QColor &fill, qreal glyph);

// The outlined box of the kit's fields over the whole of `field`, as the theme's input decoration
// draws it: its fill, its corners and its stroke, in `border` (none: the idle one).
void paintFieldBox(QPainter &p, const QWidget *field, std::optional<QColor> border = std::nullopt);

// A widget's rectangle inset by half a 1-pixel stroke, so that the stroke's pixels are whole.
QRectF hairlineBox(const QRectF &rect);

} // namespace velmora::kit
