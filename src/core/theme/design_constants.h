#pragma once

#include "core/theme/app_colors.h"

#include <QColor>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>

namespace velmora {

// Radii of the four corners, in logical pixels.
struct BorderRadius {
    qreal topLeft = 0, topRight = 0, bottomRight = 0, bottomLeft = 0;

    static constexpr BorderRadius circular(qreal r) { return {r, r, r, r}; }
    bool isUniform() const { return topLeft == topRight && topRight == bottomRight && bottomRight == bottomLeft; }
    // The outline of `rect` with these corners (each radius clamped to half the shorter side).
    QPainterPath toPath(const QRectF &rect) const;

    bool operator==(const BorderRadius &) const = default;
};

struct BoxShadow {
    QColor color;
    QPointF offset;
    qreal blurRadius = 0;
    qreal spreadRadius = 0;

    bool operator==(const BoxShadow &) const = default;
};

class AppRadius {
public:
    static const BorderRadius &cardBorder();
    static const BorderRadius &listItemBorder();
    static const BorderRadius &inputBorder();
};

class AppShadows {
public:
    // The card shadow: barely visible on the light theme, strong on the dark one.
    static QList<BoxShadow> sh1(Brightness brightness);
    static QList<BoxShadow> toast();
};

} // namespace velmora
