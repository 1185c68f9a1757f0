#pragma once

// A rounded box filled and edged in one go, inside a widget's rectangle: the look of the kit's
// cards, fields and tiles that paint themselves. The edge lies half its width inside the
// rectangle unless `inset` says otherwise, so that it is not cut at the widget's border.
//
//     QPainter p(this);
//     paintEdgedBox(p, rect(), {.radius = AppCorner::card, .fill = kit.card, .edge = kit.border});

#include <QColor>
#include <QRectF>

#include <optional>

class QPainter;

namespace velmora {

struct EdgedBox {
    qreal radius = 0;
    QColor fill;
    QColor edge;
    qreal width = 1.0;
    std::optional<qreal> inset; // none: half a pixel
};

// Turns the painter's antialiasing on; its pen is left as the edge's.
void paintEdgedBox(QPainter &painter, const QRectF &rect, const EdgedBox &box);

} // namespace velmora
