#include "features/warehouses/quantity_text.h"

#include <cmath>

namespace velmora {

QString fmtQty(double quantity)
{
    if (!std::isfinite(quantity))
        return QString::number(quantity);
    const bool whole = quantity == std::round(quantity);
    // -0.0 is whole and would otherwise read "-0".
    if (whole && quantity == 0.0)
        return QStringLiteral("0");
    return QString::number(quantity, 'f', whole ? 0 : 2);
}

} // namespace velmora
