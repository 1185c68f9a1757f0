#include "features/warehouses/quantity_text.h"

#include "core/utils/formatters.h"

#include <cmath>

namespace velmora {

QString fmtQty(double quantity)
{
    if (!std::isfinite(quantity))
        return QString::number(quantity);
    const bool whole = quantity == std::round(quantity);
    // Two places for a part of a unit, more when the quantity has them (0.125 stays 0.125), and
    // no residue of binary arithmetic. -0.0 reads "0".
    return Formatters::number(quantity, {.minDecimals = whole ? 0 : 2});
}

} // namespace velmora
