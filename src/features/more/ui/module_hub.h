#pragma once

#include <QtGlobal>

namespace velmora {

// The module hub's grid: square tiles at most 160 wide, 12 apart, inside 16 of padding.
struct HubGrid {
    static constexpr qreal padding = 16;
    static constexpr qreal spacing = 12;
    static constexpr qreal maxTileWidth = 160;

    // As many columns as it takes to keep every tile at most 160 wide: the usable width (the
    // page's less the padding) over 172, rounded up; at least one.
    static int columnCount(qreal pageWidth);
    // The columns share the usable width equally after the gaps.
    static qreal tileWidth(qreal pageWidth);
};

} // namespace velmora
