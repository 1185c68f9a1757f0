/*
 * Works out how many columns fit a page width and how wide each tile is: a 360 wide page leaves
 * 328, giving 2 columns of 158.
 */
#include "features/more/ui/module_hub.h"

#include <algorithm>
#include <cmath>

namespace velmora {

int HubGrid::columnCount(qreal pageWidth)
{
    const qreal usable = pageWidth - 2 * padding;
    if (usable <= 0)
        return 1;
    return std::max(1, int(std::ceil(usable / (maxTileWidth + spacing))));
}

qreal HubGrid::tileWidth(qreal pageWidth)
{
    const int columns = columnCount(pageWidth);
    const qreal usable = std::max<qreal>(0, pageWidth - 2 * padding);
    return std::max<qreal>(0, (usable - (columns - 1) * spacing) / columns);
}

} // namespace velmora
